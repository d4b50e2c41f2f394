// The main window's read on the broken account databases: robustness_window_read reads
// them one after another in one window (press "读取该用户记录", open a friend's and a
// group's conversation) and reports each read. A read that kills the program counts as a
// crash, one that reports nothing within the hang bound as a hang; the probe is then
// started again after it, so one fault does not hide the rest.
#include "BoundedRun.h"
#include "BrokenDatabases.h"
#include "CliChild.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace robustness {
namespace {

constexpr int kChunks = 4;

struct ProbeFigures {
    int reads = 0;    // reads that ended and reported
    int withBox = 0;  // of those, reads that showed a message box
    int crashes = 0;
    int hangs = 0;
    QStringList faults;            // the databases that crashed or hung the window
    std::map<QString, int> boxes;  // "caption|first words" of each box shown, and how often
};

// Runs the probe over `pairs` (folder, account, folder, account, ...) starting again after
// any read that crashes or hangs it.
ProbeFigures probe(const QString& settings, const QStringList& pairs, const QStringList& names,
                   const QProcessEnvironment& env)
{
    ProbeFigures figures;
    const int total = int(pairs.size() / 2);
    int next = 0;
    while (next < total) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ROBUSTNESS_WINDOW_PROBE), QStringList{settings} + pairs.mid(next * 2));
        int done = next;
        bool hung = false;
        auto drain = [&] {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine());
                if (!line.startsWith(QStringLiteral("read ")))
                    continue;
                ++figures.reads;
                const QString shown = line.section(QLatin1Char('\t'), 5).trimmed();
                figures.withBox += !shown.isEmpty();
                if (!shown.isEmpty())
                    for (const QString& box : shown.split(QStringLiteral(" / ")))
                        ++figures.boxes[box.left(box.indexOf(QLatin1Char('|')) + 13)];
                ++done;
            }
        };
        while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
            drain();
            if (p.state() == QProcess::NotRunning)
                break;
            if (!p.waitForReadyRead(kHangBoundMs) && p.state() != QProcess::NotRunning && !p.canReadLine()) {
                hung = true;
                p.kill();
                p.waitForFinished(5000);
                break;
            }
        }
        p.waitForFinished(kHangBoundMs);
        drain();
        if (done >= total)
            break;
        // The read after the last one reported did not end well.
        if (hung)
            ++figures.hangs;
        else
            ++figures.crashes;
        figures.faults << (hung ? QStringLiteral("hang: ") : QStringLiteral("crash: ")) + names[done]
                              + QLatin1Char('\n') + QString::fromUtf8(p.readAllStandardError()).right(600);
        next = done + 1;
    }
    return figures;
}

class CorruptDatabaseWindow : public ::testing::TestWithParam<int> {};

TEST_P(CorruptDatabaseWindow, ReadAndBothConversationsEndWithABoxOrAView)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/base");
    QString error;
    ASSERT_TRUE(writeBaseDataFolder(base, &error)) << error.toStdString();
    QDir().mkpath(dir.path() + QStringLiteral("/work"));
    const std::vector<BrokenDatabase> broken = brokenDatabases(base, dir.path() + QStringLiteral("/work"));
    ASSERT_GE(broken.size(), 300u);

    const QString settings = dir.path() + QStringLiteral("/VeskWX.Dat");
    ASSERT_TRUE(testsupport::writeFile(
        settings, "[Global_QQ]\nShowHelp=1\n[Global]\nRecD=" + dir.path().toUtf8()
                      + "/docs/\n[Online]\nServer1=http://127.0.0.1:9/\nServer2=http://127.0.0.1:9/\n"
                        "Server3=http://127.0.0.1:9/\nServer4=http://127.0.0.1:9/\nServer5=http://127.0.0.1:9/\n"));
    QStringList pairs, names;
    for (size_t i = size_t(GetParam()); i < broken.size(); i += kChunks) {
        const QString folder = dir.path() + QStringLiteral("/data/%1").arg(i);
        ASSERT_TRUE(layOut(broken[i], base, folder, &error)) << error.toStdString();
        pairs << folder << QLatin1String(broken[i].account.uin);
        names << QStringLiteral("[") + broken[i].family + QStringLiteral("] ") + broken[i].name;
    }
    const ProbeFigures f = probe(settings, pairs, names, childEnvironment(dir.path() + QStringLiteral("/child")));
    std::printf("[figures] window chunk %d of %d: corrupt databases read %d, reads ended %d (%d with a message box), "
                "crashes %d, hangs %d\n",
                GetParam() + 1, kChunks, int(names.size()), f.reads, f.withBox, f.crashes, f.hangs);
    for (const auto& [box, count] : f.boxes)
        std::printf("  %4d x %s\n", count, qPrintable(box));
    EXPECT_EQ(f.reads, names.size());
    EXPECT_EQ(f.crashes, 0);
    EXPECT_EQ(f.hangs, 0);
    EXPECT_TRUE(f.faults.isEmpty()) << f.faults.join(QStringLiteral("\n\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Chunks, CorruptDatabaseWindow, ::testing::Range(0, kChunks));

}  // namespace
}  // namespace robustness
