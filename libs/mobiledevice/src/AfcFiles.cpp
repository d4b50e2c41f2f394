// Files open on the phone through the file service. Reads are served from a read-ahead
// buffer: the phone is asked for kReadAhead bytes at a time (ordinary AFC reads, only
// larger), so a file read in small pieces costs one round trip per kReadAhead bytes. The
// caller's position is tracked, so a seek to where the caller already is, and a tell, need
// no round trip. Seeks, writes and size changes first bring the phone back to the caller's
// position.
#include "ErrorCodes.h"
#include "State.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mobiledevice {
namespace {

constexpr uint32_t kInvalid = AFC_E_INVALID_ARG;
constexpr uint32_t kReadAhead = 1u << 20;

bool appendMode(int32_t mode)
{
    return mode == AFC_FOPEN_APPEND || mode == AFC_FOPEN_RDAPPEND;
}

// Moves the phone back over bytes read ahead and not handed out, so that the phone stands
// where the caller does.
afc_error_t settle(AfcState& afc, uint64_t handle, OpenFile& file)
{
    const size_t buffered = file.buffered();
    file.dropAhead();
    if (buffered == 0)
        return AFC_E_SUCCESS;
    const afc_error_t e = afc_file_seek(afc.client, handle, -static_cast<int64_t>(buffered), SEEK_CUR);
    if (e != AFC_E_SUCCESS)
        file.positionKnown = false;
    return e;
}

// Fills `out` with up to `want` bytes, from the read-ahead buffer and then from the phone;
// fewer only at the end of the file.
afc_error_t readAhead(AfcState& afc, uint64_t handle, OpenFile& file, char* out, uint32_t want, uint32_t* done)
{
    *done = 0;
    while (*done < want) {
        if (file.buffered() == 0) {
            const uint32_t rest = want - *done;
            uint32_t got = 0;
            if (rest >= kReadAhead) {  // large enough to go straight into the caller's buffer
                const afc_error_t e = afc_file_read(afc.client, handle, out + *done, rest, &got);
                if (e != AFC_E_SUCCESS)
                    return e;
                if (got == 0)
                    break;
                *done += got;
                continue;
            }
            if (!file.ahead)
                file.ahead = afc.spareAhead ? std::move(afc.spareAhead) : std::unique_ptr<char[]>(new char[kReadAhead]);
            file.dropAhead();
            const afc_error_t e = afc_file_read(afc.client, handle, file.ahead.get(), kReadAhead, &got);
            if (e != AFC_E_SUCCESS)
                return e;
            if (got == 0)
                break;
            file.aheadEnd = got;
        }
        const size_t n = std::min<size_t>(file.buffered(), want - *done);
        memcpy(out + *done, file.ahead.get() + file.aheadAt, n);
        file.aheadAt += n;
        *done += static_cast<uint32_t>(n);
    }
    return AFC_E_SUCCESS;
}

}  // namespace
}  // namespace mobiledevice

using namespace mobiledevice;

extern "C" {

uint32_t AFCFileRefOpen(afc_connection* conn, const char* path, int32_t mode, int32_t, uint64_t* handle)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !path || !handle || mode < AFC_FOPEN_RDONLY || mode > AFC_FOPEN_RDAPPEND)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const afc_error_t e = afc_file_open(afc->client, path, static_cast<afc_file_mode_t>(mode), handle);
    if (e == AFC_E_SUCCESS) {
        OpenFile& file = afc->files[*handle];
        file = OpenFile();
        file.append = appendMode(mode);
    }
    return fromAfc(e);
}

uint32_t AFCFileRefClose(afc_connection* conn, uint64_t handle)
{
    const auto afc = afcConnections().find(conn);
    if (!afc)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const auto it = afc->files.find(handle);
    if (it != afc->files.end()) {
        if (it->second.ahead)
            afc->spareAhead = std::move(it->second.ahead);
        afc->files.erase(it);
    }
    return fromAfc(afc_file_close(afc->client, handle));
}

uint32_t AFCFileRefRead(afc_connection* conn, uint64_t handle, void* buffer, uint32_t* len)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !len || (!buffer && *len > 0)) {
        if (len)
            *len = 0;
        return kInvalid;
    }
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const auto it = afc->files.find(handle);
    uint32_t got = 0;
    afc_error_t e = AFC_E_SUCCESS;
    if (it == afc->files.end()) {
        e = afc_file_read(afc->client, handle, static_cast<char*>(buffer), *len, &got);
    } else {
        OpenFile& file = it->second;
        e = readAhead(*afc, handle, file, static_cast<char*>(buffer), *len, &got);
        if (e == AFC_E_SUCCESS) {
            file.position += got;
        } else {
            file.dropAhead();
            file.positionKnown = false;
        }
    }
    *len = e == AFC_E_SUCCESS ? got : 0;
    return fromAfc(e);
}

uint32_t AFCFileRefWrite(afc_connection* conn, uint64_t handle, const void* buffer, uint32_t len)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || (!buffer && len > 0))
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const auto it = afc->files.find(handle);
    if (it != afc->files.end()) {
        const afc_error_t e = settle(*afc, handle, it->second);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
    }
    uint32_t written = 0;
    const afc_error_t e = afc_file_write(afc->client, handle, static_cast<const char*>(buffer), len, &written);
    if (it != afc->files.end()) {
        OpenFile& file = it->second;
        if (e != AFC_E_SUCCESS || file.append)
            file.positionKnown = false;
        else
            file.position += written;
    }
    if (e != AFC_E_SUCCESS)
        return fromAfc(e);
    return written == len ? static_cast<uint32_t>(AFC_E_SUCCESS) : static_cast<uint32_t>(AFC_E_WRITE_ERROR);
}

uint32_t AFCFlushData(afc_connection* conn, uint64_t)
{
    return afcConnections().find(conn) ? static_cast<uint32_t>(AFC_E_SUCCESS) : kInvalid;
}

uint32_t AFCFileRefSeek(afc_connection* conn, uint64_t handle, uint32_t pos, uint32_t origin)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || origin > 2)
        return kInvalid;
    const int64_t offset = origin == 0 ? static_cast<int64_t>(pos) : static_cast<int64_t>(static_cast<int32_t>(pos));
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const auto it = afc->files.find(handle);
    if (it == afc->files.end())
        return fromAfc(afc_file_seek(afc->client, handle, offset, static_cast<int>(origin)));
    OpenFile& file = it->second;
    // Already there: nothing to ask the phone.
    if (file.positionKnown && ((origin == SEEK_SET && static_cast<uint64_t>(offset) == file.position)
                               || (origin == SEEK_CUR && offset == 0)))
        return AFC_E_SUCCESS;
    // From here the phone stands past the bytes read ahead; a relative move counts from the caller.
    const int64_t phoneOffset = origin == SEEK_CUR ? offset - static_cast<int64_t>(file.buffered()) : offset;
    file.dropAhead();
    const afc_error_t e = afc_file_seek(afc->client, handle, phoneOffset, static_cast<int>(origin));
    if (e != AFC_E_SUCCESS) {
        file.positionKnown = false;
    } else if (origin == SEEK_SET) {
        file.position = static_cast<uint64_t>(offset);
        file.positionKnown = true;
    } else if (origin == SEEK_CUR && file.positionKnown) {
        file.position = static_cast<uint64_t>(static_cast<int64_t>(file.position) + offset);
    } else {
        file.positionKnown = false;
    }
    return fromAfc(e);
}

uint32_t AFCFileRefTell(afc_connection* conn, uint64_t handle, uint32_t* position)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !position)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const auto it = afc->files.find(handle);
    uint64_t at = 0;
    if (it != afc->files.end() && it->second.positionKnown) {
        at = it->second.position;
    } else {
        const afc_error_t e = afc_file_tell(afc->client, handle, &at);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
        if (it != afc->files.end()) {
            at -= std::min<uint64_t>(at, it->second.buffered());
            it->second.position = at;
            it->second.positionKnown = true;
        }
    }
    if (at > UINT32_MAX)
        return AFC_E_TOO_MUCH_DATA;  // the position does not fit the 32-bit result
    *position = static_cast<uint32_t>(at);
    return AFC_E_SUCCESS;
}

uint32_t AFCFileRefSetFileSize(afc_connection* conn, uint64_t handle, uint32_t size)
{
    const auto afc = afcConnections().find(conn);
    if (!afc)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->filesLock);
    const auto it = afc->files.find(handle);
    if (it != afc->files.end()) {
        const afc_error_t e = settle(*afc, handle, it->second);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
    }
    return fromAfc(afc_file_truncate(afc->client, handle, size));
}

}  // extern "C"
