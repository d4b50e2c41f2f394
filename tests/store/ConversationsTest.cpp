// Friend and group conversations: the labels of the message rows, the picture list, the
// count label and conversation state, the group list in both data generations, and two
// read sessions side by side.
#include "StoreTestData.h"

#include "platform/MessageBox.h"
#include "store/Conversations.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

// Looks the column up by name through columnIndex, so the checks hold wherever the view places
// that column.
QString col(const ResultTable& t, int row, const char* name) { return t.text(row, t.columnIndex(name)); }

// One message kind: type and flag go into the table, and mes0, type0 and flag0 are the labels the
// view must show for them.
struct KindCase {
    int type;
    int flag;
    const char* content;
    const char* mes0;
    const char* type0;
    const char* flag0;
};

// Row i gets time 1370000000 + i*61 and msgId 500 + i in friendSql, so the view's time order is
// the order of this table. The last entry uses flag 2, which has no direction label.
const KindCase kKinds[] = {
    {0, 0, "你好", "你好", "文字", "我"},
    {1, 1, "{pic}", "@双击打开图片", "图片", "对方"},
    {3, 0, "v.amr", "@双击打开语音留言", "语音", "我"},
    {5, 1, "kind five", "kind five", "", "对方"},
    {12, 0, "abc", "@视频通话abc", "视频", "我"},
    {35, 1, "mail", "mail", "邮件", "对方"},
    {47, 0, "[e]", "[e]", "Emoji", "我"},
    {0, 2, "flag two", "flag two", "文字", ""},
};

// Adds one message per kind for friend 10001 to the storetest message table, plus one message of
// friend 20002 that the view for 10001 must leave out.
QString friendSql()
{
    QString sql = storetest::kMessageTable;
    // Inserted newest first: the view must still run oldest to newest.
    for (int i = int(std::size(kKinds)) - 1; i >= 0; --i)
        sql += QStringLiteral("insert into tb_message values(10001, %1, %2, %3, '%4', %5, 'x');")
                   .arg(1370000000 + i * 61)
                   .arg(kKinds[i].type)
                   .arg(kKinds[i].flag)
                   .arg(QString::fromUtf8(kKinds[i].content))
                   .arg(500 + i);
    // This row has the same time as the oldest 10001 row, so only the uin filter keeps it out of
    // the count of 8.
    sql += "insert into tb_message values(20002, 1370000000, 0, 0, 'other friend', 900, 'x');";
    return sql;
}

}  // namespace

// The count label counts only the 8 rows of 10001. The four label columns lead, and every stored
// column follows them.
TEST(FriendConversation, LabelsEveryKindAndDirectionInTimeOrder)
{
    storetest::Account account(friendSql());
    const FriendConversation shown = showFriendConversation(account.store, "10001");
    ASSERT_TRUE(shown.ok) << shown.error.toStdString();
    EXPECT_EQ(shown.countLabel, QString::fromUtf8("共 8 条"));

    const ResultTable& rows = account.store.UniQ1.result();
    // Only the first four positions are fixed; the stored columns are only required to sit at
    // index 4 or later.
    EXPECT_EQ(rows.columnNames().mid(0, 4), QStringList({"mes0", "type0", "flag0", "time0"}));
    for (const char* name : {"uin", "time", "type", "flag", "content", "msgId", "extra"})
        EXPECT_GE(rows.columnIndex(name), 4) << name;
    ASSERT_EQ(rows.rowCount(), int(std::size(kKinds)));
    // Row i must match kKinds[i]. This holds only because the view sorts by time, since friendSql
    // inserted i = 7 down to 0.
    for (int i = 0; i < rows.rowCount(); ++i) {
        SCOPED_TRACE(kKinds[i].type);
        EXPECT_EQ(col(rows, i, "mes0"), QString::fromUtf8(kKinds[i].mes0));
        EXPECT_EQ(col(rows, i, "type0"), QString::fromUtf8(kKinds[i].type0));
        EXPECT_EQ(col(rows, i, "flag0"), QString::fromUtf8(kKinds[i].flag0));
        // msgId ties each row back to its kKinds entry without relying on the labels.
        EXPECT_EQ(col(rows, i, "msgId"), QString::number(500 + i));
    }
    // Row 3 is kind 5. Its type0 compared equal to an empty text above, and here it must be SQL
    // NULL, which text() alone cannot tell from an empty string.
    EXPECT_TRUE(rows.isNull(3, rows.columnIndex("type0")));  // kind 5 has no label
    // time0 keeps only hours and minutes: 1370000000 shows as 11:33 and its 20 seconds are
    // dropped.
    EXPECT_EQ(col(rows, 0, "time0"), "2013-05-31 11:33");
}

// Of the eight kinds only type 1 is a picture. It is row i = 1 with time 1370000000 + 61, so its
// time0 keeps the seconds (11:34:21), where the message view would show 11:34.
TEST(FriendConversation, PictureListHoldsOnlyThePicturesWithSeconds)
{
    storetest::Account account(friendSql());
    ASSERT_TRUE(showFriendConversation(account.store, "10001").ok);
    const ResultTable& pics = account.store.UniQPic1.result();
    ASSERT_EQ(pics.rowCount(), 1);
    EXPECT_EQ(pics.columnNames().first(), "time0");
    EXPECT_EQ(col(pics, 0, "time0"), "2013-05-31 11:34:21");
    EXPECT_EQ(col(pics, 0, "uin"), "10001");
    EXPECT_EQ(col(pics, 0, "content"), "{pic}");
    EXPECT_EQ(col(pics, 0, "msgId"), "501");
}

TEST(FriendConversation, RecordsTheFriendAndStampOnlyWhenTheQueriesRun)
{
    storetest::Account account(friendSql());
    ASSERT_TRUE(showFriendConversation(account.store, "10001").ok);
    EXPECT_EQ(account.store.conversation.currentFriend, "10001");
    // The stamp equals the time of row 0, the oldest message of 10001.
    EXPECT_EQ(account.store.conversation.conversationStamp, "1370000000");

    // A friend with no messages is still a successful read. ok is true, the count is 0, and the
    // friend is recorded with an empty stamp.
    const FriendConversation none = showFriendConversation(account.store, "30003");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.countLabel, QString::fromUtf8("共 0 条"));
    EXPECT_EQ(account.store.conversation.currentFriend, "30003");
    EXPECT_EQ(account.store.conversation.conversationStamp, "");

    // Shows 10001 again so the refused call below can be seen to leave this state as it was.
    ASSERT_TRUE(showFriendConversation(account.store, "10001").ok);
    // A number from a tampered cache file never reaches the statement: it fails like a
    // missing table, and the state keeps the friend shown before.
    const FriendConversation refused = showFriendConversation(account.store, "10001 or 1=1");
    // The refused number empties both result tables, UniQ1 and UniQPic1, but keeps the previous
    // friend and stamp.
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.countLabel, QString::fromUtf8("共 0 条"));
    EXPECT_EQ(account.store.UniQ1.rowCount(), 0);
    EXPECT_EQ(account.store.UniQPic1.rowCount(), 0);
    EXPECT_EQ(account.store.conversation.currentFriend, "10001");
    EXPECT_EQ(account.store.conversation.conversationStamp, "1370000000");
}

// Only the group table exists, so the message query fails. The count label still reads zero and
// error carries the engine's message.
TEST(FriendConversation, AMissingMessageTableGivesZeroCountAndTheEngineText)
{
    storetest::Account account("create table tb_troop(GroupCode integer, GroupName text);");
    const FriendConversation shown = showFriendConversation(account.store, "10001");
    EXPECT_FALSE(shown.ok);
    EXPECT_EQ(shown.countLabel, QString::fromUtf8("共 0 条"));
    EXPECT_TRUE(shown.error.contains("no such table")) << shown.error.toStdString();
}

namespace {
// Generation-one layout: the messages of every group sit in one tb_TroopMsg table, keyed by
// GroupCode.
const char* const kTroopTables =
    "create table tb_troop(GroupCode integer, GroupName text);"
    "create table tb_TroopMsg(GroupCode integer, MsgTime integer, sMsgType integer, strMsg text, "
    "senduin integer, nickName text, msgId integer);";
}

TEST(GroupList, GenerationOneListsGroupsWithMessagesNewestFirstAndNamelessOnesByNumber)
{
    // Group 222 has a message but no tb_troop row, so its number is used as its name. Group 333
    // has a name but no message and is left out.
    storetest::Account account(QString(kTroopTables)
                               + "insert into tb_troop values(111, '老同学'), (333, 'no messages');"
                                 "insert into tb_TroopMsg values(111, 1370000000, 0, 'a', 1, 'n1', 1);"
                                 "insert into tb_TroopMsg values(222, 1370003600, 0, 'b', 2, 'n2', 2);");
    const GroupListResult list = LoadGroupList(account.store, 1);
    ASSERT_TRUE(list.ok) << list.error.toStdString();
    EXPECT_FALSE(list.lastChatHidden);
    const ResultTable& groups = account.store.UniQ4.result();
    ASSERT_EQ(groups.rowCount(), 2);
    // The 1 selects the generation-one row layout, matching the generation passed to
    // LoadGroupList. Row 0 is group 222 because 1370003600 is newer than 1370000000.
    const GroupRow newest = groupRowAt(groups, 1, 0);
    const GroupRow older = groupRowAt(groups, 1, 1);
    EXPECT_EQ(newest.name, "222");
    EXPECT_EQ(newest.code, "222");
    // 1370003600 is one hour after 1370000000, so the last chat reads 12:33 against 11:33.
    EXPECT_EQ(newest.lastChat, "2013-05-31 12:33");
    EXPECT_EQ(older.name, QString::fromUtf8("老同学"));
    EXPECT_EQ(older.code, "111");
}

TEST(GroupList, GenerationTwoListsEveryGroupInTableOrderWithoutLastChat)
{
    // The trailing 2 builds the account as generation two: each group's messages sit in their own
    // tb_TroopMsg_<code> table, and the list comes from tb_troop alone in table order.
    storetest::Account account(
        "create table tb_troop(GroupCode integer, GroupName text);"
        "insert into tb_troop values(444, ''), (111, '老同学');"
        "create table tb_TroopMsg_111(MsgTime integer, sMsgType integer, strMsg text, senduin integer, "
        "nickName text, msgId integer);"
        "insert into tb_TroopMsg_111 values(1370000000, 12, 'abc', 7, '小明', 9);",
        2);
    const GroupListResult list = LoadGroupList(account.store, 2);
    ASSERT_TRUE(list.ok) << list.error.toStdString();
    EXPECT_TRUE(list.lastChatHidden);
    const ResultTable& groups = account.store.UniQ4.result();
    ASSERT_EQ(groups.rowCount(), 2);
    EXPECT_EQ(groupRowAt(groups, 2, 0).code, "444");
    // The empty GroupName stays empty here; the number is not put in its place.
    EXPECT_EQ(groupRowAt(groups, 2, 0).name, "");
    EXPECT_EQ(groupRowAt(groups, 2, 0).lastChat, "");
    EXPECT_EQ(groupRowAt(groups, 2, 1).name, QString::fromUtf8("老同学"));

    // Type 12 is labelled the same way as in the friend view, with the content appended to the
    // video-call label.
    ASSERT_TRUE(showGroupConversation(account.store, 2, "111"));
    const ResultTable& rows = account.store.UniQ5.result();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(col(rows, 0, "mes0"), QString::fromUtf8("@视频通话abc"));
    EXPECT_EQ(col(rows, 0, "type0"), QString::fromUtf8("视频"));
    EXPECT_EQ(col(rows, 0, "time0"), "2013-05-31 11:33");
    EXPECT_EQ(col(rows, 0, "nickName"), QString::fromUtf8("小明"));
    EXPECT_EQ(col(rows, 0, "senduin"), "7");

    // A group with no message table, or a code that is no number: silently empty.
    platform::test::clearBoxes();
    // Group 444 has no message table, and the other two codes are not decimal integers. Each call
    // returns false and leaves UniQ5 empty.
    for (const char* code : {"444", "111 union select 1,2,3,4,5,6,7,8,9", "abc"}) {
        EXPECT_FALSE(showGroupConversation(account.store, 2, code)) << code;
        EXPECT_EQ(account.store.UniQ5.rowCount(), 0) << code;
    }
    // None of the three failures shows a message box.
    EXPECT_TRUE(platform::test::shownBoxes().empty());
}

// Both 111 rows were inserted newest first. The view orders them by MsgTime and leaves out group
// 222.
TEST(GroupList, GenerationOneGroupShowsOnlyItsOwnMessagesOldestFirst)
{
    storetest::Account account(QString(kTroopTables)
                               + "insert into tb_TroopMsg values(111, 1370000100, 3, 'v', 1, 'n1', 2);"
                                 "insert into tb_TroopMsg values(111, 1370000000, 1, 'p', 1, 'n1', 1);"
                                 "insert into tb_TroopMsg values(222, 1370000050, 0, 'other', 2, 'n2', 3);");
    ASSERT_TRUE(showGroupConversation(account.store, 1, "111"));
    const ResultTable& rows = account.store.UniQ5.result();
    ASSERT_EQ(rows.rowCount(), 2);
    // The picture (1370000000) comes before the voice message (1370000100).
    EXPECT_EQ(col(rows, 0, "mes0"), QString::fromUtf8("@双击打开图片"));
    EXPECT_EQ(col(rows, 1, "mes0"), QString::fromUtf8("@双击打开语音留言"));
    EXPECT_EQ(col(rows, 1, "type0"), QString::fromUtf8("语音"));
}

// Only the friend message table exists, so the generation-one list query fails with the engine's
// text.
TEST(GroupList, AFailedListQueryReturnsTheEngineText)
{
    storetest::Account account(storetest::kMessageTable);
    const GroupListResult list = LoadGroupList(account.store, 1);
    EXPECT_FALSE(list.ok);
    EXPECT_TRUE(list.error.contains("no such table")) << list.error.toStdString();
}

// Two reads of two data folders in one process: each session keeps its own account,
// connection and conversation, and a new read in one leaves the other as it was.
TEST(ReadSession, TwoSessionsOfTwoDataFoldersDoNotDisturbEachOther)
{
    // Each Account takes its SQL, its generation and its account number, and gets its own data
    // folder, which the ASSERT_NE below checks.
    storetest::Account first(friendSql(), 1, QStringLiteral("11111"));
    storetest::Account second(QString::fromLatin1(storetest::kMessageTable)
                                  + "insert into tb_message values(30003, 1380000000, 0, 1, 'second folder', 7, 'x');",
                              2, QStringLiteral("22222"));
    ASSERT_NE(first.dataFolder, second.dataFolder);
    ASSERT_TRUE(showFriendConversation(first.store, "10001").ok);
    ASSERT_TRUE(showFriendConversation(second.store, "30003").ok);

    // Holds what the first session recorded after its first read. It is checked again after the
    // second session reads.
    auto expectFirst = [&] {
        EXPECT_EQ(first.store.account.account, "11111");
        EXPECT_EQ(first.store.account.dataFolder, first.dataFolder);
        EXPECT_EQ(first.store.account.generation, 1);
        EXPECT_EQ(first.store.conversation.currentFriend, "10001");
        EXPECT_EQ(first.store.conversation.conversationStamp, "1370000000");
        EXPECT_EQ(first.store.UniQ1.rowCount(), int(std::size(kKinds)));
    };
    auto expectSecond = [&] {
        EXPECT_EQ(second.store.account.account, "22222");
        EXPECT_EQ(second.store.account.dataFolder, second.dataFolder);
        EXPECT_EQ(second.store.account.generation, 2);
        EXPECT_EQ(second.store.conversation.currentFriend, "30003");
        EXPECT_EQ(second.store.conversation.conversationStamp, "1380000000");
        // This ASSERT leaves only the lambda, so the test still runs past a failure here.
        ASSERT_EQ(second.store.UniQ1.rowCount(), 1);
        EXPECT_EQ(col(second.store.UniQ1.result(), 0, "content"), "second folder");
    };
    expectFirst();
    expectSecond();

    // Reading again in the first session (another friend, then the account anew) changes
    // nothing in the second.
    ASSERT_TRUE(showFriendConversation(first.store, "20002").ok);
    QString error;
    ASSERT_EQ(openAccount(first.store, first.dataFolder, QStringLiteral("11111"), &error), OpenResult::Ok);
    ASSERT_TRUE(showFriendConversation(first.store, "10001").ok);
    expectSecond();
    // 99999 has no messages, yet the read succeeds and is recorded in the second session only.
    ASSERT_TRUE(showFriendConversation(second.store, "99999").ok);
    expectFirst();
    EXPECT_EQ(second.store.conversation.currentFriend, "99999");
}
