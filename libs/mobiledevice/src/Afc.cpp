// The file service: AFC connections, listings, key/value lists and paths (open files are
// in AfcFiles.cpp). When a listing is read, the attributes of all its entries are asked
// for together (a window of requests in flight), since callers ask for each of them next.
#include "ErrorCodes.h"
#include "State.h"

#include <cstdint>

namespace mobiledevice {
namespace {

constexpr uint32_t kInvalid = AFC_E_INVALID_ARG;
constexpr uint32_t kOk = AFC_E_SUCCESS;
constexpr size_t kPrefetchWindow = 32;  // file-info requests in flight at once

// The list is registered under its own address, and that address is the opaque handle returned. If
// adding throws, *out is left untouched and AFC_E_NO_MEM is returned.
uint32_t listInto(HandleTable<ListState>& table, std::shared_ptr<ListState> list, void** out)
{
    try {
        table.add(list.get(), list);
        *out = list.get();
        return AFC_E_SUCCESS;
    } catch (...) {
        return AFC_E_NO_MEM;
    }
}

// AFC path arguments end in a NUL inside the request head; a rename sends two of them back to
// back, as "a\0b\0".
std::string pathHead(const char* path) { return std::string(path) + '\0'; }

// A request that changes the phone's files: prefetched attributes may no longer hold.
uint32_t changing(AfcState& afc, uint64_t operation, const std::string& head)
{
    std::lock_guard<std::mutex> guard(afc.lock);
    // Dropped before the request goes out, so a later AFCFileInfoOpen for an affected path asks
    // the phone again.
    afc.dropPrefetched();
    AfcReply reply;
    return fromAfc(afc.channel->call(operation, head, &reply));
}

// Asks for the attributes of every entry of `list` (but "." and "..") together.
void prefetchInfo(AfcState& afc, const ListState& list)
{
    // Only one listing's attributes are cached per connection. An earlier cache is dropped, and
    // prefetchOwner lets AFCDirectoryClose clear the cache only when it belongs to the list being
    // closed.
    afc.dropPrefetched();
    afc.prefetchOwner = &list;
    std::vector<std::string> paths;
    for (const std::string& name : list.items)
        if (name != "." && name != "..")
            paths.push_back(list.folder + "/" + name);
    // With 100 paths, the first pass holds 32 requests; the receive flushes them. No more are sent
    // until 16 are answered; then 16 more bring the count in flight back to 32.
    size_t sent = 0;
    size_t received = 0;
    while (received < paths.size()) {
        // Requests go out together (one write, one wake-up of the phone) whenever half the
        // window has been answered.
        if (sent - received <= kPrefetchWindow / 2) {
            while (sent < paths.size() && sent - received < kPrefetchWindow) {
                // hold fails only on a broken channel; paths not yet cached are later asked for
                // directly.
                if (afc.channel->hold(kAfcOpGetFileInfo, pathHead(paths[sent].c_str())) != AFC_E_SUCCESS)
                    return;
                ++sent;
            }
        }
        AfcReply reply;
        // A per-path error, such as not found, is stored as that path's result, so AFCFileInfoOpen
        // returns it without asking again.
        const afc_error_t e = afc.channel->receive(&reply);
        if (afc.channel->broken())
            return;
        // Replies come back in request order, so `received` indexes the matching path.
        PrefetchedInfo& info = afc.prefetched[paths[received++]];
        info.result = e;
        if (e == AFC_E_SUCCESS)
            info.pairs = afcStrings(reply.payload);
    }
}

}  // namespace
}  // namespace mobiledevice

using namespace mobiledevice;

extern "C" {

uint32_t AFCConnectionOpen(afc_connection* conn, uint32_t io_timeout, afc_connection** pconn)
{
    // conn must be a record that services() knows. The new connection shares that service's link
    // and owner, copies its handle, and hands back its own record. io_timeout is only stored.
    const auto service = services().find(conn);
    if (!service || !pconn)
        return kInvalid;
    try {
        auto afc = std::make_shared<AfcState>();
        const afc_error_t e = AfcChannel::connect(service->link->device, service->descriptor, &afc->channel);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
        afc->owner = service->owner;
        afc->link = service->link;
        afc->record.handle = service->record.handle;
        afc->record.io_timeout = io_timeout;
        // Registered before *pconn is set; if add throws, the new state and its channel are freed.
        afcConnections().add(&afc->record, afc);
        *pconn = &afc->record;
        return AFC_E_SUCCESS;
    } catch (...) {
        return AFC_E_NO_MEM;
    }
}

// Open listings keep only a weak reference, so after close their reads still return the cached
// names but skip prefetching.
uint32_t AFCConnectionClose(afc_connection* conn) { return afcConnections().take(conn) ? kOk : kInvalid; }

uint32_t AFCDirectoryOpen(afc_connection* conn, const char* path, afc_directory** dir)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path || !dir)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->lock);
    AfcReply reply;
    // The whole listing arrives in one reply; later reads take names from memory.
    const afc_error_t e = afc->channel->call(kAfcOpReadDir, pathHead(path), &reply);
    if (e != AFC_E_SUCCESS)
        return fromAfc(e);
    auto list = std::make_shared<ListState>();
    list->items = afcStrings(reply.payload);
    list->afc = afc;
    // Kept to build each entry's full path for prefetching, as folder + "/" + name.
    list->folder = path;
    return listInto(directories(), list, reinterpret_cast<void**>(dir));
}

uint32_t AFCDirectoryRead(afc_connection*, afc_directory* dir, char** dirent)
{
    const auto list = directories().find(dir);
    if (!list || !dirent)
        return kInvalid;
    // Reading a listing means its entries' attributes come next: ask for them at once.
    if (!list->prefetchDone) {
        list->prefetchDone = true;
        if (const auto afc = list->afc.lock()) {
            std::lock_guard<std::mutex> guard(afc->lock);
            prefetchInfo(*afc, *list);
        }
    }
    *dirent = list->take();
    return AFC_E_SUCCESS;
}

uint32_t AFCDirectoryClose(afc_connection*, afc_directory* dir)
{
    const auto list = directories().take(dir);
    if (!list)
        return kInvalid;
    if (const auto afc = list->afc.lock()) {
        std::lock_guard<std::mutex> guard(afc->lock);
        // Another listing opened since this one may own the cache; it is left alone.
        if (afc->prefetchOwner == list.get())
            afc->dropPrefetched();
    }
    return kOk;
}

uint32_t AFCDirectoryCreate(afc_connection* conn, const char* path)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path)
        return kInvalid;
    return changing(*afc, kAfcOpMakeDir, pathHead(path));
}

uint32_t AFCDeviceInfoOpen(afc_connection* conn, afc_dictionary** dict)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !dict)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->lock);
    AfcReply reply;
    const afc_error_t e = afc->channel->call(kAfcOpGetDevInfo, std::string(), &reply);
    if (e != AFC_E_SUCCESS)
        return fromAfc(e);
    auto list = std::make_shared<ListState>();
    // The reply alternates key and value strings, which AFCKeyValueRead hands out in pairs.
    list->items = afcStrings(reply.payload);
    return listInto(dictionaries(), list, reinterpret_cast<void**>(dict));
}

uint32_t AFCFileInfoOpen(afc_connection* conn, const char* path, afc_dictionary** dict)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path || !dict)
        return kInvalid;
    auto list = std::make_shared<ListState>();
    {
        std::lock_guard<std::mutex> guard(afc->lock);
        // A prefetched answer is used once and then erased, so a second query for the same path
        // goes to the phone. A prefetched failure is returned as it was received.
        const auto it = afc->prefetched.find(path);
        if (it != afc->prefetched.end()) {
            const afc_error_t e = it->second.result;
            // Moved out before the erase destroys the entry.
            list->items = std::move(it->second.pairs);
            afc->prefetched.erase(it);
            if (e != AFC_E_SUCCESS)
                return fromAfc(e);
        } else {
            AfcReply reply;
            const afc_error_t e = afc->channel->call(kAfcOpGetFileInfo, pathHead(path), &reply);
            if (e != AFC_E_SUCCESS)
                return fromAfc(e);
            list->items = afcStrings(reply.payload);
        }
    }
    return listInto(dictionaries(), list, reinterpret_cast<void**>(dict));
}

uint32_t AFCKeyValueRead(afc_dictionary* dict, char** key, char** val)
{
    const auto list = dictionaries().find(dict);
    if (!list || !key || !val)
        return kInvalid;
    *key = list->take();
    *val = *key ? list->take() : nullptr;
    // A key with no value after it is reported as the end: both outputs are null.
    if (!*val)
        *key = nullptr;
    return AFC_E_SUCCESS;
}

uint32_t AFCKeyValueClose(afc_dictionary* dict) { return dictionaries().take(dict) ? kOk : kInvalid; }

uint32_t AFCRemovePath(afc_connection* conn, const char* path)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path)
        return kInvalid;
    return changing(*afc, kAfcOpRemovePath, pathHead(path));
}

uint32_t AFCRenamePath(afc_connection* conn, const char* old_path, const char* new_path)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !old_path || !new_path)
        return kInvalid;
    return changing(*afc, kAfcOpRenamePath, pathHead(old_path) + pathHead(new_path));
}

}  // extern "C"
