// chatvane-cli transfer cut short: fakephone killed, the phone detached, the client killed,
// each at several moments. Every file the transfer completed stays byte for byte the phone's,
// and a transfer that went on to its end says it is incomplete.
#include "FaultTally.h"
#include "FakePhoneTestBase.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <signal.h>

using namespace testsupport;

namespace {

const QString kIncomplete = QStringLiteral("传输结束，但好像传输不完整！！！");

using Tree = QMap<QString, QByteArray>;  // relative path -> bytes

Tree filesBelow(const QString& folder, const QString& prefix = QString())
{
    Tree tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            tree.insert(prefix + QDir(folder).relativeFilePath(f.fileName()), f.readAll());
    }
    return tree;
}

enum class Cut { KillPhone, DetachPhone, KillClient };

class TransferInterruptTest : public FakePhoneTest {
protected:
    void SetUp() override
    {
        FakePhoneTest::SetUp();
        QString error;
        ASSERT_TRUE(fixtures::writePhoneImage(fixtures::demoDataFolder(), phoneDir_, {}, &error))
            << error.toStdString();
        app_ = fixtures::phoneAppFolder(phoneDir_);
        // Enough large files that the cut falls in the middle of the copy.
        for (int i = 0; i < 24; ++i) {
            QByteArray bytes(512 * 1024, '\0');
            for (int b = 0; b < bytes.size(); ++b)
                bytes[b] = char((b * 31 + i * 7) & 0xFF);
            ASSERT_TRUE(
                writeFile(app_ + QStringLiteral("/Documents/big/part%1.bin").arg(i, 2, 10, QLatin1Char('0')), bytes));
        }
        expected_ = filesBelow(app_ + QStringLiteral("/Documents"));
        expected_.insert(filesBelow(app_ + QStringLiteral("/Library/Caches"), QStringLiteral("Library/Caches/")));
        settings_ = tmp_.path() + QStringLiteral("/VeskWX.Dat");
        ASSERT_TRUE(writeFile(settings_, QStringLiteral("[Global]\nRecD = %1/recd/\n").arg(tmp_.path()).toUtf8()));
    }

    QString target(const QString& name) const { return tmp_.path() + QStringLiteral("/recd/QQRecList/") + name; }

    void startTransfer(QProcess& cli, const QString& name, const QStringList& extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();  // holds the usbmux address
        env.insert(QStringLiteral("CommonProgramFiles"), QStringLiteral(CHATVANE_SUPPORT_DIR));
        cli.setProcessEnvironment(env);
        cli.start(binDir() + QStringLiteral("/chatvane-cli"),
                  QStringList{QStringLiteral("transfer"), name, QStringLiteral("--settings"), settings_} + extra);
    }

    // Waits until the transfer has logged `lines` lines; false when it ended first.
    static bool waitForLines(QProcess& cli, int lines, QByteArray* out)
    {
        while (out->count('\n') < lines) {
            if (!cli.waitForReadyRead(60000))
                return false;
            *out += cli.readAllStandardOutput();
        }
        return true;
    }

    // Files in the target that match the phone, files that differ, and files the phone
    // does not have; the lines of copied files must all be among the matching ones.
    struct Check {
        int intact = 0, damaged = 0, stray = 0, loggedMissing = 0;
    };
    Check compare(const QString& folder, const QStringList& logLines) const
    {
        Check c;
        const Tree copied = filesBelow(folder);
        for (auto it = copied.begin(); it != copied.end(); ++it) {
            if (!expected_.contains(it.key()))
                ++c.stray;
            else if (expected_.value(it.key()) == it.value())
                ++c.intact;
            else
                ++c.damaged;
        }
        const QString caches = QStringLiteral("/User/Applications/") + fixtures::PhoneOptions().container
                               + QStringLiteral("/Library/Caches/");
        for (const QString& line : logLines) {
            QString text = line.section(QStringLiteral("   "), 1);
            if (text.startsWith(caches))
                text = QStringLiteral("Library/Caches/") + text.mid(caches.size());
            if (expected_.contains(text) && copied.value(text) != expected_.value(text))
                ++c.loggedMissing;
        }
        return c;
    }

    void cutAt(Cut cut, int afterLines, const std::string& what);

    QString app_;
    QString settings_;
    Tree expected_;
    int cutsMade_ = 0;
};

void TransferInterruptTest::cutAt(Cut cut, int afterLines, const std::string& what)
{
    ASSERT_TRUE(startPhone());
    const QString name = QStringLiteral("cut%1").arg(afterLines);
    QProcess cli;
    startTransfer(cli, name);
    QByteArray out;
    ASSERT_TRUE(waitForLines(cli, afterLines, &out)) << "the transfer ended before the cut: " << out.toStdString();
    switch (cut) {
    case Cut::KillPhone:
        ::kill(static_cast<pid_t>(phone_.processId()), SIGKILL);
        break;
    case Cut::DetachPhone:
        ASSERT_TRUE(phone_.control(QStringLiteral("detach 1")));
        break;
    case Cut::KillClient:
        cli.kill();
        break;
    }
    const bool ended = cli.waitForFinished(60000);
    EXPECT_TRUE(ended) << what << ": the transfer did not end within 60 s";
    if (!ended)
        cli.kill();
    out += cli.readAllStandardOutput();
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    const Check c = compare(target(name), lines);
    if (cut != Cut::KillClient && cli.exitCode() == 0 && c.intact == expected_.size()) {
        // The copy was done before the cut took effect: nothing was cut, nothing to count.
        std::printf("%s: the transfer had ended before the cut\n", what.c_str());
        phone_.stop();
        return;
    }
    ++cutsMade_;
    bool reported = true;
    if (cut != Cut::KillClient) {
        // The client saw the phone go: it ends by itself and says the transfer is incomplete.
        reported = cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 1 && !lines.isEmpty()
                   && lines.last().endsWith(kIncomplete) && err.contains(kIncomplete);
        EXPECT_TRUE(reported) << what << ": exit " << cli.exitCode() << "\n" << out.toStdString() << err.toStdString();
    }
    EXPECT_EQ(c.damaged, 0) << what;
    EXPECT_EQ(c.loggedMissing, 0) << what << ": a file logged as copied is not the phone's";
    // A client killed mid-file may leave that file's temporary copy; nothing else is foreign.
    EXPECT_LE(c.stray, cut == Cut::KillClient ? 1 : 0) << what;
    std::printf("%s: %d files intact, %d damaged, %d foreign, of %lld\n", what.c_str(), c.intact, c.damaged, c.stray,
                static_cast<long long>(expected_.size()));
    faults::record("transfer cut", what, ended && reported && c.damaged == 0 && c.loggedMissing == 0);

    if (cut == Cut::KillClient) {
        // Run again over the same folder: everything arrives intact.
        QProcess again;
        startTransfer(again, name, {QStringLiteral("--overwrite")});
        ASSERT_TRUE(again.waitForFinished(120000));
        EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
        const Check done = compare(target(name), {});
        EXPECT_EQ(done.intact, expected_.size()) << what << " then again";
        EXPECT_EQ(done.damaged, 0);
        std::printf("%s, then again with --overwrite: %d of %lld intact, %d foreign\n", what.c_str(), done.intact,
                    static_cast<long long>(expected_.size()), done.stray);
    }
    phone_.stop();
}

}  // namespace

// Each cut at a few moments: after the first copied file, in the middle, near the end.
TEST_F(TransferInterruptTest, PhoneKilled)
{
    for (int lines : {2, 10, 20})
        cutAt(Cut::KillPhone, lines, "fakephone killed after " + std::to_string(lines) + " log lines");
    EXPECT_GT(cutsMade_, 0);
}

TEST_F(TransferInterruptTest, PhoneDetached)
{
    for (int lines : {2, 10, 20})
        cutAt(Cut::DetachPhone, lines, "phone detached after " + std::to_string(lines) + " log lines");
    EXPECT_GT(cutsMade_, 0);
}

TEST_F(TransferInterruptTest, ClientKilled)
{
    for (int lines : {2, 10, 20})
        cutAt(Cut::KillClient, lines, "chatvane-cli killed after " + std::to_string(lines) + " log lines");
    EXPECT_GT(cutsMade_, 0);
}
