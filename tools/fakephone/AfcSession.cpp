#include "Sessions.h"

#include "Packets.h"
#include "PhoneFs.h"
#include "Wire.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace fakephone {
namespace {

constexpr uint64_t kHeaderSize = kAfcHeaderSize;
constexpr uint64_t kMaxReadChunk = 4ULL << 20;  // largest piece one read answers with
constexpr size_t kMaxOpenFiles = 256;
constexpr size_t kGrowth = 5000;                 // bytes a --grow file gains
constexpr size_t kFirstPiece = 64 * 1024;        // a read's bytes taken into the reply itself
constexpr size_t kGatheredReplies = 256 * 1024;  // replies held back at most, in bytes

enum Operation : uint64_t {
    kOpStatus = 1,
    kOpData = 2,
    kOpReadDir = 3,
    kOpRemovePath = 8,
    kOpMakeDir = 9,
    kOpGetFileInfo = 0xA,
    kOpGetDevInfo = 0xB,
    kOpFileOpen = 0xD,
    kOpFileOpenResult = 0xE,
    kOpFileRead = 0xF,
    kOpFileWrite = 0x10,
    kOpFileSeek = 0x11,
    kOpFileTell = 0x12,
    kOpFileTellResult = 0x13,
    kOpFileClose = 0x14,
    kOpFileSetSize = 0x15,
    kOpRenamePath = 0x18,
    kOpFileLock = 0x1B,
};

constexpr uint64_t kAfcWouldBlock = 19;
// flock()-style operations of a lock request
constexpr uint64_t kLockShared = 1;
constexpr uint64_t kLockExclusive = 2;
constexpr uint64_t kLockUnlock = 8;
// The file a sync host locks; every phone has it in its media folder.
const char* const kSyncLock = "/com.apple.itunes.lock_sync";

struct Request {
    uint64_t packetNum = 0;
    uint64_t operation = 0;
    std::string head;  // the part counted in this_length
    std::string data;  // what follows it (write payload)
};

class AfcServer {
public:
    AfcServer(Hub& hub, Connection& conn, const Phone& phone, const std::string& root)
        : hub_(hub),
          conn_(conn),
          phone_(phone),
          fs_(root),
          rootName_(root)
    {}
    ~AfcServer()
    {
        for (const auto& file : files_)
            close(file.second);
        hub_.releaseLocks(this);
    }

    void run()
    {
        Request request;
        while (receive(&request)) {
            if (hub_.options().swapReplies && nextRequestWaiting()) {
                if (!answerSwapped(request))
                    break;
            } else if (!dispatch(request)) {
                break;
            }
        }
        flushOut();
    }

private:
    // Whether a whole request already waits in the input buffer (taking it cannot block).
    bool nextRequestWaiting() const
    {
        AfcHeader parsed;
        return inEnd_ - inAt_ >= kHeaderSize
               && parseAfcHeader(reinterpret_cast<const unsigned char*>(in_ + inAt_), &parsed)
               && parsed.entire <= inEnd_ - inAt_;
    }

    // Carries out `first` and the request waiting after it, in that order, and sends the
    // second one's reply before the first one's.
    bool answerSwapped(const Request& first)
    {
        Request second;
        if (!receive(&second) || !flushOut())
            return false;
        holding_ = true;
        const bool firstOk = dispatch(first);
        const size_t between = out_.size();
        const bool secondOk = dispatch(second);
        holding_ = false;
        std::rotate(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(between), out_.end());
        return flushOut() && firstOk && secondOk;
    }

    // Replies wait in out_ while a further request has already arrived (its reply joins
    // them: one write, and one wake-up of the client, for several), and leave once none waits.
    bool finishReply()
    {
        if (holding_ || (nextRequestWaiting() && out_.size() < kGatheredReplies))
            return true;
        return flushOut();
    }

    bool flushOut(int flags = 0)
    {
        if (out_.empty())
            return true;
        std::lock_guard<std::mutex> guard(conn_.writeLock);
        bool sent = false;
        if (conn_.ssl) {
            sent = tlsWriteAll(conn_.ssl, out_.data(), out_.size());
        } else {
            size_t done = 0;
            while (done < out_.size()) {
                const ssize_t n = ::send(conn_.fd, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | flags);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            sent = done == out_.size();
        }
        out_.clear();
        return sent;
    }

    // Room for a reply of `size` payload bytes at the end of out_, its header filled in;
    // returns where the payload goes.
    char* addReply(const Request& request, uint64_t operation, size_t size)
    {
        const size_t at = out_.size();
        out_.resize(at + kHeaderSize + size);
        auto* header = reinterpret_cast<unsigned char*>(&out_[at]);
        memcpy(header, "CFA6LPAA", 8);
        putLE64(header + 8, kHeaderSize + size);
        putLE64(header + 16, kHeaderSize);
        putLE64(header + 24, request.packetNum);
        putLE64(header + 32, operation);
        return &out_[at + kHeaderSize];
    }

    bool receive(Request* request)
    {
        unsigned char header[kHeaderSize];
        AfcHeader parsed;
        if (!take(header, sizeof header) || !parseAfcHeader(header, &parsed))
            return false;
        request->packetNum = parsed.packetNum;
        request->operation = parsed.operation;
        request->head.assign(parsed.thisLength - kHeaderSize, '\0');
        request->data.assign(parsed.entire - parsed.thisLength, '\0');
        return (request->head.empty() || take(&request->head[0], request->head.size()))
               && (request->data.empty() || take(&request->data[0], request->data.size()));
    }

    // Exactly n bytes of the request stream. Small requests come from a buffer filled by
    // one receive, so a header and the text after it cost one system call, not two.
    bool take(void* out, size_t n)
    {
        auto* to = static_cast<char*>(out);
        while (n > 0) {
            if (inAt_ == inEnd_) {
                if (!flushOut())  // the client waits for these before it sends more
                    return false;
                if (n >= sizeof in_)
                    return connReadExact(conn_, to, n);
                const ssize_t got =
                    conn_.ssl ? tlsReadSome(conn_.ssl, in_, sizeof in_) : receiveSoon(conn_.fd, in_, sizeof in_);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                inAt_ = 0;
                inEnd_ = static_cast<size_t>(got);
            }
            const size_t part = std::min(n, inEnd_ - inAt_);
            memcpy(to, in_ + inAt_, part);
            inAt_ += part;
            to += part;
            n -= part;
        }
        return true;
    }

    bool send(const Request& request, uint64_t operation, const std::string& payload)
    {
        return send(request, operation, payload.data(), payload.size());
    }

    bool send(const Request& request, uint64_t operation, const char* payload, size_t size)
    {
        // The payload follows the header as the packet's data part (this_length covers
        // the header only), as a phone sends it: clients take the data part in as many
        // reads as it needs, but expect a header part in a single read.
        if (size > 0)
            memcpy(addReply(request, operation, size), payload, size);
        else
            addReply(request, operation, 0);
        return finishReply();
    }

    // A data reply of up to `allowed` bytes from the file's current position. The first
    // piece (all of a small file) is read into the reply; what a large file has beyond it
    // goes from the page cache to the socket without a copy here (through TLS, in pieces).
    bool sendFileData(const Request& request, int fd, uint64_t allowed, uint64_t* served)
    {
        *served = 0;
        const size_t first = static_cast<size_t>(std::min<uint64_t>(allowed, kFirstPiece));
        if (!firstPiece_)
            firstPiece_.reset(new char[kFirstPiece]);  // reused, and never cleared first
        ssize_t got = 0;
        while (first > 0) {
            got = read(fd, firstPiece_.get(), first);
            if (got >= 0 || errno != EINTR)
                break;
        }
        if (got < 0)
            return sendStatus(request, afcStatusFromErrno(errno));
        const size_t at = out_.size();
        if (got > 0)
            memcpy(addReply(request, kOpData, static_cast<size_t>(got)), firstPiece_.get(), static_cast<size_t>(got));
        else
            addReply(request, kOpData, 0);
        // A short read is the file's end; after a full one the rest is what the file holds now.
        uint64_t rest = 0;
        struct stat st {};
        const off_t position = static_cast<size_t>(got) == first && allowed > first ? lseek(fd, 0, SEEK_CUR) : -1;
        if (position >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > position)
            rest = std::min<uint64_t>(allowed - first, static_cast<uint64_t>(st.st_size - position));
        *served = static_cast<uint64_t>(got) + rest;
        putLE64(reinterpret_cast<unsigned char*>(&out_[at + 8]), kHeaderSize + *served);
        if (rest == 0 || holding_)
            return (rest == 0 || appendFile(fd, rest)) && finishReply();
        if (conn_.ssl)
            return flushOut() && sendFileDataTls(fd, rest);
        // MSG_MORE lets the last of out_ leave with the file's first bytes.
        if (!flushOut(MSG_MORE))
            return false;
        std::lock_guard<std::mutex> guard(conn_.writeLock);
        while (rest > 0) {
            const ssize_t sent = sendfile(conn_.fd, fd, nullptr, rest);
            if (sent < 0 && errno == EINTR)
                continue;
            // A file that shrank meanwhile cannot fill the announced reply: the stream ends.
            if (sent <= 0)
                return false;
            rest -= static_cast<uint64_t>(sent);
        }
        return true;
    }

    // Over TLS the file's bytes pass through this process: read in large pieces, each
    // written as it is read.
    bool sendFileDataTls(int fd, uint64_t size)
    {
        constexpr size_t kPiece = 256 * 1024;
        if (!tlsBuffer_)
            tlsBuffer_.reset(new char[kPiece]);
        std::lock_guard<std::mutex> guard(conn_.writeLock);
        while (size > 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size, kPiece));
            size_t done = 0;
            while (done < want) {
                const ssize_t got = read(fd, tlsBuffer_.get() + done, want - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;  // shrank meanwhile: the announced reply cannot be filled
                done += static_cast<size_t>(got);
            }
            if (!tlsWriteAll(conn_.ssl, tlsBuffer_.get(), want))
                return false;
            size -= want;
        }
        return true;
    }

    // `size` more bytes of the file at the end of out_ (replies held back to be reordered).
    bool appendFile(int fd, uint64_t size)
    {
        const size_t start = out_.size();
        out_.resize(start + size);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = read(fd, &out_[start + done], size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;  // shrank meanwhile: the announced reply cannot be filled
            done += static_cast<size_t>(got);
        }
        return true;
    }

    bool sendNumber(const Request& request, uint64_t operation, uint64_t value)
    {
        std::string payload(8, '\0');
        putLE64(reinterpret_cast<unsigned char*>(&payload[0]), value);
        return send(request, operation, payload);
    }

    bool sendStatus(const Request& request, uint64_t status) { return sendNumber(request, kOpStatus, status); }

    bool sendStrings(const Request& request, const std::vector<std::string>& strings)
    {
        std::string payload;
        for (const std::string& s : strings)
            payload.append(s).push_back('\0');
        return send(request, kOpData, payload);
    }

    int fileFor(uint64_t handle) const
    {
        const auto it = files_.find(handle);
        return it == files_.end() ? -1 : it->second;
    }

    // Whether `path` is one of the device paths of a command-line list (both normalised).
    static bool listed(const std::vector<std::string>& paths, const std::string& path)
    {
        if (paths.empty())
            return false;
        std::string wanted;
        if (!normaliseDevicePath(path, &wanted))
            return false;
        for (const std::string& p : paths) {
            std::string listedPath;
            if (normaliseDevicePath(p, &listedPath) && listedPath == wanted)
                return true;
        }
        return false;
    }

    bool refused(const std::string& path) const { return listed(hub_.options().refused, path); }

    // Attributes, unless the path's attribute request is to fail; a --grow file gets
    // longer right after its attributes have been given, as a file still being written.
    bool fileInfo(const Request& request, const std::string& path)
    {
        if (listed(hub_.options().failInfo, path))
            return sendStatus(request, kAfcIoError);
        std::vector<std::string> pairs;
        const uint64_t status = fs_.fileInfo(path, &pairs);
        if (status)
            return sendStatus(request, status);
        const bool sent = sendStrings(request, pairs);
        std::string normalised;
        if (listed(hub_.options().grow, path) && normaliseDevicePath(path, &normalised) && hub_.takeGrowth(normalised))
            growFile(path);
        return sent;
    }

    void growFile(const std::string& path)
    {
        int fd = -1;
        if (fs_.openFile(path, 5, &fd) != kAfcSuccess)  // append
            return;
        std::string more;
        for (int i = 0; more.size() < kGrowth; ++i)
            more += "grown " + std::to_string(i) + "\n";
        more.resize(kGrowth);
        const ssize_t written = write(fd, more.data(), more.size());
        (void)written;
        close(fd);
    }

    bool openFile(const Request& request)
    {
        const uint64_t mode = numberAt(request.head, 0);
        const std::string path = textAt(request.head, 8);
        if (refused(path))
            return sendStatus(request, kAfcPermDenied);
        if (files_.size() >= kMaxOpenFiles)
            return sendStatus(request, kAfcIoError);
        int fd = -1;
        std::string normalised;
        normaliseDevicePath(path, &normalised);
        uint64_t status = fs_.openFile(path, mode, &fd);
        if (status == kAfcNotFound && normalised == kSyncLock && mode == 2)
            status = fs_.openFile(path, 4, &fd);  // made on first use
        if (status)
            return sendStatus(request, status);
        const uint64_t handle = nextHandle_++;
        files_[handle] = fd;
        paths_[handle] = std::to_string(phone_.index) + ":" + rootName_ + normalised;
        return sendNumber(request, kOpFileOpenResult, handle);
    }

    bool readFile(const Request& request)
    {
        const int fd = fileFor(numberAt(request.head, 0));
        if (fd < 0)
            return sendStatus(request, kAfcInvalidArg);
        uint64_t wanted = numberAt(request.head, 8);
        if (wanted > kMaxReadChunk)
            wanted = kMaxReadChunk;
        const uint64_t allowed = hub_.allowRead(phone_.index, wanted);
        if (allowed == 0 && wanted > 0)
            return false;  // the phone is gone: the connection just ends
        uint64_t served = 0;
        const bool sent = sendFileData(request, fd, allowed, &served);
        // Replies held back would be lost with a phone that goes away after this one.
        if (hub_.options().detachAfter != 0 && !flushOut())
            return false;
        hub_.noteRead(phone_.index, served);
        return sent;
    }

    bool writeFile(const Request& request)
    {
        const int fd = fileFor(numberAt(request.head, 0));
        if (fd < 0)
            return sendStatus(request, kAfcInvalidArg);
        size_t done = 0;
        while (done < request.data.size()) {
            const ssize_t n = write(fd, request.data.data() + done, request.data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return sendStatus(request, afcStatusFromErrno(errno));
            done += static_cast<size_t>(n);
        }
        return sendStatus(request, kAfcSuccess);
    }

    bool dispatch(const Request& request)
    {
        const std::string path = textAt(request.head, 0);
        switch (request.operation) {
        case kOpReadDir: {
            std::vector<std::string> names;
            const uint64_t status = fs_.listFolder(path, &names);
            return status ? sendStatus(request, status) : sendStrings(request, names);
        }
        case kOpGetFileInfo:
            return fileInfo(request, path);
        case kOpGetDevInfo: {
            std::vector<std::string> pairs;
            fs_.deviceInfo(&pairs);
            return sendStrings(request, pairs);
        }
        case kOpMakeDir:
            return sendStatus(request, fs_.makeFolder(path));
        case kOpRemovePath:
            return sendStatus(request, fs_.removePath(path));
        case kOpRenamePath:
            return sendStatus(request, fs_.renamePath(path, textAt(request.head, path.size() + 1)));
        case kOpFileOpen:
            return openFile(request);
        case kOpFileRead:
            return readFile(request);
        case kOpFileWrite:
            return writeFile(request);
        case kOpFileSeek: {
            const int fd = fileFor(numberAt(request.head, 0));
            const uint64_t whence = numberAt(request.head, 8);
            const off_t offset = static_cast<off_t>(numberAt(request.head, 16));
            if (fd < 0 || whence > 2)
                return sendStatus(request, kAfcInvalidArg);
            const int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
            return sendStatus(request, lseek(fd, offset, how) < 0 ? afcStatusFromErrno(errno) : kAfcSuccess);
        }
        case kOpFileTell: {
            const int fd = fileFor(numberAt(request.head, 0));
            const off_t at = fd < 0 ? -1 : lseek(fd, 0, SEEK_CUR);
            return at < 0 ? sendStatus(request, kAfcInvalidArg)
                          : sendNumber(request, kOpFileTellResult, static_cast<uint64_t>(at));
        }
        case kOpFileSetSize: {
            const int fd = fileFor(numberAt(request.head, 0));
            if (fd < 0)
                return sendStatus(request, kAfcInvalidArg);
            const off_t size = static_cast<off_t>(numberAt(request.head, 8));
            return sendStatus(request, ftruncate(fd, size) != 0 ? afcStatusFromErrno(errno) : kAfcSuccess);
        }
        case kOpFileClose: {
            const uint64_t handle = numberAt(request.head, 0);
            const int fd = fileFor(handle);
            if (fd < 0)
                return sendStatus(request, kAfcInvalidArg);
            files_.erase(handle);
            hub_.unlockFile(paths_[handle], this);
            paths_.erase(handle);
            return sendStatus(request, close(fd) == 0 ? kAfcSuccess : kAfcIoError);
        }
        case kOpFileLock: {
            const uint64_t handle = numberAt(request.head, 0);
            const uint64_t operation = numberAt(request.head, 8);
            if (fileFor(handle) < 0)
                return sendStatus(request, kAfcInvalidArg);
            if (operation & kLockUnlock) {
                hub_.unlockFile(paths_[handle], this);
                return sendStatus(request, kAfcSuccess);
            }
            if (!(operation & (kLockShared | kLockExclusive)))
                return sendStatus(request, kAfcInvalidArg);
            const bool locked = hub_.lockFile(paths_[handle], this, (operation & kLockExclusive) != 0);
            return sendStatus(request, locked ? kAfcSuccess : kAfcWouldBlock);
        }
        default:
            return sendStatus(request, kAfcNotSupported);
        }
    }

    Hub& hub_;
    Connection& conn_;
    Phone phone_;
    PhoneFs fs_;
    std::string rootName_;  // the served folder: locks are per phone and folder
    std::map<uint64_t, int> files_;
    std::map<uint64_t, std::string> paths_;  // the lock name of each open file
    uint64_t nextHandle_ = 1;
    std::unique_ptr<char[]> firstPiece_;
    std::unique_ptr<char[]> tlsBuffer_;
    std::string out_;       // replies not sent yet (see finishReply)
    bool holding_ = false;  // while set, replies wait in out_ whole (to be reordered)
    char in_[4096];
    size_t inAt_ = 0;
    size_t inEnd_ = 0;
};

}  // namespace

bool startServiceTls(Hub& hub, Connection& conn)
{
    if (!hub.options().serviceTls)
        return true;
    if (!(conn.ssl = hub.identity()->accept(conn.fd)))
        return false;
    // Requests that arrive together are taken in one read (this connection never goes
    // back to plain text, which a read ahead could swallow).
    SSL_set_read_ahead(conn.ssl, 1);
    return true;
}

void serveAfc(Hub& hub, Connection& conn, const Phone& phone, ServiceKind kind)
{
    // Without the jailbreak service a client sees only the media folder, as on a phone.
    // A service started with EnableServiceSSL is spoken over TLS from its first byte.
    if (!startServiceTls(hub, conn))
        return;
    const std::string root = kind == ServiceKind::Afc2 ? phone.root : phone.root + "/private/var/mobile/Media";
    // Every phone has its media folder (the sync lock lives there), also an image laid out without one.
    if (kind != ServiceKind::Afc2)
        ::mkdir(root.c_str(), 0755);
    AfcServer server(hub, conn, phone, root);
    server.run();
}

}  // namespace fakephone
