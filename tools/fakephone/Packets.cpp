/*
 * Decodes the fixed headers of usbmux, lockdownd and AFC into plain structs and checks their
 * lengths against the limits in Packets.h. Two helpers also read a string or a number from an AFC
 * request head held in a std::string. The header parsers fill their output before validating it,
 * so callers must test the returned bool first.
 */
#include "Packets.h"

#include "Wire.h"

#include <cstring>

namespace fakephone {

bool parseUsbmuxHeader(const unsigned char* header, UsbmuxHeader* out)
{
    // Reads little-endian words at offsets 0, 8 and 12; the word at offset 4 is not read.
    out->length = getLE32(header);
    out->message = getLE32(header + 8);
    out->tag = getLE32(header + 12);
    return out->length >= kUsbmuxHeaderSize && out->length <= kMaxUsbmuxPacket;
}

// Assembled by hand in big-endian order, unlike the little-endian usbmux and AFC fields.
bool parseLockdownLength(const unsigned char* prefix, uint32_t* length)
{
    *length = (uint32_t(prefix[0]) << 24) | (uint32_t(prefix[1]) << 16) | (uint32_t(prefix[2]) << 8) | prefix[3];
    return *length != 0 && *length <= kMaxLockdownMessage;
}

bool parseAfcHeader(const unsigned char* header, AfcHeader* out)
{
    if (memcmp(header, "CFA6LPAA", 8) != 0)
        return false;
    out->entire = getLE64(header + 8);
    out->thisLength = getLE64(header + 16);
    out->packetNum = getLE64(header + 24);
    out->operation = getLE64(header + 32);
    // The lengths must nest: for example, thisLength 48 with entire 40 fails, as does entire above
    // 64 MB.
    return out->thisLength >= kAfcHeaderSize && out->entire >= out->thisLength && out->entire <= kMaxAfcPacket;
}

std::string textAt(const std::string& head, size_t offset)
{
    if (offset >= head.size())
        return std::string();
    // c_str stops at the first NUL, so the text runs to the next NUL inside head, or to its end.
    return std::string(head.c_str() + offset);
}

uint64_t numberAt(const std::string& head, size_t offset)
{
    // A field that would reach past the end yields 0; for example, offset 36 in a 40-byte head.
    if (offset + 8 > head.size())
        return 0;
    return getLE64(reinterpret_cast<const unsigned char*>(head.data() + offset));
}

}  // namespace fakephone
