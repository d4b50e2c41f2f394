// Every chatvane-cli command that reads a data folder leaves it byte for byte as it was,
// apart from the two files of the contact list cache it may write into an account folder.
#include "FaultTally.h"
#include "app/ServiceProcess.h"
#include "cli/CliRun.h"
#include "fixtures/DemoData.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The files a read may write into an account folder: the contact list cache and the
// friend list in XML form.
QStringList cacheFiles(const QString& account)
{
    // Paths start at "contents/" so they can go straight into the ignore list for treeDigest. For
    // an account A the list is contents/A/VeskQQList.xml, then contents/A/QQFriendList.xms, and
    // the test later checks that the first of these exists.
    const QString folder = QStringLiteral("contents/") + account + QLatin1Char('/');
    return {folder + QStringLiteral("VeskQQList.xml"), folder + QStringLiteral("QQFriendList.xms")};
}

class NothingLostCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a running service the settings below would name no usable server, so setup stops
        // here and prints the service's start error.
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        QProcess fixtures;
        // Fills data() with the demo data. The run must finish within 60 seconds and exit with 0,
        // or setup fails.
        fixtures.start(testsupport::binDir() + QStringLiteral("/chatvane-fixtures"), {QStringLiteral("demo"), data()});
        ASSERT_TRUE(fixtures.waitForFinished(60000) && fixtures.exitCode() == 0);
        // Both [Online] servers get the same %1, the service's base address, so either server a
        // command picks reaches the test service.
        ASSERT_TRUE(testsupport::writeFile(
            settings(), QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(service.base()).toUtf8()));
        QDir().mkpath(out());
    }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString settings() const { return dir.path() + QStringLiteral("/VeskWX.Dat"); }
    // The trailing slash lets callers append a file name directly, as in out() + qq + ".xls".
    QString out() const { return dir.path() + QStringLiteral("/out/"); }

    ServiceProcess service;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(NothingLostCliTest, EveryCommandLeavesTheDataFolderAsItWas)
{
    // accounts[i] is paired with friends[i], so both lists must stay the same length and in the
    // same order.
    const QStringList accounts{QString::fromLatin1(fixtures::demo::FirstAccount),
                               QString::fromLatin1(fixtures::demo::SecondAccount)};
    const QStringList friends{QString::fromLatin1(fixtures::demo::FriendWithPictures),
                              QString::fromLatin1(fixtures::demo::SecondFriendWithPictures)};
    QStringList ignore;
    for (const QString& account : accounts)
        ignore << cacheFiles(account);
    // The baseline digest skips the cache files of both accounts, so a command that writes them
    // does not count as a change.
    const QByteArray before = testsupport::treeDigest(data(), ignore);
    // The converter path is passed to the refresh run and to every command in the list, but not to
    // the groups listing.
    const QString converter = testsupport::binDir() + QStringLiteral("/support");

    for (int i = 0; i < accounts.size(); ++i) {
        const QString qq = accounts[i];
        const QString pal = friends[i];
        // Build the cache first so the later commands read it, as the window does.
        const clitest::Run refresh =
            clitest::runCli({QStringLiteral("friends"), data(), qq, QStringLiteral("--refresh"),
                             QStringLiteral("--settings"), settings()},
                            converter);
        ASSERT_EQ(refresh.exitCode, 0) << refresh.err.toStdString();
        const clitest::Run groups =
            clitest::runCli({QStringLiteral("groups"), data(), qq, QStringLiteral("--settings"), settings()});
        ASSERT_EQ(groups.exitCode, 0) << groups.err.toStdString();
        ASSERT_FALSE(groups.lines().isEmpty());
        // The group is the last tab-separated field of the first output line. For example,
        // "a\tb\tG" gives "G", and a line with no tab gives the whole line.
        const QString group = groups.lines().first().section(QLatin1Char('\t'), -1);
        // The decode-voice command needs a real clip, so the first .amr file in the account's
        // Audio folder is used, and an empty folder stops the test.
        const QStringList clips =
            QDir(data() + QLatin1Char('/') + qq + QStringLiteral("/Audio")).entryList({QStringLiteral("*.amr")});
        ASSERT_FALSE(clips.isEmpty());

        const QList<QStringList> commands{
            {QStringLiteral("accounts"), data()},
            {QStringLiteral("friends"), data(), qq},
            {QStringLiteral("messages"), data(), qq, QStringLiteral("--friend"), pal},
            {QStringLiteral("messages"), data(), qq, QStringLiteral("--group"), group},
            {QStringLiteral("search"), data(), qq, QStringLiteral("--friend"), pal, QStringLiteral("--keyword"),
             QStringLiteral("的")},
            {QStringLiteral("search"), data(), qq, QStringLiteral("--friend"), pal, QStringLiteral("--keyword"),
             QStringLiteral("%"), QStringLiteral("--desc")},
            {QStringLiteral("export-html"), data(), qq, QStringLiteral("--friend"), pal, QStringLiteral("--out"),
             out() + qq + QStringLiteral("-paged.html"), QStringLiteral("--page-size"), QStringLiteral("700")},
            {QStringLiteral("export-html"), data(), qq, QStringLiteral("--friend"), pal, QStringLiteral("--out"),
             out() + qq + QStringLiteral("-one.html"), QStringLiteral("--single-page"), QStringLiteral("--style"),
             QStringLiteral("4")},
            {QStringLiteral("export-grid"), data(), qq, QStringLiteral("--friend"), pal, QStringLiteral("--out"),
             out() + qq + QStringLiteral(".xls")},
            {QStringLiteral("export-grid"), data(), qq, QStringLiteral("--friend"), pal, QStringLiteral("--out"),
             out() + qq + QStringLiteral(".htm")},
            {QStringLiteral("decode-voice"), data() + QLatin1Char('/') + qq + QStringLiteral("/Audio/") + clips.first(),
             out() + QStringLiteral("clip.wav")},
            {QStringLiteral("friends"), data(), qq, QStringLiteral("--refresh")},
        };
        // args is a copy, so appending --settings leaves the list untouched for the next account.
        // The label is built before that append and shows the temporary path as "…".
        for (QStringList args : commands) {
            const QString what = args.join(QLatin1Char(' ')).replace(dir.path(), QStringLiteral("…"));
            args << QStringLiteral("--settings") << settings();
            const clitest::Run r = clitest::runCli(args, converter);
            EXPECT_EQ(r.exitCode, 0) << what.toStdString() << ": " << r.err.toStdString();
            // The digest is taken after every command, so a failure names the exact command that
            // changed the folder.
            const bool same = testsupport::treeDigest(data(), ignore) == before;
            EXPECT_TRUE(same) << "the data folder changed after: " << what.toStdString();
            // The tally counts a command as passed only if it exited with 0 and the folder is
            // unchanged.
            faults::record("nothing lost (cli)", what.toStdString(), same && r.exitCode == 0);
        }
        // The one file the commands were allowed to write is there.
        EXPECT_TRUE(QFileInfo(data() + QLatin1Char('/') + cacheFiles(qq).first()).isFile());
    }
}
