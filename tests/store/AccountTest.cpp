/*
 * Tests for finding account folders and opening an account. accountList keeps only folders whose
 * names pass as account numbers. openAccount fills the session's AccountState with the account,
 * its media, account and caches folders and a generation, then opens QQ.db, reporting a missing
 * database or a file that is not one.
 */
#include "store/Account.h"
#include "store/Database.h"
#include "store/RecordStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace store;

// Only 12345 and 2147483647 pass: 1234 is too short, 12345678901234 too long, and 2147483648 is
// past the largest signed 32-bit number; letters, spaces, tabs and newlines fail, and 54321 is a
// file.
TEST(AccountList, KeepsOnlyFoldersNamedByA32BitNumberOf5To13Characters)
{
    QTemporaryDir dir;
    for (const char* name : {"12345", "1234", "abcde", "2147483648", "2147483647", "99999x", "12345678901234", " 23456",
                             "23457 ", "\t34567", "34568\n"})
        QDir(dir.path()).mkpath(QString::fromLatin1(name));
    testsupport::writeFile(dir.filePath("54321"), "a file, not a folder");

    QStringList got = accountList(dir.path());
    got.sort();
    EXPECT_EQ(got, (QStringList{"12345", "2147483647"}));
}

TEST(AccountList, MissingFolderGivesEmptyList)
{
    EXPECT_TRUE(accountList(QStringLiteral("/nonexistent/chatvane/folder")).isEmpty());
    EXPECT_TRUE(accountList(QString()).isEmpty());
}

TEST(OpenAccount, SetsStateAndGenerationAndReportsMissingDatabase)
{
    QTemporaryDir dir;
    const QString data = dir.path();
    QDir(data).mkpath("11111");
    QDir(data).mkpath("contents/11111");
    testsupport::writeFile(data + "/contents/11111/pluginModel_V3.data", "x");

    RecordStore session;
    QString error;
    // The marker file pluginModel_V3.data gives generation 2. The folders are filled even though
    // QQ.db is missing and nothing is opened.
    EXPECT_EQ(openAccount(session, data, "11111", &error), OpenResult::DatabaseMissing);
    const AccountState& s = session.account;
    EXPECT_EQ(s.account, "11111");
    EXPECT_EQ(s.generation, 2);
    EXPECT_EQ(s.mediaFolder, data + "/11111/");
    EXPECT_EQ(s.accountFolder, data + "/contents/11111/");
    EXPECT_EQ(s.cachesFolder, data + "/Library/Caches/");
    EXPECT_FALSE(session.UniC1.isOpen());
}

TEST(OpenAccount, GenerationOneWithoutMarkerAndGenerationTwoEvenWithOldTable)
{
    QTemporaryDir dir;
    const QString data = dir.path();
    ASSERT_TRUE(testsupport::execSql(data + "/contents/22222/QQ.db", "create table tb_TroopMsg(GroupCode int)"));
    RecordStore session;
    QString error;
    ASSERT_EQ(openAccount(session, data, "22222", &error), OpenResult::Ok) << error.toStdString();
    // Without the marker the account is generation 1.
    EXPECT_EQ(session.account.generation, 1);

    // An empty marker still counts: its presence, not its content, gives generation 2, even with
    // the old tb_TroopMsg table.
    testsupport::writeFile(data + "/contents/22222/pluginModel_V3.data", "");
    ASSERT_EQ(openAccount(session, data, "22222", &error), OpenResult::Ok);
    EXPECT_EQ(session.account.generation, 2);
}

TEST(OpenAccount, FileThatIsNotADatabaseFailsAtTheConnect)
{
    QTemporaryDir dir;
    const QString data = dir.path();
    // 4096 bytes of x exist as QQ.db but are no database: it is not reported missing, but fails at
    // the connect with error text and a closed connection.
    testsupport::writeFile(data + "/contents/33333/QQ.db", QByteArray(4096, 'x'));
    RecordStore session;
    QString error;
    EXPECT_EQ(openAccount(session, data, "33333", &error), OpenResult::ConnectFailed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(session.UniC1.isOpen());
}
