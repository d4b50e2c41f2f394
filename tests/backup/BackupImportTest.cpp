// Imports of fixture backups through the library: every form gives back the data folder
// byte for byte (less Library/Caches, with file times), and each fault its message with
// nothing written outside the transfer folder.
#include "BackupTestUtil.h"

#include "backup/BackupImport.h"
#include "device/QQTransfer.h"
#include "fixtures/BackupWriter.h"

#include "backup/KeyBag.h"
#include "backup/Manifest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixtures::BackupOptions;

struct Form {
    const char* label;
    BackupOptions::Form form;
    const char* password;
};

// The four forms: Manifest.db / Manifest.mbdb, plain / encrypted.
const Form kForms[] = {
    {"db", BackupOptions::Db, ""},
    {"mbdb", BackupOptions::Mbdb, ""},
    {"db encrypted", BackupOptions::Db, "秘密 pass"},
    {"mbdb encrypted", BackupOptions::Mbdb, "秘密 pass"},
};

struct ImportResult {
    backup::ImportOutcome outcome = backup::ImportOutcome::Failed;
    QString message;
    QStringList log;
};

class BackupImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_FALSE(backuptest::demoData().isEmpty());
        root_ = tmp_.path() + QStringLiteral("/recd/QQRecList");
        backup_ = tmp_.path() + QStringLiteral("/backup");
    }

    void write(const BackupOptions& options)
    {
        QString error;
        ASSERT_TRUE(fixtures::writeBackup(backuptest::demoData(), backup_, options, &error)) << qPrintable(error);
    }

    ImportResult import(const QByteArray& password, const QString& name = QStringLiteral("导入"),
                        const std::atomic<bool>* stop = nullptr,
                        const std::function<void(const QString&, int)>& seen = {})
    {
        ImportResult result;
        backup::ImportCallbacks callbacks;
        callbacks.log = [&result, seen](const QString& text, int icon) {
            result.log << text;
            if (seen)
                seen(text, icon);
        };
        callbacks.stop = stop;
        backup::TBackupImport run(callbacks);
        const backup::BackupInfo info = backup::readBackupInfo(backup_);
        result.outcome = replacing_ ? run.RunReplacing(info, password, root_, name, &result.message)
                                    : run.Run(info, password, root_, name, &result.message);
        return result;
    }

    bool replacing_ = false;  // import as the windows and the command line do

    QString stored(const BackupOptions& options, const QString& relative) const
    {
        return fixtures::storedBackupFile(backup_, options.form, options.domain, relative);
    }

    void fresh()
    {
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
    }

    QTemporaryDir tmp_;
    QString root_;
    QString backup_;
};

const QString kQQDb = QStringLiteral("Documents/contents/356812047/QQ.db");

// Name -> size and time of every file in a folder tree: what reading a backup must not change.
QMap<QString, QString> untouched(const QString& folder)
{
    QMap<QString, QString> listing;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        listing.insert(
            it.filePath(),
            QStringLiteral("%1 %2").arg(it.fileInfo().size()).arg(it.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    return listing;
}

TEST_F(BackupImport, EveryFormGivesBackTheDataFolder)
{
    const QMap<QString, QString> expected = backuptest::treeListing(backuptest::demoData());
    ASSERT_GT(expected.size(), 10);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.label);
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        BackupOptions options;
        options.form = form.form;
        options.password = QByteArray(form.password);
        options.rounds = 3;
        write(options);
        const backup::BackupInfo info = backup::readBackupInfo(backup_);
        EXPECT_EQ(info.form, form.form == BackupOptions::Db ? backup::BackupInfo::Db : backup::BackupInfo::Mbdb);
        EXPECT_EQ(info.encrypted, !options.password.isEmpty());
        EXPECT_EQ(info.deviceName, options.deviceName);
        EXPECT_EQ(info.hasQQ, 1);

        const ImportResult result = import(options.password);
        EXPECT_EQ(result.outcome, backup::ImportOutcome::Complete) << qPrintable(result.log.join(QLatin1Char('\n')));
        EXPECT_EQ(backuptest::treeListing(root_ + QStringLiteral("/导入")), expected);
        EXPECT_EQ(result.log.last(), QStringLiteral("导入结束！！！"));
        // Only the QQ domain's Documents: not its Library, nor other apps.
        EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/导入/Library/Preferences")));
        EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/导入/notes.txt")));
    }
}

// Backups as iOS 10 on and real hosts write them: Manifest.db in journal mode WAL (a plain
// one with the QQ records still in Manifest.db-wal), Manifest.plist Applications, an empty
// Info.plist app list, and QQ.db stored longer or shorter than its record says. Every form
// gives back the data folder; reading leaves the backup folder as it was.
TEST_F(BackupImport, RealFormsGiveBackTheDataFolder)
{
    const QMap<QString, QString> expected = backuptest::treeListing(backuptest::demoData());
    const qint64 stored = QFileInfo(backuptest::demoData() + kQQDb.mid(9)).size();
    ASSERT_GT(stored, 4096);
    for (const Form& form : kForms) {
        for (const qint64 off : {qint64(4096), qint64(-4096)}) {
            SCOPED_TRACE(std::string(form.label) + " size off by " + std::to_string(off));
            fresh();
            BackupOptions options;
            options.form = form.form;
            options.password = QByteArray(form.password);
            options.rounds = 3;
            options.wal = true;
            options.applications = true;
            options.emptyAppList = true;
            options.sizeOffsets.insert(kQQDb, off);
            write(options);
            if (form.form == BackupOptions::Db && options.password.isEmpty()) {
                ASSERT_GT(QFileInfo(backup_ + QStringLiteral("/Manifest.db-wal")).size(), 0);
            }
            const QMap<QString, QString> before = untouched(backup_);

            const backup::BackupInfo info = backup::readBackupInfo(backup_);
            EXPECT_EQ(info.hasQQ, 1);
            EXPECT_EQ(backup::backupRow(info).value(5), QStringLiteral("是"));
            EXPECT_EQ(backup::backupRow(info).value(6), QStringLiteral("完成"));
            const ImportResult result = import(options.password);
            EXPECT_EQ(result.outcome, backup::ImportOutcome::Complete)
                << qPrintable(result.log.join(QLatin1Char('\n')));
            EXPECT_EQ(backuptest::treeListing(root_ + QStringLiteral("/导入")), expected);
            EXPECT_EQ(result.log
                          .filter(QStringLiteral("contents/356812047/QQ.db  大小与备份清单不同：记录 %1 "
                                                 "字节，实为 %2 字节")
                                      .arg(stored + off)
                                      .arg(stored))
                          .size(),
                      1)
                << qPrintable(result.log.join(QLatin1Char('\n')));
            EXPECT_EQ(result.log.last(), QStringLiteral("导入结束！！！"));
            EXPECT_EQ(untouched(backup_), before);
        }
    }
}

// The WAL fixture is what SQLite itself makes of it: the header says WAL, and the sqlite3
// shell (reading a copy) finds the QQ records that only the -wal file holds.
TEST_F(BackupImport, WalManifestIsReadAsSqliteReadsIt)
{
    BackupOptions options;
    options.wal = true;
    write(options);
    QFile db(backup_ + QStringLiteral("/Manifest.db"));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray header = db.read(100);
    ASSERT_EQ(header.size(), 100);
    EXPECT_EQ(int(header[18]), 2);
    EXPECT_EQ(int(header[19]), 2);

    // Read as an unchanging file, the main file alone holds none of them.
    QVector<backup::BackupFile> files;
    QString error;
    ASSERT_TRUE(backup::readManifestDb(db.fileName(), true, backup::qqDomains(), &files, &error)) << qPrintable(error);
    EXPECT_TRUE(files.isEmpty());
    backup::OpenedBackup opened;
    ASSERT_TRUE(backup::openBackup(backup::readBackupInfo(backup_), {}, backup::qqDomains(), &opened, &error))
        << qPrintable(error);
    EXPECT_GT(opened.files.size(), 10);

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    const QString copy = tmp_.path() + QStringLiteral("/copy.db");
    ASSERT_TRUE(QFile::copy(db.fileName(), copy));
    ASSERT_TRUE(QFile::copy(db.fileName() + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    QProcess sqlite;
    sqlite.start(shell, {copy, QStringLiteral("PRAGMA journal_mode; SELECT count(*) FROM Files WHERE domain = "
                                              "'AppDomain-com.tencent.mqq';")});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("wal"), QString::number(opened.files.size())}));
}

// A stored file whose length differs from its record is kept as stored, with a log line;
// the recorded size is never used to size or stop the copy (not even one of 2^63 bytes).
TEST_F(BackupImport, StoredLengthWinsOverTheRecord)
{
    struct Case {
        const char* label;
        BackupOptions::Form form;
        const char* password;
        qint64 off;                                         // added to the recorded size
        std::function<void(const QString& stored)> change;  // the stored QQ.db, plain only
    };
    const auto append = [](const QString& stored) {
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(QByteArray(100, 'x')), 100);
    };
    const auto cut = [](const QString& stored) { ASSERT_TRUE(QFile::resize(stored, QFileInfo(stored).size() - 100)); };
    const Case cases[] = {
        {"longer than recorded", BackupOptions::Db, "", 0, append},
        {"shorter than recorded", BackupOptions::Db, "", 0, cut},
        {"recorded 2^63 and more", BackupOptions::Mbdb, "", LLONG_MIN, {}},
        {"recorded 2^63 and more, encrypted", BackupOptions::Db, "pw", LLONG_MIN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        BackupOptions options;
        options.form = c.form;
        options.password = QByteArray(c.password);
        options.rounds = 2;
        if (c.off)
            options.sizeOffsets.insert(kQQDb, c.off);
        write(options);
        const QString stored = this->stored(options, kQQDb);
        if (c.change)
            c.change(stored);
        const ImportResult result = import(options.password);
        EXPECT_EQ(result.outcome, backup::ImportOutcome::Complete) << qPrintable(result.log.join(QLatin1Char('\n')));
        EXPECT_EQ(result.log.filter(QStringLiteral("contents/356812047/QQ.db  大小与备份清单不同")).size(), 1);
        QFile in(root_ + QStringLiteral("/导入/contents/356812047/QQ.db"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile original(options.password.isEmpty() ? stored : backuptest::demoData() + kQQDb.mid(9));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), original.readAll());
    }
}

// QQ HD on an iPad keeps its data in a domain of its own.
TEST_F(BackupImport, IpadDomainIsImported)
{
    BackupOptions options;
    options.domain = QStringLiteral("AppDomain-com.tencent.mipadqq");
    write(options);
    EXPECT_EQ(import({}).outcome, backup::ImportOutcome::Complete);
    EXPECT_EQ(backuptest::treeListing(root_ + QStringLiteral("/导入")),
              backuptest::treeListing(backuptest::demoData()));
}

// Faults that stop the import before anything is written: each its message, no folder.
TEST_F(BackupImport, RefusalsWriteNothing)
{
    struct Case {
        const char* label;
        BackupOptions::Form form;
        const char* password;  // the backup's
        const char* given;     // the one typed
        QString domain;
        std::function<void(const QString& backup)> damage;
        QString message;
        std::function<void(backup::KeyBag*)> bag = {};
    };
    const auto garbage = [](const QString& file) {
        return [file](const QString& backup) {
            QFile f(backup + QLatin1Char('/') + file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(64, 'x'));
        };
    };
    const auto cut = [](const QString& file) {
        return [file](const QString& backup) { ASSERT_TRUE(QFile::resize(backup + QLatin1Char('/') + file, 40)); };
    };
    const QString qq = QStringLiteral("AppDomain-com.tencent.mqq");
    const Case cases[] = {
        {"wrong password db", BackupOptions::Db, "right", "wrong", qq, {}, QStringLiteral("备份密码不正确")},
        {"wrong password mbdb", BackupOptions::Mbdb, "right", "wrong", qq, {}, QStringLiteral("备份密码不正确")},
        {"no password", BackupOptions::Db, "right", "", qq, {}, QStringLiteral("这是加密的备份，请输入备份密码")},
        {"no QQ",
         BackupOptions::Db,
         "",
         "",
         QStringLiteral("AppDomain-com.example.other"),
         {},
         QStringLiteral("备份里没有QQ的数据")},
        {"no QQ mbdb",
         BackupOptions::Mbdb,
         "",
         "",
         QStringLiteral("AppDomain-com.example.other"),
         {},
         QStringLiteral("备份里没有QQ的数据")},
        {"damaged db", BackupOptions::Db, "", "", qq, garbage(QStringLiteral("Manifest.db")),
         QStringLiteral("备份清单已损坏：")},
        {"damaged encrypted db", BackupOptions::Db, "pw", "pw", qq, garbage(QStringLiteral("Manifest.db")),
         QStringLiteral("备份清单已损坏：")},
        {"cut mbdb", BackupOptions::Mbdb, "", "", qq, cut(QStringLiteral("Manifest.mbdb")),
         QStringLiteral("备份清单已损坏：")},
        {"not a backup", BackupOptions::Db, "", "", qq,
         [](const QString& backup) { QFile::remove(backup + QStringLiteral("/Manifest.plist")); },
         QStringLiteral("所选目录不是iPhone备份")},
        {"Manifest.plist not a property list", BackupOptions::Db, "", "", qq, garbage(QStringLiteral("Manifest.plist")),
         QStringLiteral("备份清单已损坏：Manifest.plist 无法读取")},
        // A fileID names where the file is stored: 40 characters that are not all hex digits
        // would lead out of the backup folder (".." and "/"), so the manifest is refused.
        {"fileID not hex", BackupOptions::Db, "", "", qq,
         [](const QString& backup) {
             QString error;
             ASSERT_TRUE(testsupport::execSql(
                 backup + QStringLiteral("/Manifest.db"),
                 QStringLiteral("update Files set fileID='../../././././././././././././secret.txt' "
                                "where relativePath='Documents/contents/356812047/QQ.db'"),
                 &error))
                 << error.toStdString();
         },
         QStringLiteral("备份清单已损坏：记录 Documents/contents/356812047/QQ.db 无法读取")},
        // Rounds far beyond Apple's would keep the program busy for half an hour: refused
        // before deriving (the test would not end otherwise).
        {"first step rounds",
         BackupOptions::Db,
         "pw",
         "pw",
         qq,
         {},
         QStringLiteral("备份清单已损坏：BackupKeyBag 的迭代次数不合理（DPIC 2147483647）"),
         [](backup::KeyBag* bag) { bag->dpIterations = INT_MAX; }},
        {"second step rounds",
         BackupOptions::Mbdb,
         "pw",
         "pw",
         qq,
         {},
         QStringLiteral("备份清单已损坏：BackupKeyBag 的迭代次数不合理（ITER 10001）"),
         [](backup::KeyBag* bag) { bag->iterations = 10001; }},
        {"short class key",
         BackupOptions::Db,
         "pw",
         "pw",
         qq,
         {},
         QStringLiteral("备份清单已损坏：BackupKeyBag 的类密钥 3 长度不对"),
         [](backup::KeyBag* bag) { bag->classKeys[3].wrappedKey.truncate(8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        BackupOptions options;
        options.form = c.form;
        options.password = QByteArray(c.password);
        options.rounds = 2;
        options.domain = c.domain;
        options.changeKeyBag = c.bag;
        write(options);
        if (c.damage)
            c.damage(backup_);
        const ImportResult result = import(QByteArray(c.given));
        EXPECT_EQ(result.outcome, backup::ImportOutcome::Failed);
        EXPECT_TRUE(result.message.startsWith(c.message)) << qPrintable(result.message);
        EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/导入")));
    }
}

// Faults in single files: the rest is imported, the import is incomplete, the file is not
// left half-written under its name, and a name from the manifest never leads outside.
TEST_F(BackupImport, FileFaultsMakeTheImportIncomplete)
{
    const QString db = QStringLiteral("Documents/contents/356812047/QQ.db");
    struct Case {
        const char* label;
        BackupOptions::Form form;
        const char* password;
        std::function<void(const QString& stored)> damage;  // the stored QQ.db
        QString logged;
    };
    const auto truncate = [](const QString& stored) {
        ASSERT_TRUE(QFile::resize(stored, QFileInfo(stored).size() - 100));
    };
    const auto remove = [](const QString& stored) { ASSERT_TRUE(QFile::remove(stored)); };
    // A stored file is outside input: a link is not followed (not to a file nor to a
    // device), a pipe is not waited on, a folder is not a file.
    const auto linkTo = [](const QString& where) {
        return [where](const QString& stored) {
            ASSERT_TRUE(QFile::remove(stored));
            ASSERT_EQ(symlink(where.toUtf8().constData(), stored.toUtf8().constData()), 0);
        };
    };
    const auto pipe = [](const QString& stored) {
        ASSERT_TRUE(QFile::remove(stored));
        ASSERT_EQ(mkfifo(stored.toUtf8().constData(), 0600), 0);
    };
    const auto folder = [](const QString& stored) {
        ASSERT_TRUE(QFile::remove(stored));
        ASSERT_TRUE(QDir().mkdir(stored));
    };
    const QString outsideFile = tmp_.path() + QStringLiteral("/secret.txt");
    const Case cases[] = {
        {"truncated encrypted mbdb", BackupOptions::Mbdb, "pw", truncate, QStringLiteral("文件不完整")},
        {"missing", BackupOptions::Db, "", remove, QStringLiteral("备份中缺少此文件")},
        {"missing encrypted", BackupOptions::Db, "pw", remove, QStringLiteral("备份中缺少此文件")},
        {"link to a file", BackupOptions::Db, "", linkTo(outsideFile), QStringLiteral("备份里存的是链接，未导入")},
        {"link to a device", BackupOptions::Mbdb, "pw", linkTo(QStringLiteral("/dev/zero")),
         QStringLiteral("备份里存的是链接，未导入")},
        {"pipe", BackupOptions::Db, "", pipe, QStringLiteral("备份里存的不是普通文件，未导入")},
        {"pipe encrypted", BackupOptions::Db, "pw", pipe, QStringLiteral("备份里存的不是普通文件，未导入")},
        {"folder", BackupOptions::Mbdb, "", folder, QStringLiteral("备份里存的不是普通文件，未导入")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        BackupOptions options;
        options.form = c.form;
        options.password = QByteArray(c.password);
        options.rounds = 2;
        options.extraFiles.insert(QStringLiteral("Documents/../../escape.txt"), "out");
        options.extraFiles.insert(QStringLiteral("Documents/contents/..\\..\\escape.txt"), "out");
        options.links.insert(QStringLiteral("Documents/contents/passwd"), QStringLiteral("/etc/passwd"));
        write(options);
        QFile secret(outsideFile);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        c.damage(stored(options, db));
        const ImportResult result = import(options.password);
        EXPECT_EQ(result.outcome, backup::ImportOutcome::Incomplete);
        EXPECT_EQ(result.message, QStringLiteral("导入结束，但好像导入不完整！！！"));
        EXPECT_EQ(result.log.filter(QStringLiteral("contents/356812047/QQ.db  ") + c.logged).size(), 1)
            << qPrintable(result.log.join(QLatin1Char('\n')));
        EXPECT_TRUE(result.log.contains(QStringLiteral("../../escape.txt  名称不能用作文件名，未导入")));
        EXPECT_TRUE(result.log.contains(QStringLiteral("contents/passwd  是链接，未导入")));
        const QString target = root_ + QStringLiteral("/导入");
        // Everything else arrived; the faulty file is not there at all.
        QMap<QString, QString> expected = backuptest::treeListing(backuptest::demoData());
        expected.remove(QStringLiteral("contents/356812047/QQ.db"));
        EXPECT_EQ(backuptest::treeListing(target), expected);
        // Nothing but the transfer folder below the test folder's transfer root, no part files.
        EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("导入")});
        EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{QStringLiteral("backup"), QStringLiteral("recd"), QStringLiteral("secret.txt")}));
        EXPECT_TRUE(QDir(target + QStringLiteral("/contents/356812047"))
                        .entryList({QStringLiteral(".transfer-*")}, QDir::Hidden | QDir::Files)
                        .isEmpty());
    }
}

// What the list says: has QQ from Manifest.plist Applications, else an app list naming
// it, else the domains where they can be read, else unknown; an unfinished backup says so
// in the list and in the import's log, and is still imported; a damaged one is listed with
// the reason.
TEST_F(BackupImport, ListSaysWhatTheBackupIs)
{
    struct Case {
        const char* label;
        const char* password;
        bool applications;
        bool emptyAppList;
        QString domain;
        QString state;
        const char* hasQQ;
        QString row;
    };
    const QString qq = QStringLiteral("AppDomain-com.tencent.mqq");
    const QString other = QStringLiteral("AppDomain-com.example.other");
    const QString finished = QStringLiteral("finished");
    const Case cases[] = {
        {"empty app list, plain", "", false, true, qq, finished, "是", QStringLiteral("完成")},
        {"empty app list, encrypted", "pw", false, true, qq, finished, "未知", QStringLiteral("完成")},
        {"Applications, encrypted", "pw", true, true, qq, finished, "是", QStringLiteral("完成")},
        {"Applications without QQ", "pw", true, false, other, finished, "否", QStringLiteral("完成")},
        {"unfinished", "", false, false, qq, QStringLiteral("uploading"), "是", QStringLiteral("未完成")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        BackupOptions options;
        options.form = BackupOptions::Db;
        options.password = QByteArray(c.password);
        options.rounds = 2;
        options.wal = true;
        options.applications = c.applications;
        options.emptyAppList = c.emptyAppList;
        options.domain = c.domain;
        options.snapshotState = c.state;
        write(options);
        const QVector<backup::BackupInfo> found = backup::findBackups(tmp_.path());
        ASSERT_EQ(found.size(), 1);
        const QStringList row = backup::backupRow(found[0]);
        EXPECT_EQ(row.value(5), QString::fromUtf8(c.hasQQ));
        EXPECT_EQ(row.value(6), c.row);
        // Whatever the list says, the import itself finds out.
        const ImportResult result = import(options.password);
        EXPECT_EQ(result.outcome, c.domain == qq ? backup::ImportOutcome::Complete : backup::ImportOutcome::Failed);
        EXPECT_EQ(result.log.contains(QStringLiteral("这个备份没有完成，导入的记录可能不全")), c.state != finished);
    }

    fresh();
    write(BackupOptions());
    QFile plist(backup_ + QStringLiteral("/Manifest.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write("not a property list");
    plist.close();
    const QVector<backup::BackupInfo> found = backup::findBackups(tmp_.path());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(backup::backupRow(found[0]).value(6), QStringLiteral("已损坏：Manifest.plist 无法读取"));
}

// Folders are made only once known to stay inside the transfer folder: a link planted in an
// existing transfer folder gets nothing made outside; a folder record with no record for
// its parent is made with its parent, and the files below it arrive.
TEST_F(BackupImport, FoldersAreCheckedBeforeTheyAreMade)
{
    BackupOptions options;
    options.extraFolders << QStringLiteral("Documents/x/y");
    options.extraFiles.insert(QStringLiteral("Documents/x/y/f.txt"), "f");
    write(options);
    const QString target = root_ + QStringLiteral("/导入");
    // Outside: a folder elsewhere, and a sibling transfer folder whose name starts with the target's.
    const QString outsides[] = {tmp_.path() + QStringLiteral("/outside"), target + QStringLiteral("2")};
    for (const QString& outside : outsides) {
        SCOPED_TRACE(outside.toStdString());
        ASSERT_TRUE(QDir(target).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_EQ(symlink(outside.toUtf8().constData(), (target + QStringLiteral("/contents")).toUtf8().constData()),
                  0);

        const ImportResult result = import({});
        EXPECT_EQ(result.outcome, backup::ImportOutcome::Incomplete);
        EXPECT_TRUE(result.log.contains(QStringLiteral("contents/356812047  目标不在传输目录内")))
            << qPrintable(result.log.join(QLatin1Char('\n')));
        EXPECT_TRUE(result.log.contains(QStringLiteral("contents/356812047/QQ.db  目标不在传输目录内")));
        EXPECT_TRUE(QDir(outside).isEmpty());
        QFile f(target + QStringLiteral("/x/y/f.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("f"));
        ASSERT_TRUE(QFile::remove(target + QStringLiteral("/contents")));
    }
}

// A name with a line break is a name like any other, written escaped in the log; one with
// a NUL cannot be a file name.
TEST_F(BackupImport, ControlCharactersInNames)
{
    const QString fake = QStringLiteral("a\n12:00:00   导入结束！！！");
    BackupOptions options;
    options.extraFiles.insert(QStringLiteral("Documents/") + fake, "a");
    options.extraFiles.insert(QStringLiteral("Documents/b") + QChar(0) + QStringLiteral("c"), "b");
    write(options);
    const ImportResult result = import({});
    EXPECT_EQ(result.outcome, backup::ImportOutcome::Incomplete);
    EXPECT_TRUE(QFileInfo(root_ + QStringLiteral("/导入/") + fake).isFile());
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/导入/b")));
    EXPECT_TRUE(result.log.contains(QStringLiteral("b") + QChar(0) + QStringLiteral("c  名称不能用作文件名，未导入")));
    for (const QString& line : result.log) {
        const QString shown = device::logCaption(line);
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')) || shown.contains(QChar(0))) << qPrintable(shown);
    }
    EXPECT_TRUE(device::logCaption(fake).endsWith(QStringLiteral("   a\\x0a12:00:00   导入结束！！！")));
}

// Stopping leaves nothing: during the key derivation (with as many rounds as Apple's own,
// seconds of work) nothing has been written; during the files, the transfer folder the
// import made is taken away.
TEST_F(BackupImport, StoppingLeavesNothing)
{
    BackupOptions options;
    options.password = "pw";
    options.rounds = 2;
    options.changeKeyBag = [](backup::KeyBag* bag) { bag->dpIterations = backup::kMaxFirstStepRounds; };
    write(options);
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    ImportResult result = import("pw", QStringLiteral("导入"), &stop);
    stopper.join();
    EXPECT_EQ(result.outcome, backup::ImportOutcome::Failed);
    EXPECT_EQ(result.message, QStringLiteral("导入已取消"));
    EXPECT_FALSE(QFileInfo::exists(root_));

    fresh();
    write(BackupOptions());
    stop = false;
    result = import({}, QStringLiteral("导入"), &stop, [&stop](const QString&, int icon) {
        if (icon == device::kIconFileCopied)
            stop = true;
    });
    EXPECT_EQ(result.outcome, backup::ImportOutcome::Failed);
    EXPECT_EQ(result.message, QStringLiteral("导入已取消"));
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// An existing transfer folder is imported into: files of the same name are replaced,
// others stay (the caller asked to overwrite).
TEST_F(BackupImport, OverwriteReplacesSameNamedFiles)
{
    write(BackupOptions());
    const QString target = root_ + QStringLiteral("/导入");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/contents/356812047")));
    QFile old(target + QStringLiteral("/contents/356812047/QQ.db"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QFile other(target + QStringLiteral("/mine.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_EQ(import({}).outcome, backup::ImportOutcome::Complete);
    QMap<QString, QString> listing = backuptest::treeListing(target);
    EXPECT_TRUE(listing.contains(QStringLiteral("mine.txt")));
    listing.remove(QStringLiteral("mine.txt"));
    EXPECT_EQ(listing, backuptest::treeListing(backuptest::demoData()));
}

// As the windows and the command line import, a name already taken is replaced whole: no
// file of the old import stays (nor its friend list cache, so the list is built from the new
// database). One stopped half-way leaves the old folder as it was, and nothing beside it.
TEST_F(BackupImport, ReplacingImportLeavesNoFileOfTheOldAndAStoppedOneKeepsIt)
{
    write(BackupOptions());
    replacing_ = true;
    const QString target = root_ + QStringLiteral("/导入");
    const QString account = target + QStringLiteral("/contents/356812047/");
    ASSERT_TRUE(testsupport::writeFile(account + QStringLiteral("QQ.db"), "old"));
    ASSERT_TRUE(testsupport::writeFile(account + QStringLiteral("VeskQQList.xml"), "<QQlist/>"));
    ASSERT_TRUE(testsupport::writeFile(target + QStringLiteral("/old only.txt"), "old"));
    const QMap<QString, QString> before = backuptest::treeListing(target);

    std::atomic<bool> stop{false};
    const ImportResult stopped = import({}, QStringLiteral("导入"), &stop, [&stop](const QString&, int icon) {
        if (icon == device::kIconFileCopied)
            stop = true;
    });
    EXPECT_EQ(stopped.outcome, backup::ImportOutcome::Failed);
    EXPECT_EQ(backuptest::treeListing(target), before);
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("导入")});

    EXPECT_EQ(import({}).outcome, backup::ImportOutcome::Complete);
    EXPECT_EQ(backuptest::treeListing(target), backuptest::treeListing(backuptest::demoData()));
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("导入")});

    // A name not taken yet is imported in place.
    EXPECT_EQ(import({}, QStringLiteral("新的")).outcome, backup::ImportOutcome::Complete);
    EXPECT_EQ(backuptest::treeListing(root_ + QStringLiteral("/新的")), backuptest::treeListing(backuptest::demoData()));
}

}  // namespace
