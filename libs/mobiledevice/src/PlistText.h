#pragma once
// The text of a string node from a phone's property list, read by its length: libplist's
// plist_get_string_val stops the whole program on an assertion when the text holds a NUL
// byte, which a phone (or anything speaking to us as one) may send.
#include <plist/plist.h>

#include <string>

namespace mobiledevice {

inline std::string plistText(plist_t node)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

}  // namespace mobiledevice
