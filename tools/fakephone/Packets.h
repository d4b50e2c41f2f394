#pragma once
// The framing of the requests fakephone receives, apart from the sockets: the usbmux
// header, lockdownd's length prefix and the AFC packet header with its fields.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fakephone {

constexpr size_t kUsbmuxHeaderSize = 16;
constexpr uint32_t kMaxUsbmuxPacket = 1 << 20;

struct UsbmuxHeader {
    uint32_t length = 0;   // the whole packet, header included
    uint32_t message = 0;  // 8: a property-list message
    uint32_t tag = 0;
};

// Decodes the 16 header bytes; false when the length is below the header or too large.
bool parseUsbmuxHeader(const unsigned char* header, UsbmuxHeader* out);

constexpr uint32_t kMaxLockdownMessage = 1 << 20;

// Decodes lockdownd's 4-byte big-endian length prefix; false when it is 0 or too large.
bool parseLockdownLength(const unsigned char* prefix, uint32_t* length);

constexpr uint64_t kAfcHeaderSize = 40;
constexpr uint64_t kMaxAfcPacket = 64ULL << 20;  // largest request accepted (a write)

struct AfcHeader {
    uint64_t entire = 0;      // header, head part and data part
    uint64_t thisLength = 0;  // header and head part
    uint64_t packetNum = 0;
    uint64_t operation = 0;
};

// Decodes the 40 header bytes; false without the "CFA6LPAA" magic or with lengths that
// do not nest (thisLength below the header, entire below thisLength, entire too large).
bool parseAfcHeader(const unsigned char* header, AfcHeader* out);

// The NUL-terminated text starting at `offset` of an AFC request head; empty past its end.
std::string textAt(const std::string& head, size_t offset);

// The little-endian 64-bit number at `offset` of an AFC request head; 0 past its end.
uint64_t numberAt(const std::string& head, size_t offset);

}  // namespace fakephone
