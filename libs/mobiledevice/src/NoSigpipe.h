#pragma once
// Writes to a phone that has gone away must not end the process. libimobiledevice's TLS
// writes (OpenSSL on the socket) and its TLS shutdown raise SIGPIPE then; for as long as
// this guard lives, SIGPIPE is blocked on the calling thread, and one raised meanwhile is
// taken before the thread's mask is restored. The process's own handling is untouched.
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace mobiledevice {

class NoSigpipe {
public:
    NoSigpipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        alreadyPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~NoSigpipe()
    {
        if (!blocked_)
            return;
        sigset_t pending;
        sigemptyset(&pending);
        if (!alreadyPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool alreadyPending_ = false;
    bool blocked_ = false;
};

}  // namespace mobiledevice
