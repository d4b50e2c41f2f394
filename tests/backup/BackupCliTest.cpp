// chatvane-fixtures backup and chatvane-cli backups / import-backup end to end: the built
// programs make an encrypted demo backup, list it, import it, and the imported folder
// reads like the demo data folder.
#include "BackupTestUtil.h"
#include "CliRun.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "backup/KeyBag.h"
#include "fixtures/BackupWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <thread>

#include <sys/stat.h>

namespace {

// Each test gets its own temporary folder with a settings file pointing RecD into it, a password
// file, and one encrypted backup made by the fixtures program, so the CLI runs only touch that
// folder.
class BackupCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        settings_ = tmp_.path() + QStringLiteral("/VeskWX.Dat");
        ASSERT_TRUE(
            testsupport::writeFile(settings_, QStringLiteral("[Global]\nRecD = %1/recd/\n").arg(tmp_.path()).toUtf8()));
        root_ = tmp_.path() + QStringLiteral("/recd/QQRecList");
        backups_ = tmp_.path() + QStringLiteral("/backups");
        passwordFile_ = tmp_.path() + QStringLiteral("/password.txt");
        // The password has a space and non-ASCII letters and ends in a newline, yet the imports
        // with this file succeed, so the CLI drops the trailing newline.
        ASSERT_TRUE(testsupport::writeFile(passwordFile_, "演示 密码\n"));
        QProcess fixtures;
        // The fixtures program writes the backup in db form with the same password and a round
        // count of 2, and a non-zero exit fails setup with its stderr.
        fixtures.start(testsupport::binDir() + QStringLiteral("/chatvane-fixtures"),
                       {QStringLiteral("backup"), backups_ + QStringLiteral("/00008030-001A2B3C4D5E6F70"),
                        QStringLiteral("--form"), QStringLiteral("db"), QStringLiteral("--password"),
                        QStringLiteral("演示 密码"), QStringLiteral("--rounds"), QStringLiteral("2")});
        // A two-minute limit turns a hang into a failure instead of blocking the suite.
        ASSERT_TRUE(fixtures.waitForFinished(120000));
        ASSERT_EQ(fixtures.exitCode(), 0) << fixtures.readAllStandardError().constData();
    }

    // With the property-list converter of the support folder, as the read button has it.
    clitest::Run cli(QStringList args)
    {
        return clitest::runCli(args << QStringLiteral("--settings") << settings_,
                               testsupport::binDir() + QStringLiteral("/support"));
    }

    // import-backup with the password on stdin.
    int importWithStdin(const QString& name, const QByteArray& password, QString* err)
    {
        // Writes the password and closes stdin before waiting, so the CLI sees the end of its
        // input; on a timeout it returns -1 and leaves err unchanged.
        QProcess process;
        process.start(testsupport::binDir() + QStringLiteral("/chatvane-cli"),
                      {QStringLiteral("import-backup"), backup(), name, QStringLiteral("--password-stdin"),
                       QStringLiteral("--settings"), settings_});
        process.write(password);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return -1;
        *err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }

    QString backup() const { return backups_ + QStringLiteral("/00008030-001A2B3C4D5E6F70"); }

    QTemporaryDir tmp_;
    QString settings_;
    QString root_;
    QString backups_;
    QString passwordFile_;
};

TEST_F(BackupCli, ListsImportsAndReads)
{
    // One backup gives one row of seven tab-separated fields; the field at index 3 is not checked.
    clitest::Run run = cli({QStringLiteral("backups"), backups_});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    ASSERT_EQ(run.lines().size(), 1);
    const QStringList row = run.lines()[0].split(QLatin1Char('\t'));
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0], backup());
    EXPECT_EQ(row[1], QStringLiteral("小王的iPhone"));
    EXPECT_EQ(row[2], QStringLiteral("15.4.1"));
    EXPECT_EQ(row[4], QStringLiteral("是"));
    EXPECT_EQ(row[5], QStringLiteral("是"));
    EXPECT_EQ(row[6], QStringLiteral("完成"));

    run = cli({QStringLiteral("import-backup"), backup(), QStringLiteral("8月18号"), QStringLiteral("--password-file"),
               passwordFile_});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // The last line must be the end message, and exactly one line must name the imported database
    // path.
    EXPECT_TRUE(run.lines().last().endsWith(QStringLiteral("   导入结束！！！")));
    EXPECT_TRUE(run.lines().filter(QStringLiteral("   contents/356812047/QQ.db")).size() == 1);
    // The password is nowhere in what was printed.
    EXPECT_FALSE(run.out.contains(QStringLiteral("密码\n")) || run.out.contains(QStringLiteral("演示 密码")));
    const QString imported = root_ + QStringLiteral("/8月18号");

    // The read button's lists come out of it as out of the data folder it was made from.
    for (const QStringList& query : {QStringList{QStringLiteral("friends"), QStringLiteral("356812047")},
                                     QStringList{QStringLiteral("groups"), QStringLiteral("356812047")},
                                     QStringList{QStringLiteral("messages"), QStringLiteral("356812047"),
                                                 QStringLiteral("--friend"), QStringLiteral("294417653")}}) {
        SCOPED_TRACE(qPrintable(query.join(QLatin1Char(0x20))));
        // The folder goes right after the command name, before the rest of the query's arguments.
        QStringList fromImport = QStringList{query[0], imported} + query.mid(1);
        const clitest::Run a = cli(fromImport);
        ASSERT_EQ(a.exitCode, 0) << qPrintable(a.err);
        EXPECT_FALSE(a.lines().isEmpty());
        const clitest::Run b = cli(QStringList{query[0], backuptest::demoData()} + query.mid(1));
        EXPECT_EQ(a.out, b.out);
    }
}

TEST_F(BackupCli, RefusalsExitWithTheirMessage)
{
    struct Case {
        const char* label;
        QStringList args;
        QString message;
    };
    // The folder for the existing-name case is made first, so that case reaches the overwrite
    // question.
    ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/已有")));
    // Each refusal must exit 1 with its message in stderr: a password on the command line, no
    // password at all, an existing name, a slash in the name, a folder that is not a backup, and a
    // folder with no backups to list.
    const Case cases[] = {
        {"plain password argument",
         {QStringLiteral("import-backup"), backup(), QStringLiteral("新"), QStringLiteral("--password"),
          QStringLiteral("x")},
         QStringLiteral("unknown option --password")},
        {"no password",
         {QStringLiteral("import-backup"), backup(), QStringLiteral("新")},
         QStringLiteral("这是加密的备份，请输入备份密码")},
        {"existing name",
         {QStringLiteral("import-backup"), backup(), QStringLiteral("已有"), QStringLiteral("--password-file"),
          passwordFile_},
         QStringLiteral("已存在同名目录，需要覆盖吗？")},
        {"bad name",
         {QStringLiteral("import-backup"), backup(), QStringLiteral("8/18"), QStringLiteral("--password-file"),
          passwordFile_},
         QStringLiteral("目录名称不能包含")},
        {"not a backup",
         {QStringLiteral("import-backup"), tmp_.path(), QStringLiteral("新")},
         QStringLiteral("所选目录不是iPhone备份")},
        {"no backups", {QStringLiteral("backups"), root_}, QStringLiteral("目录里没有iPhone备份")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const clitest::Run run = cli(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
    }
    QString err;
    // A wrong password on stdin fails and creates no folder, and the right one then imports under
    // that same name, so the failed try left nothing in the way.
    EXPECT_EQ(importWithStdin(QStringLiteral("新"), "wrong\n", &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("备份密码不正确"))) << qPrintable(err);
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/新")));
    EXPECT_EQ(importWithStdin(QStringLiteral("新"), "演示 密码\n", &err), 0) << qPrintable(err);
    EXPECT_TRUE(QFileInfo::exists(root_ + QStringLiteral("/新/contents/356812047/QQ.db")));
}

// Hostile and damaged backups through the command line: each its message and exit 1, none
// hangs (the run is cut after two minutes), nothing is left outside or half made; the list
// shows the damaged one with its reason. A password file may start with a byte order mark.
TEST_F(BackupCli, HostileBackupsEndWithAMessage)
{
    // options changes the backup before it is written, damage changes the written folder, message
    // is expected in stderr, and listed is the seventh field of the list row.
    struct Case {
        const char* label;
        std::function<void(fixtures::BackupOptions*)> options;
        std::function<void(const QString& folder)> damage;
        QString message;
        QString listed;  // the backup's state in the list
    };
    // The first two cases break the key bag, so both the list and the import report the backup as
    // damaged; the pipe case lists with the same state as an intact backup, while the import ends
    // with the incomplete-import message.
    const Case cases[] = {
        {"rounds out of bounds",
         [](fixtures::BackupOptions* o) {
             // INT_MAX rounds must be refused by their value, with the number in the message,
             // rather than run.
             o->changeKeyBag = [](backup::KeyBag* bag) { bag->dpIterations = INT_MAX; };
         },
         {}, QStringLiteral("备份清单已损坏：BackupKeyBag 的迭代次数不合理（DPIC 2147483647）"),
         QStringLiteral("已损坏：BackupKeyBag 的迭代次数不合理（DPIC 2147483647）")},
        {"damaged key bag",
         [](fixtures::BackupOptions* o) {
             // Drops 16 bytes of a wrapped class key so that its length is wrong.
             o->changeKeyBag = [](backup::KeyBag* bag) { bag->classKeys[1].wrappedKey.chop(16); };
         },
         {}, QStringLiteral("备份清单已损坏：BackupKeyBag 的类密钥 1 长度不对"),
         QStringLiteral("已损坏：BackupKeyBag 的类密钥 1 长度不对")},
        {"stored file is a pipe", {},
         [](const QString& folder) {
             const QString stored = fixtures::storedBackupFile(folder, fixtures::BackupOptions::Db,
                                                               QStringLiteral("AppDomain-com.tencent.mqq"),
                                                               QStringLiteral("Documents/contents/356812047/QQ.db"));
             ASSERT_TRUE(QFile::remove(stored));
             // Opening a FIFO for reading blocks until a writer comes, so the import must still
             // end on its own within the two-minute limit.
             ASSERT_EQ(mkfifo(stored.toUtf8().constData(), 0600), 0);
         },
         QStringLiteral("导入结束，但好像导入不完整！！！"), QStringLiteral("完成")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = tmp_.path() + QStringLiteral("/hostile/one");
        // The hostile folder is removed each round, so the list sees exactly one backup.
        QDir(tmp_.path() + QStringLiteral("/hostile")).removeRecursively();
        fixtures::BackupOptions options;
        options.password = "演示 密码";
        options.rounds = 2;
        options.wal = true;
        if (c.options)
            c.options(&options);
        QString error;
        ASSERT_TRUE(fixtures::writeBackup(backuptest::demoData(), folder, options, &error)) << qPrintable(error);
        if (c.damage)
            c.damage(folder);
        clitest::Run run = cli({QStringLiteral("backups"), tmp_.path() + QStringLiteral("/hostile")});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        ASSERT_EQ(run.lines().size(), 1);
        // value(6) gives an empty string instead of failing when the row has fewer fields.
        EXPECT_EQ(run.lines()[0].split(QLatin1Char('\t')).value(6), c.listed);
        // --overwrite keeps a folder left by an earlier round from being the reason for refusal.
        run = cli({QStringLiteral("import-backup"), folder, QStringLiteral("坏"), QStringLiteral("--password-file"),
                   passwordFile_, QStringLiteral("--overwrite")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
        // Any entry beyond the setup's files and the hostile folder would be a leftover of the
        // failed import, such as a half-made folder.
        const QStringList known = {QStringLiteral("VeskWX.Dat"), QStringLiteral("backups"), QStringLiteral("hostile"),
                                   QStringLiteral("password.txt"), QStringLiteral("recd")};
        for (const QString& entry : QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            EXPECT_TRUE(known.contains(entry)) << qPrintable(entry);
    }

    // The password file now starts with a UTF-8 byte order mark and ends in CRLF, and the import
    // of the intact backup must still succeed.
    ASSERT_TRUE(testsupport::writeFile(passwordFile_, "\xEF\xBB\xBF演示 密码\r\n"));
    const clitest::Run run = cli({QStringLiteral("import-backup"), backup(), QStringLiteral("带BOM"),
                                  QStringLiteral("--password-file"), passwordFile_});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
}

// Ctrl+C during the key derivation (as many rounds as Apple's own: seconds of work) stops
// it at once: exit 1 with its message, no transfer folder.
TEST_F(BackupCli, InterruptStopsTheDerivation)
{
    const QString folder = tmp_.path() + QStringLiteral("/slow");
    fixtures::BackupOptions options;
    options.password = "演示 密码";
    options.rounds = 2;
    // The key bag asks for kMaxFirstStepRounds rounds, so the derivation lasts long enough to be
    // interrupted.
    options.changeKeyBag = [](backup::KeyBag* bag) { bag->dpIterations = backup::kMaxFirstStepRounds; };
    QString error;
    ASSERT_TRUE(fixtures::writeBackup(backuptest::demoData(), folder, options, &error)) << qPrintable(error);
    QProcess process;
    process.start(testsupport::binDir() + QStringLiteral("/chatvane-cli"),
                  {QStringLiteral("import-backup"), folder, QStringLiteral("停"), QStringLiteral("--password-file"),
                   passwordFile_, QStringLiteral("--settings"), settings_});
    ASSERT_TRUE(process.waitForStarted());
    // Once it says it is deriving the key.
    while (!process.readAllStandardOutput().contains("正在由备份密码生成密钥") && process.waitForReadyRead(60000)) {
    }
    ::kill(pid_t(process.processId()), SIGINT);
    // SIGINT goes out once the key message appears, or after a minute with no output; the process
    // must exit normally with code 1, so the interrupt is handled and does not kill it.
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("导入已取消")));
    // No folder for the import name may exist after cancelling.
    EXPECT_FALSE(QFileInfo::exists(root_ + QStringLiteral("/停")));
}

TEST_F(BackupCli, HelpDescribesTheBackupCommands)
{
    const clitest::Run run = cli({QStringLiteral("--help")});
    // The general help must list both backup commands with their descriptions.
    EXPECT_TRUE(run.out.contains(QStringLiteral("  backups [FOLDER]\n      list the iPhone backups"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n      import the QQ records of the backup")));
    // --help after a subcommand must exit 0 and say that Ctrl+C stops the import.
    const clitest::Run one = cli({QStringLiteral("import-backup"), QStringLiteral("--help")});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.out.contains(QStringLiteral("Ctrl+C stops it")));
}

}  // namespace
