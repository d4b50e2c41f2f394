// Every read command of chatvane-cli on a few hundred broken account databases: each run
// must end on its own, with its output or its message (exit 1 and a text on stderr),
// never by a signal and never by running past the hang bound. The broken files are made
// from the fixture at run time with a fixed seed; they are split into chunks so that each
// test stays short.
#include "BrokenDatabases.h"
#include "CliChild.h"
#include "app/ServiceProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace robustness {
namespace {

constexpr int kChunks = 12;
// Under the sanitizers each launch of the program costs many times more, so that build tries
// every third database of each chunk (all families still appear; the fixed order interleaves
// them); the plain build tries them all.
#ifdef CHATVANE_ROBUSTNESS_STRIDE
constexpr size_t kStride = CHATVANE_ROBUSTNESS_STRIDE;
#else
constexpr size_t kStride = 1;
#endif

struct Suite {
    QTemporaryDir dir;
    std::vector<BrokenDatabase> broken;
    std::unique_ptr<ServiceProcess> service;
    QString error;

    QString base() const { return dir.path() + QStringLiteral("/base"); }
    QString settings() const { return dir.path() + QStringLiteral("/VeskWX.Dat"); }
};

Suite* g_suite = nullptr;

class CorruptDatabaseCli : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        g_suite = new Suite;
        Suite& s = *g_suite;
        s.service = std::make_unique<ServiceProcess>();
        if (!writeBaseDataFolder(s.base(), &s.error))
            return;
        QDir().mkpath(s.dir.path() + QStringLiteral("/work"));
        s.broken = brokenDatabases(s.base(), s.dir.path() + QStringLiteral("/work"));
        // The page header comes from the local service; its absence would end every export early.
        testsupport::writeFile(s.settings(),
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%1\nServer3=http://127.0.0.1:9/\n"
                                              "Server4=http://127.0.0.1:9/\nServer5=http://127.0.0.1:9/\n")
                                   .arg(s.service->base())
                                   .toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete g_suite;
        g_suite = nullptr;
    }
};

struct Command {
    const char* name;
    QStringList args;
};

// The read commands with the arguments that reach the broken account's friend and group.
std::vector<Command> readCommands(const BrokenDatabase& b, const QString& data, const QString& out)
{
    const QString qq = QLatin1String(b.account.uin);
    const QString f = QLatin1String(b.account.friendQQ);
    const QString g = QLatin1String(b.account.groupCode);
    return {
        {"accounts", {QStringLiteral("accounts"), data}},
        {"friends", {QStringLiteral("friends"), data, qq}},
        {"groups", {QStringLiteral("groups"), data, qq}},
        {"messages --friend", {QStringLiteral("messages"), data, qq, QStringLiteral("--friend"), f}},
        {"messages --group", {QStringLiteral("messages"), data, qq, QStringLiteral("--group"), g}},
        {"search",
         {QStringLiteral("search"), data, qq, QStringLiteral("--friend"), f, QStringLiteral("--keyword"),
          QStringLiteral("关键")}},
        {"export-html",
         {QStringLiteral("export-html"), data, qq, QStringLiteral("--friend"), f, QStringLiteral("--out"),
          out + QStringLiteral("/chat.html")}},
        {"export-grid .htm",
         {QStringLiteral("export-grid"), data, qq, QStringLiteral("--friend"), f, QStringLiteral("--out"),
          out + QStringLiteral("/grid.htm")}},
        {"export-grid .xls",
         {QStringLiteral("export-grid"), data, qq, QStringLiteral("--friend"), f, QStringLiteral("--out"),
          out + QStringLiteral("/grid.xls")}},
    };
}

TEST_P(CorruptDatabaseCli, EveryReadCommandEndsWithItsOutputOrItsMessage)
{
    Suite& s = *g_suite;
    ASSERT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    ASSERT_NE(s.service->port(), 0) << s.service->startError().toStdString();
    ASSERT_GE(s.broken.size(), 300u);

    const CliChild cli(s.dir.path() + QStringLiteral("/child-%1").arg(GetParam()));
    const QString data = s.dir.path() + QStringLiteral("/data-%1").arg(GetParam());
    const QString out = s.dir.path() + QStringLiteral("/out-%1").arg(GetParam());
    int tried = 0, runs = 0, crashes = 0, hangs = 0, failures = 0;
    for (size_t i = size_t(GetParam()); i < s.broken.size(); i += kChunks * kStride) {
        const BrokenDatabase& b = s.broken[i];
        QString error;
        ASSERT_TRUE(layOut(b, s.base(), data, &error)) << error.toStdString();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ++tried;
        for (const Command& c : readCommands(b, data, out)) {
            const BoundedResult r = cli.run(c.args + QStringList{QStringLiteral("--settings"), s.settings()});
            ++runs;
            crashes += r.ending == Ending::Crashed;
            hangs += r.ending == Ending::Hung;
            const bool clean =
                r.ending == Ending::Finished && (r.exitCode == 0 || (r.exitCode == 1 && !r.err.trimmed().isEmpty()));
            failures += !clean;
            EXPECT_TRUE(clean) << "[" << b.family.toStdString() << "] " << b.name.toStdString() << "\n  " << c.name
                               << ": " << describe(r).toStdString() << "\n  stderr: " << r.err.left(400).toStdString();
        }
    }
    std::printf("[figures] chunk %d of %d: corrupt databases tried %d, cli runs %d, crashes %d, hangs %d, "
                "other unclean endings %d (of %zu databases in all)\n",
                GetParam() + 1, kChunks, tried, runs, crashes, hangs, failures - crashes - hangs, s.broken.size());
}

INSTANTIATE_TEST_SUITE_P(Chunks, CorruptDatabaseCli, ::testing::Range(0, kChunks));

}  // namespace
}  // namespace robustness
