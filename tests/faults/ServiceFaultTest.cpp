// The web service down, answering 500, answering garbage, going silent or dripping a byte
// a second, for every call the program makes to it: the HTML export's page header (in the
// program and in chatvane-cli), the update check and the banner download. Each call ends
// with no crash and no hang: the export with the program's own header, the update check
// and the banner with a failed state, nothing shown and no file written.
#include "ExportTestData.h"
#include "FaultTally.h"
#include "HtmlExportFixture.h"
#include "ScriptedServer.h"
#include "Watchdog.h"
#include "core/Settings.h"
#include "app/UpdateApplier.h"
#include "export/HtmlExport.h"
#include "online/LoopbackServer.h"
#include "online/UpdateCheck.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Workers.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace htmlexporttest;

namespace {

// The body of the program's own page header (style 1), which no faulty answer can produce.
const QByteArray kOwnHeader = "<body class=\"cv-s1\">";

std::string httpHead(const std::string& status, size_t contentLength)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(contentLength)
           + "\r\n\r\n";
}

// Handles events until `done` holds or `seconds` pass (a bound, not a speed check).
bool waitFor(const std::function<bool()>& done, int seconds)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class ServiceFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::test::clearBoxes();
        QProcess fixtures;
        fixtures.start(testsupport::binDir() + QStringLiteral("/chatvane-fixtures"), {QStringLiteral("demo"), data()});
        ASSERT_TRUE(fixtures.waitForFinished(60000) && fixtures.exitCode() == 0);
        QDir().mkpath(cliOut());
        rows = std::make_unique<exporttest::MessageTable>(tables.path(), 3);
        ASSERT_TRUE(rows->ok()) << rows->error().toStdString();
    }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString cliOut() const { return dir.path() + QStringLiteral("/cli-out/"); }

    exporting::HtmlExportRequest request() const
    {
        exporting::HtmlExportRequest r;
        r.chosenFile = fx.exportFolder() + QStringLiteral("chat.html");
        r.friendQQ = QString::fromLatin1(kFriend);
        r.displayName = QStringLiteral("小明");
        r.stamp = QString::fromLatin1(kStamp);
        r.mediaFolders = fx.folders();
        return r;
    }

    // chatvane-cli export-html with both header entries at `first` and `second`, started.
    void startCli(QProcess& cli, const QString& first, const QString& second) const
    {
        const QString settings = dir.path() + QStringLiteral("/cli.Dat");
        testsupport::writeFile(settings,
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%2\n").arg(first, second).toUtf8());
        cli.start(testsupport::binDir() + QStringLiteral("/chatvane-cli"),
                  {QStringLiteral("export-html"), data(), QStringLiteral("356812047"), QStringLiteral("--friend"),
                   QStringLiteral("294417653"), QStringLiteral("--out"), cliOut() + QStringLiteral("chat.html"),
                   QStringLiteral("--settings"), settings});
    }
    // The cli ended by itself and wrote the page with the program's own header.
    bool cliUsedOwnHeader(QProcess& cli, int seconds) const
    {
        const bool ended = cli.state() == QProcess::NotRunning || cli.waitForFinished(seconds * 1000);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        const bool ok = ended && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0
                        && htmlexporttest::readAll(cliOut() + QStringLiteral("chat.html")).contains(kOwnHeader);
        EXPECT_TRUE(ok) << "ended " << ended << " exit " << cli.exitCode() << ": " << err.toStdString();
        if (!ended)
            cli.kill();
        return ok;
    }
    // The in-process export wrote its one page with the program's own header.
    bool exportedWithOwnHeader(const exporting::HtmlExportResult& result) const
    {
        const bool ok = result.status == exporting::HtmlExportResult::Written && result.files.size() == 1
                        && htmlexporttest::readAll(result.files.value(0)).contains(kOwnHeader);
        QFile::remove(fx.exportFolder() + QStringLiteral("chat.html"));
        return ok;
    }

    // The update check against entries 3, 4 and 5 all at `base`: it fails silently.
    bool updateCheckFailsSilently(const QString& base, int seconds)
    {
        for (int n = 3; n <= 5; ++n)
            core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server%1").arg(n), base);
        online::setUpdateCheckState(QString());
        QObject owner;
        app::UpdateApplier applier({}, &owner);
        applier.startUpdateCheck();
        const bool ended = waitFor([] { return online::updateCheckState() == QLatin1String("UPERROR"); }, seconds);
        const bool ok = ended && platform::test::shownBoxes().empty()
                        && !QFileInfo::exists(platform::GetTempDir() + QStringLiteral("UpDate.ini"));
        EXPECT_TRUE(ok) << "state " << online::updateCheckState().toStdString();
        return ok;
    }

    // The banner download from `address`: it fails and leaves no banner file.
    bool bannerFailsSilently(const QString& address, int seconds)
    {
        const QString file = dir.path() + QStringLiteral("/banner.png");
        online::setBannerState(QString());
        QObject context;
        bool shown = false;
        platform::startWorker(new online::CheckADpic(address, file, &context, [&](const QString&) { shown = true; }));
        const bool ended = waitFor([] { return online::bannerState() == QLatin1String("UPERROR"); }, seconds);
        const bool ok = ended && !shown && !QFileInfo::exists(file);
        EXPECT_TRUE(ok) << "banner state " << online::bannerState().toStdString();
        return ok;
    }

    ExportFixture fx;
    QTemporaryDir dir, tables;
    std::unique_ptr<exporttest::MessageTable> rows;
};

}  // namespace

TEST_F(ServiceFaultTest, DownErrorAndGarbageAnswersEndEveryCallWithAClearFailure)
{
    LoopbackServer failing;
    failing.server.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{@title}[UpdateInfo] internal error", "text/html");
    });
    failing.start();
    static const char kJunk[] = "\x00\xff\xfe garbage \x01\x02\r\n\r\n\x7f{@tit";
    const std::string junk(kJunk, sizeof kJunk - 1);  // the leading NUL byte included
    ScriptedServer notHttp(junk);
    ScriptedServer binaryBody(httpHead("200 OK", 64), std::string(64, '\x9c'));
    ScriptedServer truncated(httpHead("200 OK", 5000), "<html>{@title}[UpdateInfo]");
    ScriptedServer closesAtOnce("");
    ScriptedServer badLength("HTTP/1.1 200 OK\r\nContent-Length: -12\r\n\r\n{@title}[UpdateInfo]");
    ScriptedServer badStatus("HTTP/9.9 abc\r\n\r\n{@title}[UpdateInfo]");
    const std::vector<std::pair<std::string, QString>> faults{
        {"service down", QStringLiteral("http://127.0.0.1:%1/").arg(deadPort())},
        {"answer 500", failing.base()},
        {"answer not HTTP", notHttp.base()},
        {"binary body", binaryBody.base()},
        {"body cut short", truncated.base()},
        {"connection closed at once", closesAtOnce.base()},
        {"negative length", badLength.base()},
        {"bad status line", badStatus.base()},
    };
    Watchdog watchdog(600);
    for (const auto& [what, base] : faults) {
        platform::test::clearBoxes();
        fx.setServers(base, base);
        const auto result = exporting::exportHtml(rows->result(), request());
        const bool exported = exportedWithOwnHeader(result);
        EXPECT_TRUE(exported) << what << ": " << result.message.toStdString();
        faults::record("service", what + " / export header", exported);

        QProcess cli;
        QFile::remove(cliOut() + QStringLiteral("chat.html"));
        startCli(cli, base, base);
        faults::record("service", what + " / chatvane-cli export-html", cliUsedOwnHeader(cli, 60));
        faults::record("service", what + " / update check", updateCheckFailsSilently(base, 60));
        faults::record("service", what + " / banner", bannerFailsSilently(base + QStringLiteral("ad.png"), 60));
    }
}

// An update file of garbage that passes the download rule is applied without a crash:
// numbers out of range, binary bytes, overlong lines.
TEST_F(ServiceFaultTest, GarbageUpdateFileIsAppliedWithoutHarm)
{
    std::string body = "[UpdateInfo]\r\nAppVerCode=99999999999999999999999\r\nadheight=-2147483649\r\nadpic=";
    body += std::string(100000, 'A') + "\r\nonekey=yes\x00\xff\r\n";
    for (int i = 0; i < 2000; ++i)
        body += char(i * 37 % 256);
    ScriptedServer garbage(httpHead("200 OK", body.size()), body);
    for (int n = 3; n <= 5; ++n)
        core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server%1").arg(n), garbage.base());
    online::setUpdateCheckState(QString());
    QObject owner;
    app::UpdateApplier applier({}, &owner);
    Watchdog watchdog(120);
    applier.startUpdateCheck();
    const bool applied = waitFor([] { return online::updateCheckState() == QLatin1String("UPSUC"); }, 60);
    EXPECT_TRUE(applied) << online::updateCheckState().toStdString();
    EXPECT_FALSE(QFileInfo::exists(platform::GetTempDir() + QStringLiteral("UpDate.ini")));
    EXPECT_TRUE(platform::stopWorkers(20000));
    faults::record("service", "garbage update file", applied);
}

// The slow cases, grouped so their waits overlap: a silent server is left after the
// client's 14-second inactivity limit, a byte a second trips it too; a dripping server
// finishes when its answer is short, and is given up after the limit on the whole request
// (the program's own header then) when it would never end.
TEST_F(ServiceFaultTest, SilentAndDrippingServicesEndWithinTheClientsLimits)
{
    const std::string header = "<html><title>{@title}</title><div><table>";
    ScriptedServer silent(httpHead("200 OK", 100000), "{@title}[UpdateInfo]", 0, true);
    ScriptedServer dripShort(httpHead("200 OK", header.size()), header, 4);  // a few seconds in all
    // Two bytes a second keep the inactivity limit from tripping; one a second does not.
    ScriptedServer dripEndless(httpHead("200 OK", 1000000), "{@title}[UpdateInfo]" + std::string(999980, 'x'), 2);
    ScriptedServer dripOne(httpHead("200 OK", 1000000), "[UpdateInfo]" + std::string(999988, 'x'), 1);
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(deadPort());
    Watchdog watchdog(300);

    // In the background meanwhile: the update check against the silent server, the banner
    // download against a byte a second, chatvane-cli against the silent server.
    for (int n = 3; n <= 5; ++n)
        core::settings().writeString(QStringLiteral("Online"), QStringLiteral("Server%1").arg(n),
                                     n == 3 ? silent.base() : dead);
    online::setUpdateCheckState(QString());
    QObject owner;
    app::UpdateApplier applier({}, &owner);
    applier.startUpdateCheck();
    const QString bannerFile = dir.path() + QStringLiteral("/banner.png");
    online::setBannerState(QString());
    bool bannerShown = false;
    platform::startWorker(new online::CheckADpic(dripOne.base() + QStringLiteral("ad.png"), bannerFile, &owner,
                                                 [&](const QString&) { bannerShown = true; }));
    QProcess cli;
    startCli(cli, silent.base(), dead);

    fx.setServers(dripShort.base(), dead);
    const auto slow = exporting::exportHtml(rows->result(), request());
    const bool slowWritten = slow.status == exporting::HtmlExportResult::Written && slow.files.size() == 1;
    EXPECT_TRUE(slowWritten) << slow.message.toStdString();
    faults::record("service", "slow header (4 bytes a second) / export", slowWritten);
    QFile::remove(fx.exportFolder() + QStringLiteral("chat.html"));

    fx.setServers(dripEndless.base(), dead);
    const auto endless = exporting::exportHtml(rows->result(), request());
    const bool endlessGivenUp = exportedWithOwnHeader(endless);
    EXPECT_TRUE(endlessGivenUp) << endless.message.toStdString();
    faults::record("service", "endless drip, two bytes a second / export header", endlessGivenUp);

    faults::record("service", "silent server / chatvane-cli export-html", cliUsedOwnHeader(cli, 60));
    const bool updateFailed = waitFor([] { return online::updateCheckState() == QLatin1String("UPERROR"); }, 60)
                              && platform::test::shownBoxes().empty();
    EXPECT_TRUE(updateFailed) << online::updateCheckState().toStdString();
    faults::record("service", "silent server / update check", updateFailed);
    const bool bannerFailed = waitFor([] { return online::bannerState() == QLatin1String("UPERROR"); }, 90)
                              && !bannerShown && !QFileInfo::exists(bannerFile);
    EXPECT_TRUE(bannerFailed) << online::bannerState().toStdString();
    faults::record("service", "endless drip, a byte a second / banner", bannerFailed);
    EXPECT_TRUE(platform::stopWorkers(20000));
}
