// The backup host against fakephone's backup service: full and incremental backups, an
// encrypted phone, the failures a phone reports, a stop midway, paths that lead outside;
// and chatvane-cli backup-phone / transfer --via-backup end to end.
#include "CliRun.h"
#include "FakePhoneTestBase.h"
#include "backup/Backup.h"
#include "backup/BackupImport.h"
#include "device/PhoneBackup.h"
#include "device/PhoneBackupTransfer.h"
#include "device/QQTransfer.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace testsupport;

namespace {

// Every file and folder below `folder` but those below the folders `except`, as relative
// paths, one a line.
std::string treeOutside(const QString& folder, const QStringList& except)
{
    // Hidden and system entries are included, so nothing created outside the excepted folders
    // escapes the comparison.
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        bool skipped = false;
        for (const QString& e : except)
            skipped = skipped || path == e || path.startsWith(e + QLatin1Char('/'));
        if (!skipped)
            paths << QDir(folder).relativeFilePath(path);
    }
    // Sorted, so two listings of the same tree compare equal whatever order the iterator took.
    paths.sort();
    return paths.join(QLatin1Char('\n')).toStdString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which never equals any content these tests
    // expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One line the backup passed to its log callback, together with its icon code; documentsSent
// filters on the file-copied icon.
struct LogLine {
    QString text;
    int icon;
};

class PhoneBackupTest : public FakePhoneTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, because tmp_ and phoneDir_ are used below.
        FakePhoneTest::SetUp();
        QString error;
        fixtures::PhoneOptions options;
        options.containers = true;
        ASSERT_TRUE(fixtures::writePhoneImage(fixtures::demoDataFolder(), phoneDir_, options, &error))
            << error.toStdString();
        // app_ comes from the same options as the image, so it points at the app folder that was
        // actually written.
        app_ = fixtures::phoneAppFolder(phoneDir_, options);
        // No media folder laid out: fakephone gives the file service one, as every phone has.
        backups_ = tmp_.path() + QStringLiteral("/data/Backups");
        root_ = tmp_.path() + QStringLiteral("/recd/QQRecList");
    }

    // Every start passes --containers, so fakephone serves the container layout the image was
    // written with; a test's own switches follow it.
    bool start(const QStringList& extra = {}) { return startPhone(QStringList{QStringLiteral("--containers")} + extra); }

    device::PhoneBackupResult backUp(bool full = false, const std::function<void(const device::PhoneBackupProgress&)>& progress = {})
    {
        device::PhoneBackupOptions options;
        options.backupsFolder = backups_;
        options.full = full;
        options.idleLimitMs = 10000;
        device::PhoneBackupCallbacks callbacks;
        // The log is cleared before each backup, so documentsSent sees only the latest run; the
        // incremental test relies on this to count a single changed file.
        log_.clear();
        callbacks.log = [this](const QString& text, int icon) { log_.push_back({text, icon}); };
        callbacks.progress = progress;
        // stop_'s address goes into the callbacks, and the stop test sets it from inside the
        // progress callback.
        callbacks.stop = &stop_;
        return device::backupPhone(options, callbacks);
    }

    // Imports QQ from the phone's backup into a new transfer folder `name`.
    backup::ImportOutcome import(const QString& name, const QByteArray& password, QString* message)
    {
        // The backup folder is the backups folder plus the first phone's UDID; a folder that is
        // not a backup fails at once, without calling the import.
        const backup::BackupInfo info = backup::readBackupInfo(backups_ + QLatin1Char('/') + fakePhoneUdid(1));
        if (info.form == backup::BackupInfo::NotABackup) {
            *message = QStringLiteral("not a backup");
            return backup::ImportOutcome::Failed;
        }
        return device::importPhoneBackup(info, password, root_, name, {}, message);
    }

    QString documents() const { return app_ + QStringLiteral("/Documents"); }

    // The files the phone sent with its Documents in their name.
    QStringList documentsSent() const
    {
        QStringList sent;
        for (const LogLine& line : log_)
            if (line.icon == device::kIconFileCopied && line.text.contains(QStringLiteral("Documents/")))
                sent << line.text;
        return sent;
    }

    QString app_;
    QString backups_;
    QString root_;
    std::vector<LogLine> log_;
    // Set by the stop test from its progress callback and cleared again before the next backup.
    std::atomic<bool> stop_{false};
};

}  // namespace

TEST(PhoneBackupPaths, OnlyPathsBelowThePhonesOwnFolderAreTaken)
{
    // A 40-character hexadecimal UDID; phonePathInside takes a path only when it is the UDID
    // itself or a plain relative path below it.
    const QString udid = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    struct Case {
        QString path;
        bool taken;
        QString inside;
    };
    // Refused are any . or .. segment, an empty segment from //, a trailing slash, a leading
    // slash, a different first folder, backslashes, an embedded NUL and the empty path.
    const Case cases[] = {
        {udid + QStringLiteral("/Status.plist"), true, QStringLiteral("Status.plist")},
        {udid + QStringLiteral("/Snapshot/ab/ab12"), true, QStringLiteral("Snapshot/ab/ab12")},
        {udid, true, QString()},
        {udid + QStringLiteral("/../../x"), false, {}},
        {udid + QStringLiteral("/Snapshot/../../x"), false, {}},
        {udid + QStringLiteral("/./Status.plist"), false, {}},
        {udid + QStringLiteral("//Status.plist"), false, {}},
        {udid + QStringLiteral("/"), false, {}},
        {QStringLiteral("/etc/passwd"), false, {}},
        {QLatin1Char('/') + udid + QStringLiteral("/Status.plist"), false, {}},
        {QStringLiteral("../") + udid + QStringLiteral("/Status.plist"), false, {}},
        {QStringLiteral("otherphone/Status.plist"), false, {}},
        {udid + QStringLiteral("/a\\..\\..\\x"), false, {}},
        {udid + QStringLiteral("/a") + QChar(0) + QStringLiteral("b"), false, {}},
        {QString(), false, {}},
    };
    for (const Case& c : cases) {
        // parts starts out non-empty, so a taken path shows that phonePathInside replaced it; for
        // the bare UDID the parts join to an empty string.
        QStringList parts = {QStringLiteral("unchanged")};
        EXPECT_EQ(device::phonePathInside(udid, c.path, &parts), c.taken) << c.path.toStdString();
        if (c.taken) {
            EXPECT_EQ(parts.join(QLatin1Char('/')), c.inside) << c.path.toStdString();
        }
    }
    QStringList parts;
    EXPECT_FALSE(device::phonePathInside(QString(), QStringLiteral("x/y"), &parts)) << "no UDID, nothing taken";
}

TEST_F(PhoneBackupTest, FullThenIncrementalCarriesOnlyTheChangeAndTheImportMatchesThePhone)
{
    ASSERT_TRUE(start());
    const device::PhoneBackupResult full = backUp();
    ASSERT_EQ(full.outcome, device::PhoneBackupOutcome::Finished) << full.message.toStdString();
    // The first backup into an empty backups folder cannot be incremental.
    EXPECT_FALSE(full.incremental);
    EXPECT_EQ(full.folder, backups_ + QLatin1Char('/') + fakePhoneUdid(1));
    EXPECT_FALSE(documentsSent().isEmpty());
    const backup::BackupInfo info = backup::readBackupInfo(full.folder);
    EXPECT_EQ(info.form, backup::BackupInfo::Db);
    EXPECT_FALSE(info.unfinished);
    EXPECT_FALSE(info.encrypted);
    EXPECT_FALSE(info.deviceName.isEmpty()) << "Info.plist holds the lockdown values";
    // Nothing but the phone's folder in the backups folder (no staging folder left).
    EXPECT_EQ(QDir(backups_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{fakePhoneUdid(1)});

    QString message;
    ASSERT_EQ(import(QStringLiteral("first"), {}, &message), backup::ImportOutcome::Complete) << message.toStdString();
    // treeDigest compares the imported folder with the phone's Documents as whole trees.
    EXPECT_EQ(treeDigest(root_ + QStringLiteral("/first")), treeDigest(documents()));

    // One file changed and one removed: only the changed one crosses the second time.
    QStringList files;
    QDirIterator it(documents(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted, so files[0] and files[1] are the same choice on every run; two are needed, one to
    // change and one to remove.
    files.sort();
    ASSERT_GE(files.size(), 2);
    ASSERT_TRUE(writeFile(files[0], QByteArray("changed on the phone")));
    ASSERT_TRUE(QFile::remove(files[1]));
    const device::PhoneBackupResult second = backUp();
    ASSERT_EQ(second.outcome, device::PhoneBackupOutcome::Finished) << second.message.toStdString();
    EXPECT_TRUE(second.incremental);
    const QStringList sent = documentsSent();
    // Only the changed file is sent in the second run; the removal adds no copied-file line.
    ASSERT_EQ(sent.size(), 1) << sent.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sent[0].endsWith(QDir(app_).relativeFilePath(files[0]))) << sent[0].toStdString();
    ASSERT_EQ(import(QStringLiteral("second"), {}, &message), backup::ImportOutcome::Complete)
        << message.toStdString();
    EXPECT_EQ(treeDigest(root_ + QStringLiteral("/second")), treeDigest(documents()));
    EXPECT_EQ(readFile(root_ + QStringLiteral("/second/") + QDir(documents()).relativeFilePath(files[0])),
              QByteArray("changed on the phone"));
}

TEST_F(PhoneBackupTest, EncryptedPhoneImportsWithItsPasswordOnly)
{
    // The password contains non-ASCII characters and a space; the right import passes it as UTF-8.
    ASSERT_TRUE(start({QStringLiteral("--backup-password"), QStringLiteral("秘密 pass"), QStringLiteral("--backup-rounds"),
                       QStringLiteral("1")}));
    const device::PhoneBackupResult made = backUp();
    ASSERT_EQ(made.outcome, device::PhoneBackupOutcome::Finished) << made.message.toStdString();
    EXPECT_TRUE(made.encrypted);
    EXPECT_TRUE(backup::readBackupInfo(made.folder).encrypted);
    QString message;
    // A wrong password fails with the fixed message and leaves no transfer folder behind.
    EXPECT_EQ(import(QStringLiteral("wrong"), "not it", &message), backup::ImportOutcome::Failed);
    EXPECT_EQ(message, backup::wrongPasswordMessage());
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/wrong")));
    ASSERT_EQ(import(QStringLiteral("right"), QStringLiteral("秘密 pass").toUtf8(), &message),
              backup::ImportOutcome::Complete)
        << message.toStdString();
    EXPECT_EQ(treeDigest(root_ + QStringLiteral("/right")), treeDigest(documents()));
    for (const LogLine& line : log_)
        EXPECT_FALSE(line.text.contains(QStringLiteral("秘密"))) << "the password is never logged";
}

TEST_F(PhoneBackupTest, EachFailureSaysWhatFailedAndTheLastGoodBackupStillImports)
{
    ASSERT_TRUE(start());
    // One good backup comes first; its tree digest is the reference that every failing run must
    // leave untouched.
    ASSERT_EQ(backUp().outcome, device::PhoneBackupOutcome::Finished);
    const QByteArray before = treeDigest(backups_);
    // fakephone is stopped here, so each case can start it again with its own failure switches.
    ASSERT_EQ(phone_.stop(), 0);

    struct Case {
        QStringList switches;
        QString says;
    };
    const Case cases[] = {
        {{QStringLiteral("--backup-no-space")}, QStringLiteral("空间不足")},
        // The phone first asks the computer to purge space: answered, it goes on to its end.
        {{QStringLiteral("--backup-no-space"), QStringLiteral("--backup-purge")}, QStringLiteral("空间不足")},
        {{QStringLiteral("--backup-error-after"), QStringLiteral("3")}, QStringLiteral("错误码 102")},
        {{QStringLiteral("--backup-disconnect-after"), QStringLiteral("3")}, QStringLiteral("中断")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.join(QLatin1Char(' ')).toStdString());
        // A changed file, so that the failed backup has something new to spoil.
        ASSERT_TRUE(writeFile(documents() + QStringLiteral("/changed-%1").arg(n), QByteArray(5000, 'x')));
        ASSERT_TRUE(start(c.switches));
        // backUp(true) asks for a full backup, which still must not disturb the earlier good one.
        const device::PhoneBackupResult failed = backUp(true);
        EXPECT_EQ(failed.outcome, device::PhoneBackupOutcome::Failed);
        EXPECT_TRUE(failed.message.contains(c.says)) << failed.message.toStdString();
        EXPECT_TRUE(failed.message.contains(QStringLiteral("上次的备份仍可使用"))) << failed.message.toStdString();
        EXPECT_EQ(treeDigest(backups_), before) << "the last good backup is as it was, nothing else is left";
        QString message;
        // The import after a failure reads the last good backup and must still complete.
        EXPECT_EQ(import(QStringLiteral("after-%1").arg(n), {}, &message), backup::ImportOutcome::Complete)
            << message.toStdString();
        // Stopped at the end of each case, because the next case starts fakephone with other
        // switches.
        ASSERT_EQ(phone_.stop(), 0);
        ++n;
    }
}

TEST_F(PhoneBackupTest, StopMidwayTellsThePhoneAndKeepsTheLastGoodBackup)
{
    ASSERT_TRUE(start({QStringLiteral("--backup-pace"), QStringLiteral("10")}));
    ASSERT_EQ(backUp().outcome, device::PhoneBackupOutcome::Finished);
    const QByteArray before = treeDigest(backups_);
    const device::PhoneBackupResult stopped = backUp(true, [this](const device::PhoneBackupProgress& p) {
        // The stop is requested from the progress callback once three files have been reported, so
        // it arrives midway through the backup.
        if (p.files >= 3)
            stop_ = true;
    });
    EXPECT_EQ(stopped.outcome, device::PhoneBackupOutcome::Stopped);
    EXPECT_TRUE(stopped.message.contains(QStringLiteral("备份已停止"))) << stopped.message.toStdString();
    // The stopped run leaves the backups folder exactly as it was before.
    EXPECT_EQ(treeDigest(backups_), before);
    // The phone took the stop: it backs up again at once.
    stop_ = false;
    const device::PhoneBackupResult again = backUp();
    EXPECT_EQ(again.outcome, device::PhoneBackupOutcome::Finished) << again.message.toStdString();
}

TEST_F(PhoneBackupTest, PathsThePhoneNamesOutsideTheBackupGetNothing)
{
    // Victims beside the backups folder, which the paths below would reach.
    const QString outside = tmp_.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/x.victim"), QByteArray("keep me")));
    ASSERT_TRUE(writeFile(tmp_.path() + QStringLiteral("/abs.victim"), QByteArray("keep me too")));
    const QString absolute = tmp_.path() + QStringLiteral("/abs");
    // Two hostile paths: one climbs out of the phone's folder with .., and one is an absolute path
    // into the temp folder.
    ASSERT_TRUE(start({QStringLiteral("--backup-hostile-path"), fakePhoneUdid(1) + QStringLiteral("/../../x"),
                       QStringLiteral("--backup-hostile-path"), absolute}));
    // A listing of everything under the temp folder except the backups and phone folders, which
    // the backup is allowed to change.
    const std::string before = treeOutside(tmp_.path(), {backups_, phoneDir_});
    const device::PhoneBackupResult made = backUp();
    EXPECT_EQ(made.outcome, device::PhoneBackupOutcome::Finished) << made.message.toStdString();
    EXPECT_EQ(treeOutside(tmp_.path(), {backups_, phoneDir_}), before) << "nothing made, moved or removed outside";
    EXPECT_EQ(readFile(outside + QStringLiteral("/x.victim")), QByteArray("keep me"));
    EXPECT_EQ(readFile(tmp_.path() + QStringLiteral("/abs.victim")), QByteArray("keep me too"));
    // At least one log line must report a path refused for lying outside the backup folder.
    int refused = 0;
    for (const LogLine& line : log_)
        refused += line.text.contains(QStringLiteral("路径不在备份目录内")) ? 1 : 0;
    EXPECT_GT(refused, 0);
}

TEST_F(PhoneBackupTest, CliBacksUpThenTransfersViaBackupByteForByte)
{
    ASSERT_TRUE(start());
    const QString settings = tmp_.path() + QStringLiteral("/VeskWX.Dat");
    // The settings file gives the record folder RecD and the backups folder PhoneBackupD;
    // backup-phone writes to its --into folder instead, while the transfer below uses
    // PhoneBackupD.
    ASSERT_TRUE(writeFile(settings, QStringLiteral("[Global]\nRecD = %1/recd/\nPhoneBackupD = %2\n")
                                        .arg(tmp_.path(), backups_)
                                        .toUtf8()));
    const QString support = QStringLiteral(CHATVANE_SUPPORT_DIR);
    const clitest::Run made = clitest::runCli(
        {QStringLiteral("backup-phone"), QStringLiteral("--into"), tmp_.path() + QStringLiteral("/elsewhere"),
         QStringLiteral("--settings"), settings},
        support);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The progress output must reach 100 percent.
    EXPECT_TRUE(made.out.contains(QStringLiteral("进度 100%"))) << made.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(tmp_.path() + QStringLiteral("/elsewhere/") + fakePhoneUdid(1)
                                  + QStringLiteral("/Manifest.db")));

    const clitest::Run moved = clitest::runCli({QStringLiteral("transfer"), QStringLiteral("经备份"),
                                                QStringLiteral("--via-backup"), QStringLiteral("--settings"), settings},
                                               support);
    ASSERT_EQ(moved.exitCode, 0) << moved.err.toStdString() << moved.out.toStdString();
    // The transfer folder named on the command line, under the record folder, must match the
    // phone's Documents.
    EXPECT_EQ(treeDigest(root_ + QStringLiteral("/经备份")), treeDigest(documents()));
    EXPECT_TRUE(QFileInfo::exists(backups_ + QLatin1Char('/') + fakePhoneUdid(1) + QStringLiteral("/Status.plist")))
        << "the backups folder of the settings";
}

TEST_F(PhoneBackupTest, CliFailsWithThePhonesReasonAndExitOne)
{
    ASSERT_TRUE(start({QStringLiteral("--backup-error-after"), QStringLiteral("2")}));
    const QString settings = tmp_.path() + QStringLiteral("/VeskWX.Dat");
    ASSERT_TRUE(writeFile(settings, QByteArray("[Global]\n")));
    // The phone reports error 102 partway through, as in the earlier failure case; the command
    // must exit with 1 and print the phone's code on standard error.
    const clitest::Run run = clitest::runCli(
        {QStringLiteral("backup-phone"), QStringLiteral("--into"), backups_, QStringLiteral("--full"),
         QStringLiteral("--settings"), settings},
        QStringLiteral(CHATVANE_SUPPORT_DIR));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("错误码 102"))) << run.err.toStdString();
}
