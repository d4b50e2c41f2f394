/*
 * Socket and property-list helpers built on blocking sockets. readExact and writeAll loop over
 * partial transfers and retry calls cut short by a signal. The plist helpers parse, serialise and
 * read typed dictionary entries, giving empty text or false when a node is missing or of the wrong
 * type. The putLE/getLE pairs pack integers least-significant byte first. receiveSoon spins
 * briefly on non-blocking reads before it falls back to a blocking recv.
 */
#include "Wire.h"

#include <sched.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace fakephone {

bool readExact(int fd, void* buffer, size_t n)
{
    auto* p = static_cast<char*>(buffer);
    // recv may return fewer bytes than asked, so the loop advances until n reaches zero; a return
    // of 0 means the peer closed before all n bytes came, which gives false.
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, size_t n)
{
    auto* p = static_cast<const char*>(buffer);
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as a failed send instead of a SIGPIPE.
        const ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

Plist parsePlist(const std::string& bytes)
{
    plist_t node = nullptr;
    // Empty input never reaches libplist and yields a null Plist.
    if (!bytes.empty())
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    return Plist(node);
}

std::string toXml(plist_t node)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // The XML is copied by its reported length, and the buffer libplist allocated is released.
    std::string out = xml ? std::string(xml, length) : std::string();
    free(xml);
    return out;
}

std::string dictString(plist_t dict, const char* key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return std::string();
    plist_t item = plist_dict_get_item(dict, key);
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return std::string();
    // By its length: a client's text may hold a NUL byte, on which plist_get_string_val
    // stops the process with a failed assertion.
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(item, &length);
    return text ? std::string(text, length) : std::string();
}

bool dictUInt(plist_t dict, const char* key, uint64_t* value)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return false;
    plist_t item = plist_dict_get_item(dict, key);
    if (!item || plist_get_node_type(item) != PLIST_UINT)
        return false;
    plist_get_uint_val(item, value);
    return true;
}

void putLE32(unsigned char* at, uint32_t v)
{
    // Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLE64(unsigned char* at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t getLE32(const unsigned char* at)
{
    uint32_t v = 0;
    // Shifting in from at[3] down to at[0] turns the bytes 44 33 22 11 back into 0x11223344.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

uint64_t getLE64(const unsigned char* at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

ssize_t receiveSoon(int fd, void* buf, size_t n)
{
    constexpr auto kPoll = std::chrono::microseconds(50);
    // On a single processor the request cannot come while this thread polls.
    static const bool worthPolling = [] {
        cpu_set_t cpus;
        return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    }();
    if (!worthPolling)
        return recv(fd, buf, n, 0);
    const auto nothingYet = [](ssize_t got) { return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); };
    // When data, end of stream or a real error is already there, it is returned at once without
    // polling.
    ssize_t got = recv(fd, buf, n, MSG_DONTWAIT);
    if (!nothingYet(got))
        return got;
    // The spin lasts about 50 µs; if nothing arrives in that time, a blocking recv still waits for
    // the data.
    const auto until = std::chrono::steady_clock::now() + kPoll;
    do
        got = recv(fd, buf, n, MSG_DONTWAIT);
    while (nothingYet(got) && std::chrono::steady_clock::now() < until);
    return nothingYet(got) ? recv(fd, buf, n, 0) : got;
}

}  // namespace fakephone
