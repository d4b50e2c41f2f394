// Imports of fixture backups through the library: every form gives back the data folder
// byte for byte (less Library/Caches, with file times), and each fault its message with
// nothing written outside the transfer folder.
#include "BackupTestUtil.h"

#include "backup/BackupImport.h"
#include "device/QQTransfer.h"
#include "fixtures/BackupWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using fixtures::BackupOptions;

struct Form {
    const char* label;
    BackupOptions::Form form;
    const char* password;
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

    ImportResult import(const QByteArray& password, const QString& name = QStringLiteral("导入"))
    {
        ImportResult result;
        backup::ImportCallbacks callbacks;
        callbacks.log = [&result](const QString& text, int) { result.log << text; };
        backup::TBackupImport run(callbacks);
        result.outcome = run.Run(backup::readBackupInfo(backup_), password, root_, name, &result.message);
        return result;
    }

    QString stored(const BackupOptions& options, const QString& relative) const
    {
        return fixtures::storedBackupFile(backup_, options.form, options.domain, relative);
    }

    QTemporaryDir tmp_;
    QString root_;
    QString backup_;
};

TEST_F(BackupImport, EveryFormGivesBackTheDataFolder)
{
    const Form forms[] = {
        {"db", BackupOptions::Db, ""},
        {"mbdb", BackupOptions::Mbdb, ""},
        {"db encrypted", BackupOptions::Db, "秘密 pass"},
        {"mbdb encrypted", BackupOptions::Mbdb, "秘密 pass"},
    };
    const QMap<QString, QString> expected = backuptest::treeListing(backuptest::demoData());
    ASSERT_GT(expected.size(), 10);
    for (const Form& form : forms) {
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
    const auto lengthen = [](const QString& stored) {
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(QByteArray(100, 'x')), 100);
    };
    const Case cases[] = {
        {"truncated db", BackupOptions::Db, "", truncate, QStringLiteral("文件不完整")},
        {"truncated encrypted mbdb", BackupOptions::Mbdb, "pw", truncate, QStringLiteral("文件不完整")},
        {"longer than recorded", BackupOptions::Db, "", lengthen, QStringLiteral("文件比备份清单记录的大")},
        {"missing", BackupOptions::Db, "", remove, QStringLiteral("备份中缺少此文件")},
        {"missing encrypted", BackupOptions::Db, "pw", remove, QStringLiteral("备份中缺少此文件")},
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
        write(options);
        c.damage(stored(options, db));
        const ImportResult result = import(options.password);
        EXPECT_EQ(result.outcome, backup::ImportOutcome::Incomplete);
        EXPECT_EQ(result.message, QStringLiteral("导入结束，但好像导入不完整！！！"));
        EXPECT_EQ(result.log.filter(QStringLiteral("contents/356812047/QQ.db  ") + c.logged).size(), 1)
            << qPrintable(result.log.join(QLatin1Char('\n')));
        EXPECT_TRUE(result.log.contains(QStringLiteral("../../escape.txt  名称不能用作文件名，未导入")));
        const QString target = root_ + QStringLiteral("/导入");
        // Everything else arrived; the faulty file is not there at all.
        QMap<QString, QString> expected = backuptest::treeListing(backuptest::demoData());
        expected.remove(QStringLiteral("contents/356812047/QQ.db"));
        EXPECT_EQ(backuptest::treeListing(target), expected);
        // Nothing but the transfer folder below the test folder's transfer root, no part files.
        EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("导入")});
        EXPECT_FALSE(QFileInfo::exists(tmp_.path() + QStringLiteral("/recd/escape.txt")));
        EXPECT_FALSE(QFileInfo::exists(tmp_.path() + QStringLiteral("/escape.txt")));
        EXPECT_TRUE(QDir(target + QStringLiteral("/contents/356812047"))
                        .entryList({QStringLiteral(".transfer-*")}, QDir::Hidden | QDir::Files)
                        .isEmpty());
    }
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

}  // namespace
