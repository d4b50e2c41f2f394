/*
 * Runs the update and banner workers on their own threads against loopback servers, and pumps the
 * Qt event loop until each one finishes. CheckUpDate tries its list of addresses in order and
 * hands the first delivered update file to a callback on the GUI thread. When no address delivers,
 * updateCheckState reports UPERROR, and CheckADpic reports the same through bannerState when its
 * body is refused. The last test uses platform::stopWorkers to stop a worker that is blocked on a
 * silent server.
 */
#include "online/UpdateCheck.h"
#include "LoopbackServer.h"
#include "platform/Workers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace online;

namespace {
// Runs the event loop until `done` or 30 s pass (a bound, not a speed check).
template <typename F> bool waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    // Events are processed in 20 ms slices, so signals queued from the worker thread, such as
    // finished, reach the test's context object.
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
}  // namespace

TEST(CheckUpDate, WalksTheEntriesAndAppliesTheFirstDeliveredFileOnTheGuiThread)
{
    LoopbackServer srv;
    std::string seenQuery;
    srv.server.Get("/qq/update/index.php", [&](const httplib::Request& req, httplib::Response& res) {
        seenQuery = req.target;
        res.set_content("[UpdateInfo]\nonekey=yes\n", "text/plain");
    });
    srv.start();
    QTemporaryDir tmp;
    // A refused address placed before the working one shows that a failed entry is passed over and
    // the next one is tried.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(deadPort());

    QObject context;
    QString appliedPath, appliedContent;
    bool onGui = false;
    auto* worker = new CheckUpDate({dead, srv.base(), dead}, tmp.path() + "/", &context, [&](const QString& path) {
        // Recorded inside the callback, because the callback must run on the application's thread
        // and not on the worker's.
        onGui = QThread::currentThread() == qApp->thread();
        appliedPath = path;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            appliedContent = QString::fromUtf8(f.readAll());
    });
    bool finished = false;
    QObject::connect(worker, &QThread::finished, &context, [&] { finished = true; });
    platform::startWorker(worker);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(onGui);
    EXPECT_EQ(appliedPath, tmp.path() + "/UpDate.ini");
    EXPECT_TRUE(appliedContent.contains("onekey=yes"));
    // The request target carries a fixed query string appended to the entry's path.
    EXPECT_EQ(seenQuery, "/qq/update/index.php?20130608");
}

TEST(CheckUpDate, NoServerDeliversItMeansUpError)
{
    QTemporaryDir tmp;
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(deadPort());
    QObject context;
    bool applied = false, finished = false;
    auto* worker =
        new CheckUpDate({dead, dead, dead}, tmp.path() + "/", &context, [&](const QString&) { applied = true; });
    QObject::connect(worker, &QThread::finished, &context, [&] { finished = true; });
    platform::startWorker(worker);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(applied);
    EXPECT_EQ(updateCheckState(), "UPERROR");
}

TEST(CheckADpic, KeepsOnlyABodyThatPassesTheDownloadRuleElseUpError)
{
    LoopbackServer srv;
    srv.server.Get("/banner.png", [](const httplib::Request&, httplib::Response& res) {
        // A PNG body that is not an update file, so the download rule refuses it and no banner
        // file may be left behind.
        res.set_content("\x89PNG not an update file", "image/png");
    });
    srv.start();
    QTemporaryDir tmp;
    QObject context;
    bool shown = false, finished = false;
    auto* worker = new CheckADpic(srv.base() + "banner.png", tmp.path() + "/banner.png", &context,
                                  [&](const QString&) { shown = true; });
    QObject::connect(worker, &QThread::finished, &context, [&] { finished = true; });
    platform::startWorker(worker);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(bannerState(), "UPERROR");
    EXPECT_FALSE(QFile::exists(tmp.path() + "/banner.png"));
}

TEST(Workers, StoppingEndsAWorkerWaitingOnASilentServerAndAppliesNothing)
{
    StallingServer srv("[UpdateInfo]");
    QTemporaryDir tmp;
    QObject context;
    bool applied = false;
    auto* worker = new CheckUpDate({srv.base()}, tmp.path() + "/", &context, [&](const QString&) { applied = true; });
    platform::startWorker(worker);
    // Waits until the worker has set its state to the target file path, so the stop request below
    // arrives while the worker is waiting on the stalled server.
    ASSERT_TRUE(waitFor([&] { return updateCheckState() == tmp.path() + "/UpDate.ini"; }));
    // Well inside the client's 14-second inactivity limit, so only the stop request ends it.
    EXPECT_TRUE(platform::stopWorkers(5000));
    EXPECT_FALSE(applied);
}
