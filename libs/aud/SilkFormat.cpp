/*
 * Measures a SILK head by skipping an optional AMR line and an optional 0x02 byte, then requiring
 * the SILK magic. All three together give 6 + 1 + 9 = 16 bytes.
 */
#include "SilkFormat.h"

#include <cstring>

namespace aud {

std::size_t silkHeadLength(const unsigned char* head, std::size_t length)
{
    static const char amrLine[] = "#!AMR\n";
    static const char silkMagic[] = "#!SILK_V3";
    std::size_t at = 0;
    if (length >= sizeof amrLine - 1 && std::memcmp(head, amrLine, sizeof amrLine - 1) == 0)
        at = sizeof amrLine - 1;
    if (at < length && head[at] == 0x02)
        ++at;
    if (length - at < sizeof silkMagic - 1 || std::memcmp(head + at, silkMagic, sizeof silkMagic - 1) != 0)
        return 0;
    return at + sizeof silkMagic - 1;
}

}  // namespace aud
