#pragma once
// Socket and property-list helpers shared by the three protocols fakephone speaks.
#include <plist/plist.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fakephone {

// Reads exactly n bytes; false on end of stream or error.
// recv into buf, except that when nothing is there yet it first polls for a moment before
// sleeping: the viewer sends its next request within microseconds, and a sleep and wake-up
// cost more than that.
ssize_t receiveSoon(int fd, void* buf, size_t n);
bool readExact(int fd, void* buffer, size_t n);

// Writes all n bytes without raising SIGPIPE; false when the peer is gone.
bool writeAll(int fd, const void* buffer, size_t n);

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// Parses an XML or binary property list; null when the bytes are neither.
Plist parsePlist(const std::string& bytes);

// Serialises a property list as XML.
std::string toXml(plist_t node);

// The string value of dict[key], or empty text when it is missing or not a string.
std::string dictString(plist_t dict, const char* key);

// The unsigned value of dict[key]; false when it is missing or not an integer.
bool dictUInt(plist_t dict, const char* key, uint64_t* value);

void putLE32(unsigned char* at, uint32_t v);
void putLE64(unsigned char* at, uint64_t v);
uint32_t getLE32(const unsigned char* at);
uint64_t getLE64(const unsigned char* at);

}  // namespace fakephone
