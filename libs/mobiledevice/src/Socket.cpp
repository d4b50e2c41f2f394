/*
 * Works on a usbmux connection's raw socket. blockingSocket makes it blocking with 30-second
 * timeouts. receiveSoon polls briefly before blocking in recv. sendAll writes two buffers with
 * sendmsg until every byte has gone.
 */
#include "Socket.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>

namespace mobiledevice {
namespace {

constexpr int kIoTimeoutSeconds = 30;
constexpr int kSpinMicroseconds = 50;

}  // namespace

int blockingSocket(idevice_connection_t connection)
{
    int fd = -1;
    // A null connection or an fd that cannot be had returns -1 before anything is changed.
    if (!connection || idevice_connection_get_fd(connection, &fd) != IDEVICE_E_SUCCESS || fd < 0)
        return -1;
    const int flags = fcntl(fd, F_GETFL);
    timeval timeout{kIoTimeoutSeconds, 0};
    // Only O_NONBLOCK is cleared, and other flags are kept. The timeouts make a stalled recv or
    // send fail after 30 seconds instead of waiting forever.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0
        || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
        return -1;
    return fd;
}

ssize_t receiveSoon(int fd, char* target, size_t room)
{
    // On a single processor the answer cannot come while this thread polls.
    static const bool worthPolling = [] {
        cpu_set_t cpus;
        return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    }();
    if (!worthPolling)
        return recv(fd, target, room, 0);
    ssize_t got = recv(fd, target, room, MSG_DONTWAIT);
    // Data, end of stream (0) or a real error returns at once; only "nothing yet" goes on to the
    // spin.
    if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        return got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    do {
        got = recv(fd, target, room, MSG_DONTWAIT);
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return got;
    } while (std::chrono::steady_clock::now() < until);
    // After the 50-microsecond spin the read blocks, bounded by the receive timeout when
    // blockingSocket set one.
    return recv(fd, target, room, 0);
}

bool sendAll(int fd, const char* a, size_t aSize, const char* b, size_t bSize)
{
    iovec parts[2] = {{const_cast<char*>(a), aSize}, {const_cast<char*>(b), bSize}};
    iovec* next = parts;
    // An empty `b` is left out, so only one iovec is sent.
    int count = bSize > 0 ? 2 : 1;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE rather than SIGPIPE.
        ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A send of zero bytes counts as failure, so the loop cannot spin forever.
        if (sent <= 0)
            return false;
        // Example: a is 10 bytes, b is 20, and 15 are sent. `a` is used up and 5 remain in `sent`,
        // so `b` is advanced by 5 and has 15 bytes left.
        while (count > 0 && static_cast<size_t>(sent) >= next->iov_len) {
            sent -= static_cast<ssize_t>(next->iov_len);
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= static_cast<size_t>(sent);
        }
    }
    return true;
}

}  // namespace mobiledevice
