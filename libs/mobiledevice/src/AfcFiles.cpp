// Files open on the phone through the file service. Reads are served from a read-ahead
// buffer: the phone is asked for kReadAhead bytes at a time (ordinary AFC reads, only
// larger), so a file read in small pieces costs one round trip per kReadAhead bytes. A file
// opened without creating or emptying it has its first two pieces asked for at the open,
// and each piece received asks for the next, without waiting: the phone reads while the
// caller works, and a small file's end is known without another round trip.
// The caller's position is tracked, so a seek to where the caller already is, and a tell,
// need no round trip. Seeks, writes and size changes first bring the phone back to the
// caller's position. Closing a file that was only read does not wait for the phone's answer.
#include "ErrorCodes.h"
#include "State.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mobiledevice {
namespace {

constexpr uint32_t kInvalid = AFC_E_INVALID_ARG;
constexpr uint32_t kReadAhead = 1u << 20;
constexpr size_t kSpareBuffers = 8;

bool appendMode(int32_t mode) { return mode == AFC_FOPEN_APPEND || mode == AFC_FOPEN_RDAPPEND; }

// The file operations as AFC requests on the connection's channel.
afc_error_t fileSeek(AfcState& afc, uint64_t handle, int64_t offset, int whence)
{
    AfcReply reply;
    return afc.channel->call(
        kAfcOpFileSeek, afcNumbers({handle, static_cast<uint64_t>(whence), static_cast<uint64_t>(offset)}), &reply);
}

afc_error_t fileRead(AfcState& afc, uint64_t handle, char* into, uint32_t length, uint32_t* got)
{
    AfcReply reply;
    const afc_error_t e = afc.channel->call(kAfcOpFileRead, afcNumbers({handle, length}), &reply, into, length);
    *got = e == AFC_E_SUCCESS && reply.operation == kAfcOpData ? reply.received : 0;
    return e;
}

afc_error_t fileTell(AfcState& afc, uint64_t handle, uint64_t* at)
{
    AfcReply reply;
    const afc_error_t e = afc.channel->call(kAfcOpFileTell, afcNumbers({handle}), &reply);
    if (e != AFC_E_SUCCESS)
        return e;
    if (reply.operation != kAfcOpFileTellResult || reply.payload.size() < 8)
        return AFC_E_UNKNOWN_PACKET_TYPE;
    *at = afcNumberAt(reply.payload, 0);
    return AFC_E_SUCCESS;
}

std::unique_ptr<char[]> takeBuffer(AfcState& afc)
{
    if (afc.spareAhead.empty())
        return std::unique_ptr<char[]>(new char[kReadAhead]);
    std::unique_ptr<char[]> buffer = std::move(afc.spareAhead.back());
    afc.spareAhead.pop_back();
    return buffer;
}

void keepBuffer(AfcState& afc, std::unique_ptr<char[]> buffer)
{
    if (buffer && afc.spareAhead.size() < kSpareBuffers)
        afc.spareAhead.push_back(std::move(buffer));
}

// Sends the read of the next piece, into a buffer of its own, to be taken by finishAhead.
// With `held` it leaves with the next request.
afc_error_t startAhead(AfcState& afc, uint64_t handle, OpenFile& file, bool held = false)
{
    if (file.readsInFlight == OpenFile::kReadsInFlight)
        return AFC_E_SUCCESS;
    AheadRead& read = file.reads[(file.firstRead + file.readsInFlight) % OpenFile::kReadsInFlight];
    if (!read.buffer)
        read.buffer = takeBuffer(afc);
    read.parked.into = read.buffer.get();
    read.parked.capacity = kReadAhead;
    const afc_error_t e = afc.channel->sendParked(kAfcOpFileRead, afcNumbers({handle, kReadAhead}), &read.parked, held);
    if (e == AFC_E_SUCCESS)
        ++file.readsInFlight;
    return e;
}

// Takes the reply of the oldest read in flight: its bytes become the read-ahead buffer
// (none when it failed).
afc_error_t finishAhead(AfcState& afc, OpenFile& file)
{
    if (file.readsInFlight == 0)
        return AFC_E_SUCCESS;
    AheadRead& read = file.reads[file.firstRead];
    file.firstRead = (file.firstRead + 1) % OpenFile::kReadsInFlight;
    --file.readsInFlight;
    const afc_error_t e = afc.channel->await(&read.parked);
    std::swap(file.ahead, read.buffer);
    file.aheadAt = 0;
    file.aheadEnd = e == AFC_E_SUCCESS ? read.parked.received : 0;
    return e;
}

// Bytes the phone has handed over beyond the caller's position (the reads in flight are
// taken first); all of them are dropped.
size_t dropUnread(AfcState& afc, OpenFile& file)
{
    size_t unread = file.buffered();
    while (file.readsInFlight > 0)
        if (finishAhead(afc, file) == AFC_E_SUCCESS)
            unread += file.aheadEnd;
    file.dropAhead();
    return unread;
}

// Moves the phone back over bytes read ahead and not handed out, so that the phone stands
// where the caller does.
afc_error_t settle(AfcState& afc, uint64_t handle, OpenFile& file)
{
    const size_t unread = dropUnread(afc, file);
    if (afc.channel->broken())
        return AFC_E_MUX_ERROR;
    if (unread == 0)
        return AFC_E_SUCCESS;
    const afc_error_t e = fileSeek(afc, handle, -static_cast<int64_t>(unread), SEEK_CUR);
    if (e != AFC_E_SUCCESS)
        file.positionKnown = false;
    return e;
}

// Fills `out` with up to `want` bytes, from the read-ahead buffer and then from the phone;
// fewer only at the end of the file.
afc_error_t readAhead(AfcState& afc, uint64_t handle, OpenFile& file, bool onward, char* out, uint32_t want,
                      uint32_t* done)
{
    *done = 0;
    if (file.buffered() == 0 && file.endPending) {
        file.endPending = false;
        return AFC_E_SUCCESS;
    }
    while (*done < want) {
        if (file.buffered() == 0) {
            const uint32_t rest = want - *done;
            if (file.readsInFlight == 0
                && rest >= kReadAhead) {  // large enough to go straight into the caller's buffer
                uint32_t got = 0;
                const afc_error_t e = fileRead(afc, handle, out + *done, rest, &got);
                if (e != AFC_E_SUCCESS)
                    return e;
                if (got == 0) {
                    file.endPending = *done > 0;
                    break;
                }
                *done += got;
                continue;
            }
            afc_error_t e = file.readsInFlight > 0 ? AFC_E_SUCCESS : startAhead(afc, handle, file);
            if (e == AFC_E_SUCCESS)
                e = finishAhead(afc, file);
            if (e != AFC_E_SUCCESS)
                return e;
            if (file.aheadEnd == 0) {
                file.endPending = *done > 0;  // this call gives bytes: the end is the next one's
                break;
            }
            // The phone keeps reading: two pieces in flight after a full one (the file
            // goes on), and after a short one the read that will show its end.
            if (onward) {
                const size_t wanted = file.aheadEnd == kReadAhead ? OpenFile::kReadsInFlight : 1;
                while (file.readsInFlight < wanted && startAhead(afc, handle, file) == AFC_E_SUCCESS) {
                }
            }
        }
        const size_t n = std::min<size_t>(file.buffered(), want - *done);
        memcpy(out + *done, file.ahead.get() + file.aheadAt, n);
        file.aheadAt += n;
        *done += static_cast<uint32_t>(n);
    }
    return AFC_E_SUCCESS;
}

// Gives up the read in flight and the buffers of a file that is closed or forgotten.
void release(AfcState& afc, OpenFile& file)
{
    for (; file.readsInFlight > 0; --file.readsInFlight) {
        afc.channel->abandon(&file.reads[file.firstRead].parked);
        file.firstRead = (file.firstRead + 1) % OpenFile::kReadsInFlight;
    }
    keepBuffer(afc, std::move(file.ahead));
    for (AheadRead& read : file.reads)
        keepBuffer(afc, std::move(read.buffer));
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
    std::lock_guard<std::mutex> guard(afc->lock);
    if (mode >= AFC_FOPEN_WRONLY)
        afc->dropPrefetched();  // may create or empty a file
    AfcReply reply;
    const afc_error_t e =
        afc->channel->call(kAfcOpFileOpen, afcNumbers({static_cast<uint64_t>(mode)}) + path + '\0', &reply);
    if (e != AFC_E_SUCCESS)
        return fromAfc(e);
    if (reply.operation != kAfcOpFileOpenResult || reply.payload.size() < 8)
        return AFC_E_UNKNOWN_PACKET_TYPE;
    *handle = afcNumberAt(reply.payload, 0);
    OpenFile& file = afc->files[*handle];
    release(*afc, file);
    file = OpenFile();
    file.append = appendMode(mode);
    file.changes = mode != AFC_FOPEN_RDONLY && mode != AFC_FOPEN_RW;
    // A file opened to be read has its first piece and the next asked for at once (one
    // write): a small file's bytes and its end come back together. A failure to send shows
    // at the next request.
    if (!file.changes && startAhead(*afc, *handle, file, true) == AFC_E_SUCCESS)
        startAhead(*afc, *handle, file);
    return AFC_E_SUCCESS;
}

uint32_t AFCFileRefClose(afc_connection* conn, uint64_t handle)
{
    const auto afc = afcConnections().find(conn);
    if (!afc)
        return kInvalid;
    std::lock_guard<std::mutex> guard(afc->lock);
    const auto it = afc->files.find(handle);
    bool quiet = false;
    if (it != afc->files.end()) {
        // A file only read has nothing left to report: its close is sent without waiting
        // for the answer, which is read (and dropped) before the next one.
        quiet = !it->second.changes;
        release(*afc, it->second);
        afc->files.erase(it);
    }
    if (quiet)
        return fromAfc(afc->channel->send(kAfcOpFileClose, afcNumbers({handle}), nullptr, 0, true));
    AfcReply reply;
    return fromAfc(afc->channel->call(kAfcOpFileClose, afcNumbers({handle}), &reply));
}

uint32_t AFCFileRefRead(afc_connection* conn, uint64_t handle, void* buffer, uint32_t* len)
{
    const auto afc = afcConnections().find(conn);
    if (!afc || !len || (!buffer && *len > 0)) {
        if (len)
            *len = 0;
        return kInvalid;
    }
    std::lock_guard<std::mutex> guard(afc->lock);
    const auto it = afc->files.find(handle);
    uint32_t got = 0;
    afc_error_t e = AFC_E_SUCCESS;
    if (it == afc->files.end()) {
        e = fileRead(*afc, handle, static_cast<char*>(buffer), *len, &got);
    } else {
        OpenFile& file = it->second;
        e = readAhead(*afc, handle, file, !file.changes, static_cast<char*>(buffer), *len, &got);
        if (e == AFC_E_SUCCESS) {
            file.position += got;
        } else {
            dropUnread(*afc, file);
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
    std::lock_guard<std::mutex> guard(afc->lock);
    const auto it = afc->files.find(handle);
    if (it != afc->files.end()) {
        const afc_error_t e = settle(*afc, handle, it->second);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
    }
    afc->dropPrefetched();
    AfcReply reply;
    const afc_error_t e = afc->channel->call(kAfcOpFileWrite, afcNumbers({handle}), &reply, nullptr, 0,
                                             static_cast<const char*>(buffer), len);
    if (it != afc->files.end()) {
        OpenFile& file = it->second;
        file.changes = true;
        if (e != AFC_E_SUCCESS || file.append)
            file.positionKnown = false;
        else
            file.position += len;
    }
    return fromAfc(e);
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
    std::lock_guard<std::mutex> guard(afc->lock);
    const auto it = afc->files.find(handle);
    if (it == afc->files.end())
        return fromAfc(fileSeek(*afc, handle, offset, static_cast<int>(origin)));
    OpenFile& file = it->second;
    // Already there: nothing to ask the phone.
    if (file.positionKnown
        && ((origin == SEEK_SET && static_cast<uint64_t>(offset) == file.position)
            || (origin == SEEK_CUR && offset == 0)))
        return AFC_E_SUCCESS;
    // From here the phone stands past the bytes read ahead; a relative move counts from the caller.
    const size_t unread = dropUnread(*afc, file);
    const int64_t phoneOffset = origin == SEEK_CUR ? offset - static_cast<int64_t>(unread) : offset;
    const afc_error_t e = fileSeek(*afc, handle, phoneOffset, static_cast<int>(origin));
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
    std::lock_guard<std::mutex> guard(afc->lock);
    const auto it = afc->files.find(handle);
    uint64_t at = 0;
    if (it != afc->files.end() && it->second.positionKnown) {
        at = it->second.position;
    } else {
        // The phone is first brought back to the caller, so its answer is the caller's position.
        afc_error_t e = it != afc->files.end() ? settle(*afc, handle, it->second) : AFC_E_SUCCESS;
        if (e == AFC_E_SUCCESS)
            e = fileTell(*afc, handle, &at);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
        if (it != afc->files.end()) {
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
    std::lock_guard<std::mutex> guard(afc->lock);
    const auto it = afc->files.find(handle);
    if (it != afc->files.end()) {
        const afc_error_t e = settle(*afc, handle, it->second);
        if (e != AFC_E_SUCCESS)
            return fromAfc(e);
    }
    afc->dropPrefetched();
    if (it != afc->files.end())
        it->second.changes = true;
    AfcReply reply;
    return fromAfc(afc->channel->call(kAfcOpFileSetSize, afcNumbers({handle, size}), &reply));
}

}  // extern "C"
