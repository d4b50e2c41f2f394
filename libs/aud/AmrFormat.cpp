#include "AmrFormat.h"

#include <cstring>
#include <initializer_list>

namespace aud {
namespace {

// Frame sizes by frame type, table-of-contents byte included; 0 = reserved type.
// AMR-NB: 8 speech modes, 8 comfort noise, 15 no data.
constexpr unsigned char kNarrowBandBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
// AMR-WB: 9 speech modes, 9 comfort noise, 14 speech lost, 15 no data.
constexpr unsigned char kWideBandBytes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};

}  // namespace

const AmrFormat kNarrowBand{"#!AMR\n", 6, 8000, 160, false};
const AmrFormat kWideBand{"#!AMR-WB\n", 9, 16000, 320, true};

const AmrFormat* detectFormat(const unsigned char* head, std::size_t length)
{
    for (const AmrFormat* format : {&kWideBand, &kNarrowBand})
        if (length >= format->magicLength && std::memcmp(head, format->magic, format->magicLength) == 0)
            return format;
    return nullptr;
}

std::size_t frameBytes(const AmrFormat& format, unsigned char toc)
{
    const unsigned type = (toc >> 3) & 0x0F;
    return format.wideBand ? kWideBandBytes[type] : kNarrowBandBytes[type];
}

}  // namespace aud
