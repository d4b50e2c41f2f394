/*
 * Tests the online fetch helpers against a loopback HTTP server in which each route produces one
 * case: a body with a marker, a server error, a redirect loop, a redirect to an update file, a
 * page that is not one, a UTF-16 body with a byte order mark, and an oversized body. FetchText
 * returns the body only when it contains the marker, and otherwise an error text starting with
 * {@Error}. DownloadFile writes the target only for an accepted update body and leaves an existing
 * file alone on every failure. The stall tests use their own servers to tell the inactivity limit
 * apart from the limit on the whole request.
 */
#include "online/Http.h"
#include "LoopbackServer.h"
#include "faults/ScriptedServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace online;

namespace {
// What FetchText returns when a body arrived but lacks the marker; transport failures must give a
// different {@Error} text.
const QString kNotExpected = QStringLiteral("{@Error}Is not expected to return information");

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        srv.server.Get("/header", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><title>{@title}</title>头部</html>", "text/html; charset=utf-8");
        });
        srv.server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("{@title} but failed", "text/plain");
        });
        // Redirects to itself, so a client that follows redirects has to give up after some number
        // of them.
        srv.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        srv.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/update"); });
        srv.server.Get("/update", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[UpdateInfo]\r\nonekey=yes\r\n", "text/plain");
        });
        srv.server.Get("/notupdate", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>maintenance</html>", "text/html");
        });
        srv.server.Get("/utf16", [](const httplib::Request&, httplib::Response& res) {
            const QString text = QStringLiteral("[UpdateInfo]\r\nalertnoticm=通知\r\n");
            // The FF FE byte order mark, followed by the text's raw UTF-16 code units in host byte
            // order, two bytes per character.
            QByteArray body("\xFF\xFE", 2);
            body.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            res.set_content(body.toStdString(), "application/octet-stream");
        });
        srv.server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            // 17 << 20 is 17,825,792 bytes; both FetchText and DownloadFile are expected to fail
            // on this route.
            res.set_content(std::string(17 << 20, 'x'), "text/plain");
        });
        srv.start();
    }
    LoopbackServer srv;
};
}  // namespace

TEST_F(HttpTest, FetchTextAcceptsABodyWithTheMarkerAnywhereAndIsCaseSensitive)
{
    const QString body = FetchText(srv.base() + "header", "{@title}");
    EXPECT_TRUE(body.startsWith("<html>"));
    EXPECT_TRUE(body.contains(QStringLiteral("头部")));
    // The marker match is case-sensitive: the same body searched for {@TITLE} is treated as not
    // expected, not as a transport error.
    EXPECT_EQ(FetchText(srv.base() + "header", "{@TITLE}"), kNotExpected);
}

TEST_F(HttpTest, FetchTextFailuresCarryTheClientsText)
{
    for (const QString& address :
         {srv.base() + "fail", srv.base() + "loop", srv.base() + "huge",
          QStringLiteral("http://127.0.0.1:%1/header").arg(deadPort()), QStringLiteral("file:///etc/passwd")}) {
        const QString text = FetchText(address, "{@title}");
        EXPECT_TRUE(text.startsWith("{@Error}")) << address.toStdString();
        EXPECT_NE(text, kNotExpected) << address.toStdString();
        EXPECT_TRUE(isErrorText(text));
    }
}

TEST_F(HttpTest, DownloadFileKeepsOnlyUpdateFilesAndNeverTouchesAnExistingFileOtherwise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("UpDate.ini");
    ASSERT_TRUE(testsupport::writeFile(path, "old"));

    // After each refused route the file is read back, to show the old content was neither
    // overwritten nor truncated.
    for (const char* route : {"notupdate", "fail", "loop", "huge"}) {
        EXPECT_FALSE(DownloadFile(srv.base() + route, path)) << route;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old")) << route;
    }

    ASSERT_TRUE(DownloadFile(srv.base() + "moved", path));  // redirections are followed
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[UpdateInfo]\r\nonekey=yes\r\n"));
    f.close();

    ASSERT_TRUE(DownloadFile(srv.base() + "utf16", path));  // read by its byte order mark
    // A target folder that does not exist makes the download fail even though the body is a valid
    // update file.
    EXPECT_FALSE(DownloadFile(srv.base() + "update", dir.filePath("no/such/folder/UpDate.ini")));
}

// A full disk: the download fails and an earlier update file stays as it was (it used to be
// replaced by an empty file and the download reported as done).
TEST_F(HttpTest, DownloadOntoAFullDiskFailsAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("UpDate.ini");
    ASSERT_TRUE(testsupport::writeFile(path, "old"));
    bool downloaded = true;
    {
        // Only the download runs under the 4-byte file size limit; the file is read back after the
        // scope ends and the limit is lifted.
        testsupport::FileSizeLimit full(4);
        downloaded = DownloadFile(srv.base() + "update", path);
    }
    EXPECT_FALSE(downloaded);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// A server that trickles two bytes a second never trips the inactivity limit; the limit on
// the whole request ends it (here lowered to 3 seconds).
TEST(HttpStall, AServerThatKeepsTricklingIsAbandonedByTheRequestLimit)
{
    ScriptedServer drip("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", std::string(100000, 'x'), 2);
    QByteArray body;
    QString error;
    // 16 << 20 is the body size cap and 3 the request limit in seconds; 100000 bytes at two a
    // second would take far longer, so only the request limit can end the request.
    EXPECT_FALSE(httpGet(drip.base(), &body, &error, 16 << 20, 3));
    EXPECT_TRUE(error.contains("timed out")) << error.toStdString();
    // A timed-out request leaves no partial body behind.
    EXPECT_TRUE(body.isEmpty());
}

TEST(HttpStall, AServerThatGoesSilentIsAbandonedByTheInactivityLimit)
{
    StallingServer srv("[UpdateInfo]");
    const QString text = FetchText(srv.base() + "stall", "[UpdateInfo]");
    // Ended by the client's inactivity limit while the server still holds the connection.
    EXPECT_TRUE(text.startsWith("{@Error}")) << text.toStdString();
    // The error text has to name the 14-second inactivity limit.
    EXPECT_TRUE(text.contains("14 seconds")) << text.toStdString();
}
