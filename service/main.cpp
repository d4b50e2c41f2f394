// chatvane-service [--bind ADDR] [--port PORT] [--update-file FILE] | --help | --version
// Serves until it receives SIGINT or SIGTERM.
#include "ChatvaneService.h"
#include "ServiceOptions.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = service::parseServiceOptions(std::vector<std::string>(argv, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "chatvane-service: %s\n%s", error.c_str(), service::serviceUsage().c_str());
        return 2;
    }
    if (options->showVersion && !options->showHelp) {
        std::fputs("chatvane-service (Chatvane) " CHATVANE_VERSION "\n", stdout);
        return 0;
    }
    if (options->showHelp) {
        std::fputs(service::serviceUsage().c_str(), stdout);
        return 0;
    }

    service::ChatvaneService svc({options->bind, options->port, options->updateFile});
    if (!svc.bind(&error)) {
        std::fprintf(stderr, "chatvane-service: %s\n", error.c_str());
        return 1;
    }
    // A broken update file is an operator's mistake: say so now rather than at the first request.
    const auto update = svc.updateFile();
    if (!update.ok) {
        std::fprintf(stderr, "chatvane-service: update file: %s\n", update.error.c_str());
        return 1;
    }
    if (update.body.find("[UpdateInfo]") == std::string::npos)
        std::fprintf(stderr, "chatvane-service: warning: %s has no [UpdateInfo] section; the viewer will ignore it\n",
                     options->updateFile.c_str());

    std::mutex logLock;
    svc.setRequestLog([&logLock](const std::string& line) {
        std::lock_guard<std::mutex> hold(logLock);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // stop() only takes effect once the server runs, so keep asking until run() has returned.
    std::atomic<bool> finished{false};
    std::thread watcher([&svc, &finished] {
        while (!finished) {
            if (stopRequested)
                svc.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    std::printf("chatvane-service listening on %s\n", svc.baseUrl().c_str());
    std::fflush(stdout);
    const bool served = svc.run();
    finished = true;
    watcher.join();
    if (!served) {
        std::fprintf(stderr, "chatvane-service: the server stopped with an error\n");
        return 1;
    }
    return 0;
}
