// The settings file survives kill -9 at any moment of a write: a child writes keys in a
// loop and is killed at random moments; after each kill the file parses and every key holds
// the value before or after the write that was under way, never a torn file.
#include "FaultTally.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <signal.h>

namespace {

constexpr int kKills = 120;
const QString kChinesePath = QStringLiteral("/home/用户/聊天 记录");

// Every line of the file is a section, a key=value pair or blank: nothing half written.
bool wellFormed(const QByteArray& text)
{
    static const QRegularExpression line(QStringLiteral("^(\\[[^\\]]+\\]|[^=\\[]+=.*|)$"));
    if (!text.isEmpty() && !text.endsWith('\n'))
        return false;
    for (const QString& l : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (!line.match(l.trimmed()).hasMatch())
            return false;
    return true;
}

}  // namespace

TEST(SettingsKillTest, KilledMidWriteLeavesTheOldOrTheNewValueOfEveryKey)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("VeskWX.Dat"));
    {
        core::Settings seed(file);
        ASSERT_TRUE(seed.writeString(QStringLiteral("Dirver_QQ"), QStringLiteral("Path"), kChinesePath));
        for (int k = 1; k <= 8; ++k)
            ASSERT_TRUE(seed.writeString(QStringLiteral("Kill"), QStringLiteral("K%1").arg(k), QStringLiteral("0")));
    }
    const unsigned seed = std::random_device{}();
    std::printf("random kill moments, seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 40000);

    int lastRound = 0, midRound = 0, survived = 0;
    std::vector<int> previous(8, 0);
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(SETTINGS_WRITER), {file});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
        // While no round has been written, every fourth writer finishes one before its kill
        // moment: on a slow disk a write may take longer than the longest random moment.
        if (previous.front() == 0 && kill % 4 == 3) {
            QByteArray said = writer.readAllStandardOutput();
            while (!said.contains("round") && writer.waitForReadyRead(30000))
                said += writer.readAllStandardOutput();
            ASSERT_TRUE(said.contains("round")) << writer.readAllStandardError().toStdString();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(30000));

        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the settings file is gone after kill " << kill;
        const QByteArray text = f.readAll();
        const bool formed = wellFormed(text);
        core::Settings after(file);
        const bool pathKept =
            after.readString(QStringLiteral("Dirver_QQ"), QStringLiteral("Path"), QString()) == kChinesePath;
        // The child writes K1 … K8 of round after round, starting one above the K1 it found:
        // the file must hold the state after one whole write, nothing in between.
        std::vector<int> values;
        for (int k = 1; k <= 8; ++k)
            values.push_back(after.readInteger(QStringLiteral("Kill"), QStringLiteral("K%1").arg(k), -1));
        bool consistent = true;
        const int round = values.front();
        if (round == previous.front()) {
            consistent = values == previous;
        } else {
            size_t k = 0;
            while (k < values.size() && values[k] == round)
                ++k;
            for (; k < values.size(); ++k)
                consistent = consistent && values[k] == (round - 1 > previous.front() ? round - 1 : previous[k]);
            consistent = consistent && round > previous.front();
        }
        if (values.front() != values.back())
            ++midRound;
        previous = values;
        lastRound = round;
        const bool ok = formed && pathKept && consistent;
        EXPECT_TRUE(ok) << "kill " << kill << ": " << text.toStdString();
        if (ok)
            ++survived;
        faults::record("settings kill -9", "kill " + std::to_string(kill) + " at round " + std::to_string(lastRound),
                       ok);
    }
    // Left-over temporary files of writes cut short, beside the settings file.
    const QStringList others = QDir(dir.path())
                                   .entryList(QDir::Files | QDir::Hidden)
                                   .filter(QRegularExpression(QStringLiteral("^(?!VeskWX\\.Dat$)")));
    std::printf(
        "%d kills, %d survived, %d in the middle of a round of writes, last round %d, %lld temporary files left\n",
        kKills, survived, midRound, lastRound, static_cast<long long>(others.size()));
    EXPECT_GT(lastRound, 0) << "the writer got to write";
}
