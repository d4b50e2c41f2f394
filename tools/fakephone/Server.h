#pragma once
// Accepts clients on 127.0.0.1 (or a local socket) and serves each on a thread of its own, up to a fixed
// number at once. Stops cleanly: open connections are cut and their threads awaited.
#include "Hub.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace fakephone {

class Server {
public:
    explicit Server(Hub& hub) : hub_(hub) {}
    ~Server();

    // Binds 127.0.0.1:port (0 picks one); returns the bound port, or 0 on failure.
    uint16_t listenOn(uint16_t port);
    // Binds a local socket at `path`, replacing a stale socket there; false on failure.
    bool listenOnPath(const std::string& path);
    int listenFd() const { return listenFd_; }

    // Accepts one pending client and starts its thread.
    void acceptOne();

    // Cuts every open connection and waits (bounded) for the threads to finish.
    void stop();

private:
    void serve(std::shared_ptr<Connection> conn);

    Hub& hub_;
    int listenFd_ = -1;
    std::mutex lock_;
    std::condition_variable idle_;
    std::set<std::shared_ptr<Connection>> open_;
    bool stopping_ = false;
};

}  // namespace fakephone
