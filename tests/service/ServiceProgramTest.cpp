// The chatvane-service program: its command line, start-up checks and a clean stop.
#include "ServiceTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace servicetest;

namespace {

// The program is looked up in the build's binary folder given by testsupport::binDir.
QString program() { return testsupport::binDir() + QStringLiteral("/chatvane-service"); }

// Waits for the "listening on http://127.0.0.1:PORT/" line and returns PORT, or 0.
int waitForPort(QProcess& process)
{
    // The pattern is matched against all output read so far, so a line split across two reads
    // still matches once its end arrives.
    static const QRegularExpression line(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray seen;
    // Each wait lasts up to 10 seconds; a silent stretch that long, or the process ending, leaves
    // the loop and returns 0.
    while (process.waitForReadyRead(10000)) {
        seen += process.readAllStandardOutput();
        const auto match = line.match(QString::fromUtf8(seen));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    // 0 is never a real listening port, so callers treat it as failure.
    return 0;
}

struct ProgramRun {
    // -1 marks a run that did not end within the limit or ended by a crash rather than a normal
    // exit.
    int exitCode = -1;
    QString output;  // stdout and stderr
};

ProgramRun runToEnd(const QStringList& arguments)
{
    QProcess process;
    // Merging the channels lets one read collect both streams, so the reason checks pass whichever
    // stream the program writes to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program(), arguments);
    ProgramRun run;
    // A program still running after 10 seconds is killed and reaped, and the run reports -1 with
    // the output "did not end", which fails any case that expects a real exit code.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("did not end");
        return run;
    }
    // A crash yields -1 instead of whatever exitCode would report for an abnormal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

}  // namespace

TEST(ServiceProgram, ServesTheGivenUpdateFileAndStopsCleanlyOnTerminate)
{
    // The folder and the update file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString updatePath = dir.filePath(QStringLiteral("update.ini"));
    ASSERT_TRUE(
        testsupport::writeFile(updatePath, QByteArrayLiteral("[UpdateInfo]\nonekey=no\nadurl={@base}qq.html\n")));

    QProcess process;
    // Port 0 lets the program take any free port; the real port is read from its listening line.
    process.start(program(),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--update-file"), updatePath});
    ASSERT_TRUE(process.waitForStarted(5000));
    const int port = waitForPort(process);
    ASSERT_GT(port, 0);

    const RawReply reply = rawRequest(port, plainGet("/qq/update/index.php?20130608"));
    EXPECT_EQ(reply.status, 200);
    // Example: if the program listens on port 8080, the expected text ends with port 8080 followed
    // by /qq.html, which shows that the placeholder became the base URL with the real port.
    const std::string expected =
        "[UpdateInfo]\nonekey=no\nadurl=http://127.0.0.1:" + std::to_string(port) + "/qq.html\n";
    // Only the tail of the response is compared, which skips the status line and headers.
    EXPECT_EQ(reply.response.substr(reply.response.size() - expected.size()), expected);

    // On Unix, terminate sends SIGTERM; the program must then exit normally with code 0 rather
    // than be killed.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(ServiceProgram, RefusesABadCommandLineWithItsReason)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* reason;
    };
    // Command-line errors are expected to exit with 2, and failures after the arguments are
    // accepted (an unreadable update file, a bind address it cannot listen on) with 1. The reason
    // is a substring the output must contain, and "--port=0" checks that the equals form is
    // accepted.
    const Case cases[] = {
        {{QStringLiteral("--port"), QStringLiteral("abc")}, 2, "--port"},
        {{QStringLiteral("--port"), QStringLiteral("70000")}, 2, "--port"},
        {{QStringLiteral("--port")}, 2, "--port needs a value"},
        {{QStringLiteral("--bogus")}, 2, "unknown option"},
        {{QStringLiteral("--port=0"), QStringLiteral("--update-file"), QStringLiteral("/nonexistent/update.ini")},
         1,
         "/nonexistent/update.ini"},
        {{QStringLiteral("--port=0"), QStringLiteral("--bind"), QStringLiteral("203.0.113.7")}, 1, "cannot listen"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runToEnd(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << ": " << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.reason))) << run.output.toStdString();
    }
}

TEST(ServiceProgram, APortInUseIsReported)
{
    // The in-process service already holds this port, so the program asked to use the same port
    // must fail to listen and exit with 1.
    RunningService busy;
    const ProgramRun run = runToEnd({QStringLiteral("--port"), QString::number(busy.port())});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("cannot listen"))) << run.output.toStdString();
}

TEST(ServiceProgram, HelpShowsTheUsage)
{
    // --help and --version must both exit with 0; the version text must begin with the program
    // name followed by the product name in parentheses.
    const ProgramRun run = runToEnd({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("usage: chatvane-service"))) << run.output.toStdString();
    const ProgramRun version = runToEnd({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.startsWith(QStringLiteral("chatvane-service (Chatvane) ")))
        << version.output.toStdString();
}
