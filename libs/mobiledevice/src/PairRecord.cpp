/*
 * Reads the pair record usbmuxd keeps for a phone and copies single data items out of it; a
 * missing record or item gives an empty result, never an error.
 */
#include "PairRecord.h"

#include <usbmuxd.h>

#include <cstdlib>

namespace mobiledevice {

OwnedPlist readPairRecord(const std::string& udid)
{
    char* data = nullptr;
    uint32_t size = 0;
    plist_t record = nullptr;
    // A failed read, a null buffer or zero bytes all leave `record` null, so the caller gets an
    // empty OwnedPlist; `data` is freed either way.
    if (usbmuxd_read_pair_record(udid.c_str(), &data, &size) == 0 && data && size > 0)
        plist_from_memory(data, size, &record);
    free(data);
    return OwnedPlist(record);
}

std::string recordData(plist_t record, const char* key)
{
    plist_t item = record ? plist_dict_get_item(record, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_DATA)
        return std::string();
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(item, &length);
    return bytes ? std::string(bytes, length) : std::string();
}

}  // namespace mobiledevice
