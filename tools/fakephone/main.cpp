// fakephone: a phone on loopback for tests and the demo. It speaks the usbmux protocol
// that libusbmuxd speaks to usbmuxd, a plaintext lockdownd, and the AFC file service
// over a folder on disk. Clients reach it with USBMUXD_SOCKET_ADDRESS=127.0.0.1:PORT.
#include "Hub.h"
#include "Options.h"
#include "Server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

using namespace fakephone;

namespace {

// Self-pipe: the signal handler writes a byte to [1], and the main loop polls [0] and leaves when
// it becomes readable.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write is async-signal-safe, and one byte is enough to wake the poll, so the result is
    // ignored.
    const ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

// One control line from standard input; answers "ok" or "error" on standard output.
bool handleControl(Hub& hub, const std::string& line)
{
    // "detach 2" gives verb "detach" and index 2. A missing index leaves 0. An unknown verb
    // answers "error". "quit" ends the loop without printing anything.
    std::istringstream in(line);
    std::string verb;
    int index = 0;
    in >> verb >> index;
    bool ok = false;
    if (verb == "quit")
        return false;
    if (verb == "detach")
        ok = hub.detach(index);
    else if (verb == "attach")
        ok = hub.attach(index);
    printf("%s\n", ok ? "ok" : "error");
    fflush(stdout);
    return true;
}

// The links an iOS 8+ phone has at its root: /var -> /private/var, /User -> /private/var/mobile.
// Made when missing; false when the image has no data containers.
bool placeSystemLinks(const std::string& root)
{
    struct stat st {};
    // Links are placed only when the image has the Containers/Data/Application directory.
    if (stat((root + "/private/var/mobile/Containers/Data/Application").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const std::pair<const char*, const char*> links[] = {{"/var", "private/var"}, {"/User", "private/var/mobile"}};
    for (const auto& link : links) {
        const std::string at = root + link.first;
        // lstat leaves any existing entry alone, even a dangling link. The targets are relative,
        // so root/var resolves to root/private/var.
        if (lstat(at.c_str(), &st) != 0 && symlink(link.second, at.c_str()) != 0)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    // Help is given only when it is the sole argument.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        fputs(usageText(), stdout);
        return 0;
    }
    if (!parseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "%s\n%s", error.c_str(), usageText());
        return 2;
    }
    for (const std::string& dir : options.phoneDirs) {
        if (access(dir.c_str(), R_OK | X_OK) != 0) {
            fprintf(stderr, "fakephone: cannot use phone folder %s\n", dir.c_str());
            return 2;
        }
    }
    if (options.containers) {
        for (const std::string& dir : options.phoneDirs)
            if (!placeSystemLinks(dir)) {
                fprintf(stderr, "fakephone: %s has no iOS 8+ layout (private/var/mobile/Containers/Data/Application)\n",
                        dir.c_str());
                return 2;
            }
    }
    // With SIGPIPE ignored, writing to a client that has gone returns an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    // sa_flags is zero, so a signal during poll gives EINTR. The loop then retries, and the next
    // poll sees the byte in the pipe and breaks out.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    Hub hub(options);
    if (!hub.prepare(&error)) {
        fprintf(stderr, "fakephone: %s\n", error.c_str());
        return 1;
    }
    Server server(hub);
    if (!options.socketPath.empty()) {
        if (!server.listenOnPath(options.socketPath)) {
            fprintf(stderr, "fakephone: cannot listen on %s: %s\n", options.socketPath.c_str(), strerror(errno));
            return 1;
        }
        // The socket path or the bound port goes to stdout and is flushed, so a parent process can
        // read where to connect. A port of 0 from listenOn means failure.
        printf("%s\n", options.socketPath.c_str());
    } else {
        const uint16_t port = server.listenOn(options.port);
        if (port == 0) {
            fprintf(stderr, "fakephone: cannot listen on 127.0.0.1:%u: %s\n", options.port, strerror(errno));
            return 1;
        }
        printf("%u\n", port);
    }
    fflush(stdout);

    bool readStdin = true;
    std::string pending;
    for (;;) {
        // The set is rebuilt each round. Passing a count of 2 drops stdin once its input has
        // ended.
        pollfd fds[3] = {{server.listenFd(), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int n = poll(fds, readStdin ? 3 : 2, hub.millisecondsToTrust());
        // Called on every wake-up, timeout included, because the poll timeout comes from the hub.
        hub.announceTrust();
        if (n < 0 && errno == EINTR)
            continue;
        // A poll failure or a signal byte ends the loop before any pending accept is handled.
        if (n < 0 || (fds[1].revents & POLLIN))
            break;
        if (fds[0].revents & POLLIN)
            server.acceptOne();
        // POLLHUP is included so that end of input is seen even when no data comes with it.
        if (readStdin && (fds[2].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                readStdin = false;  // no controller: keep serving
                continue;
            }
            pending.append(buffer, static_cast<size_t>(got));
            size_t eol;
            bool quit = false;
            // pending keeps incomplete lines: "attach 1\ndet" handles "attach 1" and keeps "det"
            // for the next read. After quit, the remaining text is discarded.
            while (!quit && (eol = pending.find('\n')) != std::string::npos) {
                quit = !handleControl(hub, pending.substr(0, eol));
                pending.erase(0, eol + 1);
            }
            if (quit)
                break;
        }
    }
    // The socket file is removed so that a later run can bind the same path.
    server.stop();
    if (!options.socketPath.empty())
        unlink(options.socketPath.c_str());
    return 0;
}
