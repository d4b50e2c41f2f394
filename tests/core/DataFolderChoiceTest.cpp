// Which account the account box selects, what start-up restores, what taking a data folder
// fills in and writes, and the transfer folder listing.
#include "core/DataFolderChoice.h"
#include "core/TransferFolders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A data folder holding the given account folders (and a file named like an account).
QString makeDataFolder(const QTemporaryDir& dir, const QString& name, const QStringList& accounts)
{
    // Account folders are made first, then the data folder itself, so an empty account list still
    // gives a folder.
    const QString folder = dir.filePath(name);
    for (const QString& a : accounts)
        QDir().mkpath(folder + "/" + a);
    QDir().mkpath(folder);
    // The file named 99999 looks like an account id, so a test that lists accounts also shows that
    // plain files are left out.
    testsupport::writeFile(folder + "/99999", "a file, not an account");
    return folder;
}

// Takes the list by value and sorts the copy, so listings compare the same whatever order the
// directory gives.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
}  // namespace

TEST(AccountSelection, LastIdElseFirstElseNothing)
{
    const QStringList two{"11111", "22222"};
    EXPECT_EQ(core::accountIndexToSelect(two, "22222"), 1);
    EXPECT_EQ(core::accountIndexToSelect(two, "33333"), 0);
    EXPECT_EQ(core::accountIndexToSelect(two, ""), 0);
    // A stored id that is only a prefix, 2222 against 22222, falls back to index 0 like an unknown
    // id. An empty list gives -1 whatever the id.
    EXPECT_EQ(core::accountIndexToSelect(two, "2222"), 0) << "whole-text match only";
    EXPECT_EQ(core::accountIndexToSelect({}, "11111"), -1);
    EXPECT_EQ(core::accountIndexToSelect({}, ""), -1);
}

class RestoreDataFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The settings file lives in the temporary folder, so each test starts with no stored values.
    core::Settings settings{dir.filePath("VeskWX.Dat")};
};

TEST_F(RestoreDataFolder, RememberOffRestoresNothingEvenWithPathAndLastId)
{
    const QString data = makeDataFolder(dir, "data", {"11111", "22222"});
    settings.writeString("Dirver_QQ", "Path", data);
    settings.writeString("Dirver_QQ", "LastID", "22222");
    // With Remember stored as 0, nothing is restored even though Path and LastID point at a real
    // folder and account.
    settings.writeString("Global_QQ", "Remember", "0");
    const core::RestoredDataFolder r = core::restoreDataFolder(settings);
    EXPECT_FALSE(r.remember);
    EXPECT_FALSE(r.restored);
    EXPECT_TRUE(r.view.folder.isEmpty());
    EXPECT_TRUE(r.view.accounts.isEmpty());
}

TEST_F(RestoreDataFolder, SelectsLastIdOrTheFirstAccountWhenItIsGone)
{
    const QString data = makeDataFolder(dir, "data", {"11111", "22222"});
    settings.writeString("Dirver_QQ", "Path", data);
    settings.writeString("Dirver_QQ", "LastID", "22222");
    core::RestoredDataFolder r = core::restoreDataFolder(settings);
    ASSERT_TRUE(r.restored);
    EXPECT_TRUE(r.remember);
    EXPECT_EQ(r.view.folder, data);
    EXPECT_EQ(sorted(r.view.accounts), (QStringList{"11111", "22222"}));
    EXPECT_EQ(r.view.accounts.value(r.view.selected), "22222");

    // Once the remembered account 22222 is gone, restore falls back to the only one left, 11111 at
    // index 0.
    QDir(data + "/22222").removeRecursively();
    r = core::restoreDataFolder(settings);
    EXPECT_EQ(r.view.accounts, QStringList{"11111"});
    EXPECT_EQ(r.view.selected, 0);
}

TEST_F(RestoreDataFolder, MissingPathLeavesBothBoxesEmpty)
{
    settings.writeString("Dirver_QQ", "Path", dir.filePath("gone"));
    settings.writeString("Dirver_QQ", "LastID", "11111");
    const core::RestoredDataFolder r = core::restoreDataFolder(settings);
    EXPECT_TRUE(r.remember);
    EXPECT_FALSE(r.restored);
    EXPECT_TRUE(r.view.folder.isEmpty());
    EXPECT_EQ(r.view.selected, -1);
    // The missing folder's path stays in the settings file rather than being cleared.
    EXPECT_EQ(settings.readString("Dirver_QQ", "Path", ""), dir.filePath("gone")) << "Path is not written back";
}

TEST_F(RestoreDataFolder, ChineseFolderPath)
{
    const QString data = makeDataFolder(dir, QStringLiteral("8月18号的聊天记录"), {"12345678"});
    settings.writeString("Dirver_QQ", "Path", data);
    // A fresh Settings on the same file shows that the Chinese path survives being written to disk
    // and read back.
    const core::RestoredDataFolder r = core::restoreDataFolder(core::Settings(dir.filePath("VeskWX.Dat")));
    ASSERT_TRUE(r.restored);
    EXPECT_EQ(r.view.folder, data);
    EXPECT_EQ(r.view.accounts, QStringList{"12345678"});
    EXPECT_EQ(r.view.selected, 0);
}

TEST_F(RestoreDataFolder, TakingAFolderWritesPathEvenWithoutAccounts)
{
    // The test expects neither abcde nor 1234 to be taken as an account, so the view lists none,
    // yet Path is still written.
    const QString empty = makeDataFolder(dir, "no-accounts", {"abcde", "1234"});
    bool written = false;
    const core::DataFolderView v = core::takeDataFolder(settings, empty, &written);
    EXPECT_TRUE(written);
    EXPECT_EQ(v.folder, empty);
    EXPECT_TRUE(v.accounts.isEmpty());
    EXPECT_EQ(v.selected, -1);
    // The path is checked through a new Settings, so it must be on disk and not only in the object
    // that wrote it.
    EXPECT_EQ(core::Settings(dir.filePath("VeskWX.Dat")).readString("Dirver_QQ", "Path", ""), empty);
}

TEST_F(RestoreDataFolder, TakingAFolderSelectsLastIdAndLeavesLastIdAlone)
{
    const QString data = makeDataFolder(dir, "data", {"11111", "22222", "33333"});
    settings.writeString("Dirver_QQ", "LastID", "33333");
    // The stored LastID 33333 is selected among the three accounts, and the setting is not
    // rewritten.
    const core::DataFolderView v = core::takeDataFolder(settings, data);
    EXPECT_EQ(v.accounts.value(v.selected), "33333");
    EXPECT_EQ(settings.readString("Dirver_QQ", "LastID", ""), "33333");
}

TEST(ListSubfolders, OnlyFoldersInAnyNameAndNothingForAMissingRoot)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("QQRecList");
    // A missing root and an empty root both give an empty list. Later, hidden folders and Chinese
    // names are listed, while the plain file is not.
    EXPECT_TRUE(core::ListSubfolders(root).isEmpty());
    QDir().mkpath(root);
    EXPECT_TRUE(core::ListSubfolders(root).isEmpty());
    QDir().mkpath(root + QStringLiteral("/8月18号的聊天记录"));
    QDir().mkpath(root + "/.hidden");
    testsupport::writeFile(root + "/a file", "x");
    EXPECT_EQ(sorted(core::ListSubfolders(root)), (QStringList{".hidden", QStringLiteral("8月18号的聊天记录")}));
}
