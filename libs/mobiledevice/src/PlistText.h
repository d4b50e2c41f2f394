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

// The text of dict[key], or empty when it is missing or not a string.
inline std::string plistTextItem(plist_t dict, const char* key)
{
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    return item && plist_get_node_type(item) == PLIST_STRING ? plistText(item) : std::string();
}

}  // namespace mobiledevice
