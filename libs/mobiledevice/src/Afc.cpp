// The file service: AFC connections, listings, key/value lists and paths (open files are
// in AfcFiles.cpp).
#include "ErrorCodes.h"
#include "State.h"

#include <cstdint>

namespace mobiledevice {
namespace {

constexpr uint32_t kInvalid = AFC_E_INVALID_ARG;
constexpr uint32_t kOk = AFC_E_SUCCESS;

uint32_t listInto(HandleTable<ListState>& table, afc_error_t e, char** items, void** out)
{
    if (e != AFC_E_SUCCESS) {
        afc_dictionary_free(items);
        return fromAfc(e);
    }
    try {
        auto list = std::make_shared<ListState>();
        list->items = items;
        table.add(list.get(), list);
        *out = list.get();
        return AFC_E_SUCCESS;
    } catch (...) {
        afc_dictionary_free(items);
        return AFC_E_NO_MEM;
    }
}

}  // namespace
}  // namespace mobiledevice

using namespace mobiledevice;

extern "C" {

uint32_t AFCConnectionOpen(afc_connection* conn, uint32_t io_timeout, afc_connection** pconn)
{
    const auto service = services().find(conn);
    if (!service || !pconn)
        return kInvalid;
    afc_client_t client = nullptr;
    const afc_error_t e = afc_client_new(service->link->device, service->descriptor, &client);
    if (e != AFC_E_SUCCESS)
        return fromAfc(e);
    try {
        auto afc = std::make_shared<AfcState>();
        afc->client = client;
        afc->owner = service->owner;
        afc->link = service->link;
        afc->record.handle = service->record.handle;
        afc->record.io_timeout = io_timeout;
        afcConnections().add(&afc->record, afc);
        *pconn = &afc->record;
        return AFC_E_SUCCESS;
    } catch (...) {
        afc_client_free(client);
        return AFC_E_NO_MEM;
    }
}

uint32_t AFCConnectionClose(afc_connection* conn)
{
    return afcConnections().take(conn) ? kOk : kInvalid;
}

uint32_t AFCDirectoryOpen(afc_connection* conn, const char* path, afc_directory** dir)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path || !dir)
        return kInvalid;
    char** items = nullptr;
    const afc_error_t e = afc_read_directory(afc->client, path, &items);
    return listInto(directories(), e, items, reinterpret_cast<void**>(dir));
}

uint32_t AFCDirectoryRead(afc_connection*, afc_directory* dir, char** dirent)
{
    const auto list = directories().find(dir);
    if (!list || !dirent)
        return kInvalid;
    *dirent = list->take();
    return AFC_E_SUCCESS;
}

uint32_t AFCDirectoryClose(afc_connection*, afc_directory* dir)
{
    return directories().take(dir) ? kOk : kInvalid;
}

uint32_t AFCDirectoryCreate(afc_connection* conn, const char* path)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path)
        return kInvalid;
    return fromAfc(afc_make_directory(afc->client, path));
}

uint32_t AFCDeviceInfoOpen(afc_connection* conn, afc_dictionary** dict)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !dict)
        return kInvalid;
    char** items = nullptr;
    const afc_error_t e = afc_get_device_info(afc->client, &items);
    return listInto(dictionaries(), e, items, reinterpret_cast<void**>(dict));
}

uint32_t AFCFileInfoOpen(afc_connection* conn, const char* path, afc_dictionary** dict)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path || !dict)
        return kInvalid;
    char** items = nullptr;
    const afc_error_t e = afc_get_file_info(afc->client, path, &items);
    return listInto(dictionaries(), e, items, reinterpret_cast<void**>(dict));
}

uint32_t AFCKeyValueRead(afc_dictionary* dict, char** key, char** val)
{
    const auto list = dictionaries().find(dict);
    if (!list || !key || !val)
        return kInvalid;
    *key = list->take();
    *val = *key ? list->take() : nullptr;
    if (!*val)
        *key = nullptr;
    return AFC_E_SUCCESS;
}

uint32_t AFCKeyValueClose(afc_dictionary* dict)
{
    return dictionaries().take(dict) ? kOk : kInvalid;
}

uint32_t AFCRemovePath(afc_connection* conn, const char* path)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path)
        return kInvalid;
    return fromAfc(afc_remove_path(afc->client, path));
}

uint32_t AFCRenamePath(afc_connection* conn, const char* old_path, const char* new_path)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !old_path || !new_path)
        return kInvalid;
    return fromAfc(afc_rename_path(afc->client, old_path, new_path));
}

}  // extern "C"
