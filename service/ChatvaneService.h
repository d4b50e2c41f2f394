#pragma once
// The web service behind the viewer's server list: page headers, face images, the update file,
// the banner, the home and help pages. Only these fixed paths are answered; every other request
// gets 404, and no part of a request is ever used as a file name.
#include "UpdateFile.h"

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

namespace service {

struct ServiceConfig {
    std::string bind;        // address to listen on
    int port = 0;            // 0 = any free port
    std::string updateFile;  // empty = the built-in default
};

class ChatvaneService {
public:
    explicit ChatvaneService(ServiceConfig config);
    ~ChatvaneService();
    ChatvaneService(const ChatvaneService&) = delete;
    ChatvaneService& operator=(const ChatvaneService&) = delete;

    // Opens the listening socket. Returns false, with `error` set, when the address cannot be used.
    bool bind(std::string* error);
    int port() const { return port_; }
    // "http://ADDR:PORT/" once bound: what "{@base}" in the update file becomes.
    const std::string& baseUrl() const { return baseUrl_; }
    // The update file as it would be served now (to check the operator's file at start-up).
    UpdateFileSource::Result updateFile() const;

    // Serves until stop() is called from another thread. Call after bind().
    bool run();
    bool isRunning() const;
    // Ends run(); has no effect before run() has started.
    void stop();
    // Called once per answered request with a printable line (method, status, path).
    void setRequestLog(std::function<void(const std::string&)> log);

private:
    void answer(const httplib::Request& request, httplib::Response& response) const;

    ServiceConfig config_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<UpdateFileSource> updateSource_;
    std::string headers_[9];  // page header per style, index 1 .. 8
    int port_ = 0;
    std::string baseUrl_;
};

}  // namespace service
