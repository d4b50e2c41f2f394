/*
 * Listens on loopback TCP or a local socket, accepts one client per acceptOne call and serves each
 * on a detached thread through serveUsbmux. open_ holds every live connection under lock_: a
 * connection enters before its thread starts and leaves when serveUsbmux returns, and the last one
 * out wakes stop. stop sets stopping_ so no new client is admitted, shuts down every open socket
 * to unblock its thread, and waits at most five seconds for open_ to empty.
 */
#include "Server.h"

#include "Sessions.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace fakephone {
namespace {
constexpr size_t kMaxConnections = 64;
}

Server::~Server()
{
    stop();
    if (listenFd_ >= 0)
        close(listenFd_);
}

uint16_t Server::listenOn(uint16_t port)
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return 0;
    const int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick one; getsockname below reads the chosen port back.
    addr.sin_port = htons(port);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 32) != 0)
        return 0;
    socklen_t len = sizeof addr;
    if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

bool Server::listenOnPath(const std::string& path)
{
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {  // never remove anything but a socket left behind
            errno = EEXIST;
            return false;
        }
        unlink(path.c_str());
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    addr.sun_family = AF_UNIX;
    // addr was zeroed and the size check above leaves at least one byte spare, so the copied path
    // stays NUL-terminated.
    path.copy(addr.sun_path, path.size());
    return bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listenFd_, 32) == 0;
}

void Server::acceptOne()
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // fails harmlessly on a local socket
    // A client that stops reading must not hold a writer (or a detach push) forever.
    timeval sendTimeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    auto conn = std::make_shared<Connection>(fd);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Checked under the lock, so a client accepted while stop runs is closed instead of being
        // left out of the wait. Past 64 open connections, new clients are closed at once.
        if (stopping_ || open_.size() >= kMaxConnections) {
            close(fd);
            return;
        }
        open_.insert(conn);
    }
    // The thread holds its own shared_ptr copy, which keeps the Connection alive; it is detached,
    // so stop waits on idle_ rather than joining.
    std::thread(&Server::serve, this, conn).detach();
}

void Server::serve(std::shared_ptr<Connection> conn)
{
    serveUsbmux(hub_, conn);
    std::lock_guard<std::mutex> guard(lock_);
    // Closing and erasing under the same lock means stop never calls shutdown on a descriptor that
    // is already closed and may have been reused.
    close(conn->fd);
    open_.erase(conn);
    if (open_.empty())
        idle_.notify_all();
}

void Server::stop()
{
    std::unique_lock<std::mutex> guard(lock_);
    stopping_ = true;
    for (const auto& conn : open_)
        shutdown(conn->fd, SHUT_RDWR);
    // Threads still running after five seconds are left detached; the wait returns either way.
    idle_.wait_for(guard, std::chrono::seconds(5), [this] { return open_.empty(); });
}

}  // namespace fakephone
