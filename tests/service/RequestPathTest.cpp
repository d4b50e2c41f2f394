// Requests outside the fixed set of paths, path tricks and malformed requests get 4xx and
// never a file.
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace servicetest;

namespace {

// One service is shared by every test in this suite: it is created before the first test and
// deleted after the last. Later tests therefore reach a service that earlier requests have already
// used, and the final check of the malformed-request test depends on that.
class RequestPathTest : public ::testing::Test {
protected:
    // SetUpTestSuite runs once before the suite's first test; the RunningService constructor
    // binds, starts the service thread and waits until it reports running.
    static void SetUpTestSuite() { service_ = new RunningService(); }
    // Deleting the service stops it and joins its thread, so nothing is left listening after the
    // suite.
    static void TearDownTestSuite() { delete service_; }
    static RunningService* service_;
};
// Static storage for the shared service; it stays null until SetUpTestSuite runs.
RunningService* RequestPathTest::service_ = nullptr;

}  // namespace

TEST_F(RequestPathTest, EveryServedPathAnswers)
{
    // Each target is sent byte for byte with its query, so the served set is matched on the exact
    // request target; qq.html answers 200 both with and without a query.
    for (const char* target : {"/ExportHtml/header_qq.php?vcode=20130608&style=1", "/ExportHtml/face/1.gif",
                               "/ExportHtml/face/105.gif", "/qq/update/index.php?20130608",
                               "/qq/update/chatvane_banner.png", "/qq.html", "/qq.html?Menu20130608", "/qq-FaQ.html"}) {
        // Streaming the target into the expectation names the failing path, since all cases run in
        // one loop.
        EXPECT_EQ(rawRequest(service_->port(), plainGet(target)).status, 200) << target;
    }
}

TEST_F(RequestPathTest, UnknownPathsAndPathTricksAreNotFound)
{
    // Cases cover wrong letter case, a trailing slash or suffix, dot segments, doubled slashes,
    // percent-encoded dots and slashes, an encoded NUL, folders without a file, and names that
    // exist only under another prefix. Each must be 404 rather than being normalised onto a served
    // file.
    for (const char* target : {"/",
                               "/index.html",
                               "/qq.HTML",
                               "/QQ.html",
                               "/qq.html/",
                               "/qq.html.bak",
                               "/qqxhtml",
                               "/qq-faq.html",
                               "/../qq.html",
                               "/./qq.html",
                               "//qq.html",
                               "/ExportHtml/../qq.html",
                               "/ExportHtml/face/../face/1.gif",
                               "/ExportHtml/face/./1.gif",
                               "/ExportHtml/face//1.gif",
                               "/ExportHtml/face/../../../../etc/passwd",
                               "/ExportHtml/face/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                               "/ExportHtml/face/..%2f..%2f..%2fetc%2fpasswd",
                               "/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
                               "/ExportHtml/face/1.gif%00",
                               "/ExportHtml/face/1.gif%00.txt",
                               "/ExportHtml/face/%31.gif/..",
                               "/etc/passwd",
                               "//etc/passwd",
                               "/ExportHtml/header_qq.php/../../etc/passwd",
                               "/ExportHtml/header_qq.php%3Fstyle=1",
                               "/ExportHtml/header_qq.php/",
                               "/qq/update/",
                               "/qq/update/index.php/x",
                               "/qq/update/UpDate.ini",
                               "/UpDate.ini",
                               "/assets/qq.html",
                               "/service/assets/qq.html",
                               "/header/page.js",
                               "/face/1.gif",
                               "/chatvane_banner.png",
                               "/ExportHtml/face/",
                               "/ExportHtml/face"}) {
        // rawRequest sends the bytes unchanged, so dot segments and percent escapes reach the
        // server as written instead of being rewritten by a client library.
        const RawReply reply = rawRequest(service_->port(), plainGet(target));
        EXPECT_EQ(reply.status, 404) << target;
        // Beyond the status, the body must hold neither text of a system account file nor the
        // update file's section header, so a 404 that still carried a file's bytes would fail.
        EXPECT_EQ(reply.response.find("root:"), std::string::npos) << target;
        EXPECT_EQ(reply.response.find("[UpdateInfo]"), std::string::npos) << target;
    }
}

TEST_F(RequestPathTest, MalformedRequestsAndOtherMethodsAreRefused)
{
    // Each request fails in a different way: no spaces at all, no target, no version, an extra
    // token after the version, an absolute-form target, a 20000-byte target, and methods other
    // than GET, some of them with a body.
    for (const std::string& request : {
             std::string("GARBAGE\r\n\r\n"),
             std::string("GET\r\n\r\n"),
             std::string("GET /qq.html\r\n\r\n"),
             std::string("GET /qq.html HTTP/1.1 extra\r\nHost: x\r\n\r\n"),
             std::string("GET http://example.com/qq.html HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n"),
             std::string("GET " + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
             std::string("POST /qq.html HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"),
             std::string(
                 "PUT /ExportHtml/face/1.gif HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"),
             std::string("DELETE /qq.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
         }) {
        // Status 0 means no status line arrived, which is what a connection closed without an
        // answer produces.
        const RawReply reply = rawRequest(service_->port(), request);
        // Either a 4xx answer or the connection closed without one; never content.
        if (reply.status != 0) {
            // Messages show only the first 60 bytes so the long request does not flood the log.
            EXPECT_GE(reply.status, 400) << request.substr(0, 60);
            EXPECT_LT(reply.status, 500) << request.substr(0, 60);
        }
        // Whatever the status, no HTML document may appear in what came back.
        EXPECT_EQ(reply.response.find("<!DOCTYPE html>"), std::string::npos) << request.substr(0, 60);
    }
    // And the service still answers afterwards.
    EXPECT_EQ(rawRequest(service_->port(), plainGet("/qq.html")).status, 200);
}
