#pragma once
// A chatvane-service running in the test process on 127.0.0.1 and a free port, and a raw
// HTTP request helper for requests no well-behaved client would send.
#include "ChatvaneService.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace servicetest {

class RunningService {
public:
    explicit RunningService(const std::string& updateFile = {});
    ~RunningService();

    int port() const { return service_->port(); }
    const std::string& baseUrl() const { return service_->baseUrl(); }
    httplib::Client client() const;
    // GET `path` (with query) and fail the test on a transport error.
    httplib::Result get(const std::string& path) const;

private:
    std::unique_ptr<service::ChatvaneService> service_;
    std::thread thread_;
};

struct RawReply {
    int status = 0;        // 0 when no status line came back
    std::string response;  // everything the server sent
};

// Sends `request` as it is to 127.0.0.1:`port` and reads until the server closes.
RawReply rawRequest(int port, const std::string& request);

// A plain GET request for `target` (sent byte for byte, no encoding).
std::string plainGet(const std::string& target);

// Counts `needle` in `text`, ignoring ASCII letter case.
int countIgnoringCase(const std::string& text, const std::string& needle);

// True when `html` has an attribute or CSS reference to another host or scheme
// (src/href/action with "scheme:" or "//", url(...) with one, @import).
bool hasOutsideReference(const std::string& html);

}  // namespace servicetest
