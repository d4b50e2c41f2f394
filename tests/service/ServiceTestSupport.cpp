/*
 * Runs a ChatvaneService inside the test process on a background thread, bound to loopback on a
 * system-chosen port, and offers two ways to talk to it: an httplib client for ordinary requests,
 * and rawRequest, which writes exact bytes over a plain socket and parses only the status code.
 * The constructor binds before it starts the thread and then waits for isRunning; the destructor
 * stops the service before joining so that run returns. The other helpers build plain GET
 * requests, count matches without regard to case and detect references to outside hosts in HTML.
 */
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace servicetest {

RunningService::RunningService(const std::string& updateFile)
    : service_(std::make_unique<service::ChatvaneService>(service::ServiceConfig{"127.0.0.1", 0, updateFile}))
{
    std::string error;
    // A bind failure records the error and aborts the whole test binary, since no test could run
    // without a listening socket.
    if (!service_->bind(&error)) {
        ADD_FAILURE() << error;
        std::abort();
    }
    // run blocks in this thread until stop is called from the destructor.
    thread_ = std::thread([this] { service_->run(); });
    // The loop polls every 5 ms for up to 10 seconds; a service that never reports running only
    // records a failure, and the object is still built, so its destructor still stops and joins.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!service_->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!service_->isRunning())
        ADD_FAILURE() << "chatvane-service did not start";
}

RunningService::~RunningService()
{
    // stop must come before join; otherwise join would wait for run to return, and run returns
    // only after stop.
    service_->stop();
    thread_.join();
}

// A fresh client is made on each call, and its timeouts make a stalled service fail the request
// instead of hanging the test.
httplib::Client RunningService::client() const
{
    httplib::Client client("127.0.0.1", port());
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    return client;
}

httplib::Result RunningService::get(const std::string& path) const
{
    auto result = client().Get(path.c_str());
    // A transport error adds a nonfatal failure but still returns the empty result, so callers
    // assert on it before they dereference it.
    EXPECT_TRUE(result) << "GET " << path << " failed: " << httplib::to_string(result.error());
    return result;
}

namespace {

// True once `response` holds a whole answer with a Content-Length, so the client need not
// wait for the server to close a kept-alive connection.
bool responseComplete(const std::string& response)
{
    const auto headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return false;
    // Only the header block is searched; the leading CRLF keeps the name at the start of a line,
    // and case is ignored as it is for header names.
    static const QRegularExpression length(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = length.match(QString::fromLatin1(response.data(), static_cast<int>(headerEnd)));
    // Example: with the blank line found at offset 100 and Content-Length 20, the reply is
    // complete once 124 bytes have arrived (100, plus 4 for the blank line, plus 20). A reply
    // without Content-Length never counts as complete here.
    return match.hasMatch() && response.size() >= headerEnd + 4 + match.captured(1).toULongLong();
}

}  // namespace

RawReply rawRequest(int port, const std::string& request)
{
    RawReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return reply;
    // The 10-second receive timeout makes recv fail instead of blocking forever when a reply has
    // no Content-Length and the connection stays open.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < request.size()) {
            // MSG_NOSIGNAL turns a send on a connection the server already closed into an error
            // return instead of a SIGPIPE that would end the test; sending stops there, and
            // whatever the server sent is still read.
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[4096];
        // Reading stops at a complete answer, when the server closes (recv returns 0), or on an
        // error or timeout (negative).
        for (ssize_t n; !responseComplete(reply.response) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The status is taken only from a response that begins with an HTTP/1.x status line: in
    // "HTTP/1.1 404 Not Found", offsets 9 to 11 give 404. Otherwise it stays 0.
    if (reply.response.rfind("HTTP/1.", 0) == 0 && reply.response.size() > 12)
        reply.status = std::atoi(reply.response.substr(9, 3).c_str());
    return reply;
}

std::string plainGet(const std::string& target)
{
    // Connection: close makes the server end the connection after its answer.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

int countIgnoringCase(const std::string& text, const std::string& needle)
{
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string haystack = lower(text);
    const std::string want = lower(needle);
    int count = 0;
    // The search resumes after the end of each match, so overlapping matches are not counted
    // twice: "aaaa" holds two of "aa".
    for (auto at = haystack.find(want); at != std::string::npos; at = haystack.find(want, at + want.size()))
        ++count;
    return count;
}

bool hasOutsideReference(const std::string& html)
{
    // The first alternative matches a src, href, action, poster or data attribute whose value,
    // after an optional quote and spaces, starts with a scheme such as "http:" or with "//". The
    // second matches url( with the same kind of value, and the third matches any @import. A
    // relative path such as "face/1.gif" matches none of them.
    static const QRegularExpression outside(
        QStringLiteral(R"((?:\b(?:src|href|action|poster|data)\s*=\s*["']?\s*(?:[a-z][a-z0-9+.-]*:|//))|)"
                       R"((?:url\(\s*["']?\s*(?:[a-z][a-z0-9+.-]*:|//))|@import)"),
        QRegularExpression::CaseInsensitiveOption);
    return outside.match(QString::fromUtf8(html.data(), static_cast<int>(html.size()))).hasMatch();
}

}  // namespace servicetest
