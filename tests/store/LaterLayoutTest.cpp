// Accounts of later QQ versions: one table per friend (tb_c2cMsg_<uin>, listed in
// tb_c2cTables), tb_message left beside them, group names in tb_troop_new. The layout is
// found from the tables; a friend's conversation is its table and the tb_message rows it
// lacks; system conversations stand apart in the friend list; a table name that is not
// tb_c2cMsg_<digits> never reaches a statement.
#include "StoreTestData.h"

#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "store/AccountNicknames.h"
#include "store/ContactCache.h"
#include "store/Conversations.h"
#include "store/DateJump.h"
#include "store/FriendTables.h"
#include "store/Search.h"
#include "store/SearchAll.h"
#include "store/SearchIndex.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace store;

namespace {

// Column list appended after a table name in the create statements below. Its eight columns fix
// the order of every insert's values into a friend table, while the tb_message rows in unionSql
// carry seven values.
const char* const kFriendTable =
    "(uin integer, time integer, type integer, flag integer, read integer, content text, msgId integer, picUrl text)";

// Collects the text of one named column, row by row from the top, so a test can compare a whole
// column with one list.
QStringList column(const ResultTable& t, const char* name)
{
    QStringList values;
    const int c = t.columnIndex(QString::fromLatin1(name));
    for (int r = 0; r < t.rowCount(); ++r)
        values << t.text(r, c);
    return values;
}

// Fixture for the tests that build or read the search index; each of them gets a temporary cache
// folder of its own.
class LaterLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index goes to a cache folder of the test's own.
        ASSERT_TRUE(m_cache.isValid());
        // Pointing XDG_CACHE_HOME at the temporary folder makes cache locations on XDG platforms
        // resolve inside it, so no index is shared between tests or kept between runs.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    }
    // Removed with the fixture, together with whatever cache files were written into it.
    QTemporaryDir m_cache;
};

// Each name either yields its digits as the friend number or is refused. The refused names include
// ones carrying SQL, a schema prefix, a sign, non-ASCII digits, a nineteen-digit number and other
// tables sharing the prefix.
TEST(FriendTableName, OnlyThePrefixAndDigitsPass)
{
    struct Case {
        const char* name;
        const char* uin;  // nullptr: refused
    } cases[] = {
        {"tb_c2cMsg_10001", "10001"},
        {"TB_C2CMSG_10001", "10001"},
        {"tb_c2cMsg_010001", "10001"},
        {"tb_c2cMsg_", nullptr},
        {"tb_c2cMsg_10001a", nullptr},
        {"tb_c2cMsg_-1", nullptr},
        {"tb_c2cMsg_1 union select 1", nullptr},
        {"tb_c2cMsg_1;drop table tb_message", nullptr},
        {"tb_c2cMsg_１２３", nullptr},  // full-width digits
        {"tb_c2cMsg_1234567890123456789", nullptr},
        {"tb_recentC2CMsg", nullptr},
        {"tb_c2cTables", nullptr},
        {"main.tb_c2cMsg_1", nullptr},
    };
    // For accepted names the number comes back without leading zeros and whatever the prefix's
    // letter case: "tb_c2cMsg_010001" gives "10001".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString uin;
        // Success must match whether the case expects a number at all.
        EXPECT_EQ(friendTableName(QString::fromUtf8(c.name), &uin), c.uin != nullptr);
        if (c.uin) {
            EXPECT_EQ(uin, QString::fromLatin1(c.uin));
        }
    }
}

// Discussion tables follow the same digits-only rule. List and member tables sharing the prefix, a
// different prefix and names with trailing SQL are all refused.
TEST(DiscussionTableName, OnlyThePrefixAndDigitsPass)
{
    QString uin;
    EXPECT_TRUE(discussionTableName(QStringLiteral("tb_discussGrp_2087654321"), &uin));
    EXPECT_EQ(uin, QStringLiteral("2087654321"));
    for (const char* bad : {"tb_discussGrp_list", "tb_discussGrp_member", "tb_discussGrp_", "tb_discussGrp_1 where 0",
                            "tb_DiscussMsg_1", "tb_discussGrp_1;drop table x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(discussionTableName(QString::fromLatin1(bad), &uin));
    }
}

// Each case builds an account from its SQL and checks what detection read: the layout, the
// generation, the listed friend tables, whether tb_message exists and which table holds group
// names.
TEST(LayoutDetection, FromTheTablesPresent)
{
    struct Case {
        const char* what;
        QString sql;
        bool marker;
        FriendLayout layout;
        int generation;
        QStringList friends;
        bool messageTable;
        const char* troop;
    } cases[] = {
        {"the 2013 layout", QString::fromLatin1(storetest::kMessageTable) + "create table tb_troop(GroupCode integer);",
         false, FriendLayout::SingleTable, 1, {}, true, "tb_troop"},
        {"the 2013 layout with its marker", QString::fromLatin1(storetest::kMessageTable), true,
         FriendLayout::SingleTable, 2, {}, true, "tb_troop"},
        {"friend tables only", QStringLiteral("create table tb_c2cMsg_10001%1;create table tb_troop_new(groupCode integer);")
                                   .arg(QLatin1String(kFriendTable)),
         false, FriendLayout::PerFriendTables, 2, {"10001"}, false, "tb_troop_new"},
        {"an empty list, tb_message kept",
         QString::fromLatin1(storetest::kMessageTable) + "create table tb_c2cTables(uin text);", false,
         FriendLayout::PerFriendTables, 2, {}, true, "tb_troop"},
        {"both group name tables",
         QStringLiteral("create table tb_c2cMsg_10002%1;create table tb_troop(GroupCode integer);"
                        "create table tb_troop_new(groupCode integer);")
             .arg(QLatin1String(kFriendTable)),
         false, FriendLayout::PerFriendTables, 2, {"10002"}, false, "tb_troop"},
    };
    // tb_c2cTables alone, even empty and beside tb_message, makes the layout per-friend, and
    // per-friend layouts report generation 2 without the marker. With both group name tables,
    // tb_troop is chosen, and tb_troop is reported even where no group table exists, as in the
    // marker case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker cases pass 2 instead of 1. A lone tb_message then reports generation 2 rather
        // than 1.
        storetest::Account account(c.sql, c.marker ? 2 : 1);
        const AccountState& s = account.store.account;
        EXPECT_EQ(s.friendLayout, c.layout);
        EXPECT_EQ(s.generation, c.generation);
        EXPECT_EQ(s.friendTables.keys(), c.friends);
        EXPECT_EQ(s.messageTable, c.messageTable);
        EXPECT_EQ(s.troopTable, QString::fromLatin1(c.troop));
    }
}

// Friend 10001: its table and older rows in tb_message, one of them the same message
// (msgId and time), one with the same msgId at another time (two messages). Friend 10002 is
// only in tb_message; 10000 is a system conversation.
QString unionSql()
{
    // %1 is the friend table column list and %2 the tb_message create from the shared test data.
    // tb_c2cTables also lists tb_recentC2CMsg, whose name fails friendTableName, so its row must
    // show up in no conversation, list or search. Rows 4000 to 4600 of friend 10001 cover a file,
    // two kinds the reader has no name for, and pictures and voice whose references sit only in
    // picUrl.
    return QStringLiteral(
               "create table tb_c2cTables(uin text);"
               "insert into tb_c2cTables values('tb_c2cMsg_10001'),('tb_c2cMsg_10000'),('tb_recentC2CMsg');"
               "create table tb_c2cMsg_10001%1;create table tb_c2cMsg_10000%1;create table tb_recentC2CMsg%1;"
               "insert into tb_c2cMsg_10001 values(10001,1000,0,0,1,'new one',1,null);"
               "insert into tb_c2cMsg_10001 values(10001,3000,0,1,1,'new three',2,null);"
               "insert into tb_c2cMsg_10001 values(10001,4000,4,1,1,'plan.doc|100||||',5,null);"
               "insert into tb_c2cMsg_10001 values(10001,4100,337,1,1,'not json',6,null);"
               "insert into tb_c2cMsg_10001 values(10001,4200,999,1,1,'odd kind',7,null);"
               "insert into tb_c2cMsg_10001 values(10001,4300,1,1,1,'',8,'[{\"md5\":\"ABC\",\"name\":\"<img>ABC</img>\"}]');"
               "insert into tb_c2cMsg_10001 values(10001,4400,3,0,1,'',9,'[{\"fileName\":\"v1.amr\"}]');"
               "insert into tb_c2cMsg_10001 values(10001,4500,1,0,1,'<img>OWN</img>',10,'[{\"name\":\"<img>X</img>\"}]');"
               "insert into tb_c2cMsg_10001 values(10001,4600,3,0,1,'',11,'not json');"
               "insert into tb_c2cMsg_10000 values(10000,5000,0,1,1,'<msg>system</msg>',20,null);"
               "insert into tb_recentC2CMsg values(10003,6000,0,1,1,'recent only',30,null);"
               "%2"
               "insert into tb_message values(10001,1000,0,0,'new one',1,'');"   // the same message
               "insert into tb_message values(10001,2000,0,1,'old two',3,'');"   // only here
               "insert into tb_message values(10001,3001,0,1,'same id, later',2,'');"
               "insert into tb_message values(10002,2500,0,0,'old friend',4,'');"
               "create table tb_troop_new(groupCode integer, groupName text, groupMemNum integer);"
               "insert into tb_troop_new values(555,'新群名',3);"
               "create table tb_TroopMsg_555(GroupCode integer, MsgTime integer, sMsgType integer, strMsg text, "
               "senduin integer, nickName text, msgId integer);"
               "insert into tb_TroopMsg_555 values(555,1500,0,'group hello',10001,'汤姆',40);")
        .arg(QLatin1String(kFriendTable), QLatin1String(storetest::kMessageTable));
}

// Shows friend 10001 and checks the merged rows that land in UniQ1.
TEST(LaterConversation, IsTheUnionInTimeOrderWithoutDuplicates)
{
    storetest::Account account(unionSql());
    RecordStore& s = account.store;
    const FriendConversation shown = showFriendConversation(s, QStringLiteral("10001"));
    ASSERT_TRUE(shown.ok) << shown.error.toStdString();
    const ResultTable& rows = s.UniQ1.result();
    // Time order merges the two tables. msgId 1 at 1000 appears once because tb_message's copy has
    // the same msgId and time. msgId 3 at 2000 comes only from tb_message. msgId 2 appears twice
    // because its times, 3000 and 3001, differ. That makes 11 rows.
    EXPECT_EQ(column(rows, "msgId"), (QStringList{"1", "3", "2", "2", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(column(rows, "time"),
              (QStringList{"1000", "2000", "3000", "3001", "4000", "4100", "4200", "4300", "4400", "4500", "4600"}));
    // The label counts the merged rows, 11, not either table alone.
    EXPECT_EQ(shown.countLabel, QStringLiteral("共 11 条"));
    // Later kinds are named; unknown forms stay as stored; references come from picUrl
    // only where content has none.
    EXPECT_EQ(column(rows, "type0").mid(4), (QStringList{"文件", "位置", "", "图片", "语音", "图片", "语音"}));
    // The file row shows its name up to the first '|', so "plan.doc|100||||" reads as "plan.doc".
    // The two rows of other kinds keep their stored text.
    EXPECT_EQ(column(rows, "mes0").mid(4, 3), (QStringList{"plan.doc", "not json", "odd kind"}));
    // Rows 7 to 10: an empty content takes the picture name from picUrl, and the voice file
    // "v1.amr" becomes "v1+". Content with its own picture tag is kept over picUrl, and a picUrl
    // that is not JSON leaves content empty.
    EXPECT_EQ(column(rows, "content").mid(7), (QStringList{"<img>ABC</img>", "v1+", "<img>OWN</img>", ""}));
    // The picture viewer's list: the two pictures and the file, which it steps through too.
    EXPECT_EQ(column(s.UniQPic1.result(), "type"), (QStringList{"4", "1", "1"}));
    // The stamp equals the time of the first merged row, 1000.
    EXPECT_EQ(s.conversation.conversationStamp, QStringLiteral("1000"));

    // A friend only in tb_message, and a number with no table and no rows.
    ASSERT_TRUE(showFriendConversation(s, QStringLiteral("10002")).ok);
    EXPECT_EQ(column(s.UniQ1.result(), "content"), QStringList{"old friend"});
    // A number with neither a table nor tb_message rows is still a success, with an empty result.
    ASSERT_TRUE(showFriendConversation(s, QStringLiteral("10009")).ok);
    EXPECT_EQ(s.UniQ1.rowCount(), 0);

    // The date jump reads the shown rows.
    ASSERT_TRUE(showFriendConversation(s, QStringLiteral("10001")).ok);
    // Every time in this fixture falls within the first day after the epoch, so the jump for that
    // date lands on row 0.
    EXPECT_EQ(rowForDate(s.UniQ1.result(), QDate(1970, 1, 1)), 0);
}

// Search within one friend merges both tables the same way the conversation view does, so hits
// come from both without the shared copy.
TEST(LaterConversation, SearchOfOneConversationReadsBothTables)
{
    storetest::Account account(unionSql());
    struct Case {
        const char* keyword;
        bool newestFirst;
        QStringList msgIds;
    } cases[] = {
        {"new", false, {"1", "2"}},     // the copy in tb_message is not found twice
        {"old", false, {"3"}},          // a row only in tb_message
        {"e", true, {"2", "2", "1"}},
        {"", false, {"1", "3", "2", "2", "5", "6", "7", "8", "9", "10", "11"}},  // the whole conversation
    };
    // For "e", newest first, the text rows containing it are msgId 2 at 3001, msgId 2 at 3000 and
    // msgId 1 at 1000; "old two" has no "e". The empty keyword is expected to return all 11 rows,
    // the file, location, picture and voice rows included, despite TextOnly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // messageOrder turns the flag into the order used, and the last argument keeps the search
        // to friend 10001.
        const SearchResult found = serh(account.store, QString::fromUtf8(c.keyword), MessageKinds::TextOnly,
                                        messageOrder(c.newestFirst), QStringLiteral("10001"));
        ASSERT_TRUE(found.ok) << found.error.toStdString();
        EXPECT_EQ(column(account.store.UniQ1.result(), "msgId"), c.msgIds);
    }
}

// Builds the contact cache from the tables and reads the same file back to check order, names and
// system flags.
TEST(LaterFriendList, ListsFriendsThenSystemConversations)
{
    storetest::Account account(unionSql());
    const CacheBuildResult built = SaveQQXml(account.store, account.store.account);
    ASSERT_TRUE(built.ok()) << built.error.toStdString();
    QVector<FriendRow> rows;
    QString error;
    ASSERT_TRUE(readContactCache(contactCacheFile(account.store.account), &rows, &error));
    QStringList qq, names, system;
    for (const FriendRow& r : rows) {
        qq << r.qq;
        names << r.name;
        system << (r.system ? "1" : "0");
    }
    // Newest last message first; 10001's last is its own table's, 10002 has tb_message only;
    // tb_recentC2CMsg is no conversation.
    EXPECT_EQ(qq, (QStringList{"10001", "10002", "10000"}));
    EXPECT_EQ(system, (QStringList{"0", "0", "1"}));
    EXPECT_EQ(names.last(), QStringLiteral("系统消息"));
    // 4600 seconds is 1 h 16 min 40 s after the epoch, shown to the minute as 01:16.
    EXPECT_EQ(rows[0].date, QStringLiteral("1970-01-01 01:16"));
}

TEST(LaterFriendList, ACacheWrittenWithoutTheFriendTablesIsBuiltAgain)
{
    storetest::Account account(unionSql());
    const QString file = contactCacheFile(account.store.account);
    // What a reader of tb_message alone left behind: one friend.
    ASSERT_TRUE(testsupport::writeFile(file, "<QQlist><item ID=\"1\" QQ=\"10002\" date=\"d\">old</item></QQlist>"));
    // The file lists only 10002, so it does not fit this per-friend account, whose list should
    // hold three conversations.
    EXPECT_FALSE(contactCacheFitsLayout(file, account.store.account));
    int builds = 0;
    QVector<FriendRow> rows;
    QString error;
    // Counts calls, so the test can tell whether LoadQQlist rebuilt the file or took it as it
    // stood.
    auto build = [&] {
        ++builds;
        SaveQQXml(account.store, account.store.account);
    };
    // First load: the file does not fit, so build runs once and the three rebuilt rows are read.
    ASSERT_TRUE(LoadQQlist(account.store.account, build, &rows, &error));
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(rows.size(), 3);
    EXPECT_TRUE(contactCacheFitsLayout(file, account.store.account));
    // Second load: the rebuilt file fits, so build is not called again.
    ASSERT_TRUE(LoadQQlist(account.store.account, build, &rows, &error));
    EXPECT_EQ(builds, 1);  // the rebuilt file is kept

    // In the 2013 layout a cache file is taken as it stands.
    storetest::Account single(QString::fromLatin1(storetest::kMessageTable));
    const QString singleFile = contactCacheFile(single.store.account);
    ASSERT_TRUE(testsupport::writeFile(singleFile, "<QQlist/>"));
    // Even an empty list fits the single-table layout, since only the per-friend layout checks the
    // file against its tables.
    EXPECT_TRUE(contactCacheFitsLayout(singleFile, single.store.account));
}

// The group list comes from tb_troop_new, and the group's messages are then shown from its own
// tb_TroopMsg table.
TEST(LaterGroups, NamesComeFromTbTroopNew)
{
    storetest::Account account(unionSql());
    RecordStore& s = account.store;
    const GroupListResult loaded = LoadGroupList(s, s.account.generation);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_EQ(s.UniQ4.rowCount(), 1);
    const GroupRow row = groupRowAt(s.UniQ4.result(), s.account.generation, 0);
    EXPECT_EQ(row.name, QStringLiteral("新群名"));
    EXPECT_EQ(row.code, QStringLiteral("555"));
    ASSERT_TRUE(showGroupConversation(s, s.account.generation, row.code));
    // Group rows land in UniQ5, apart from the friend rows in UniQ1.
    EXPECT_EQ(column(s.UniQ5.result(), "strMsg"), QStringList{"group hello"});
}

// Group 555 keeps picUrl, 556 (as the 2013 layout wrote them) has none, 557 is a table of
// another shape, 558 has no table at all.
TEST(LaterGroups, PicUrlWhereTheTableHasItAndAnUnreadableTableIsAFailure)
{
    storetest::Account account(QStringLiteral(
        "create table tb_c2cTables(uin text);"
        "create table tb_troop_new(groupCode integer, groupName text);"
        "insert into tb_troop_new values(555,'a'),(556,'b'),(557,'c'),(558,'d');"
        "create table tb_TroopMsg_555(MsgTime integer, sMsgType integer, strMsg text, SendUin integer, "
        "nickName text, msgId integer, picUrl text);"
        "insert into tb_TroopMsg_555 values(1,1,'',10001,'n',1,'[{\"md5\":\"ABCDEF0123456789\"}]'),"
        "(2,1,'<img>KEPT</img>',10001,'n',2,'[{\"md5\":\"OTHER\"}]'),"
        "(3,181,'[视频]',10001,'n',3,'[{\"videoMD5\":\"77AA\"}]'),(4,0,'text',10001,'n',4,'not json');"
        "create table tb_TroopMsg_556(MsgTime integer, sMsgType integer, strMsg text, SendUin integer, "
        "nickName text, msgId integer);"
        "insert into tb_TroopMsg_556 values(1,1,'<img>OLD</img>',10001,'n',1);"
        "create table tb_TroopMsg_557(blob0 blob, blob1 blob);"));
    RecordStore& s = account.store;
    // groupTables maps a group number to whether its table has picUrl. 555 is true. 556 is present
    // as false, since the default of true passed here would show through if it were missing. 558,
    // with no table, is absent.
    EXPECT_EQ(s.account.groupTables.value(QStringLiteral("555")), true);
    EXPECT_EQ(s.account.groupTables.value(QStringLiteral("556"), true), false);
    EXPECT_FALSE(s.account.groupTables.contains(QStringLiteral("558")));

    // Preset, so the check below shows that a successful read clears the failure text.
    QString failure = QStringLiteral("stale");
    ASSERT_TRUE(showGroupConversation(s, s.account.generation, QStringLiteral("555"), false, &failure));
    EXPECT_TRUE(failure.isEmpty());
    // With empty strMsg, the md5 from picUrl becomes a picture tag, while strMsg with its own tag
    // keeps it. Type 181 becomes videoMD5 plus ".mp4", and plain text stays as stored, its
    // non-JSON picUrl ignored.
    EXPECT_EQ(column(s.UniQ5.result(), "strMsg"),
              (QStringList{"<img>ABCDEF0123456789</img>", "<img>KEPT</img>", "77AA.mp4", "text"}));
    EXPECT_EQ(column(s.UniQ5.result(), "type0"), (QStringList{"图片", "图片", "短视频", "文字"}));
    ASSERT_TRUE(showGroupConversation(s, s.account.generation, QStringLiteral("556"), false, &failure));
    EXPECT_EQ(column(s.UniQ5.result(), "strMsg"), QStringList{"<img>OLD</img>"});

    // No table: an empty conversation, said by nothing. A table that cannot be read: its failure.
    EXPECT_FALSE(showGroupConversation(s, s.account.generation, QStringLiteral("558"), false, &failure));
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_EQ(s.UniQ5.rowCount(), 0);
    // 557's table lacks the message columns, so the query fails with SQLite's "no such column" and
    // the shown rows are emptied.
    EXPECT_FALSE(showGroupConversation(s, s.account.generation, QStringLiteral("557"), false, &failure));
    EXPECT_TRUE(failure.contains(QStringLiteral("no such column"))) << failure.toStdString();
    EXPECT_EQ(s.UniQ5.rowCount(), 0);
    s.UniC1.close();
}

// Each keyword is searched across all conversations twice, by scan and by whatever method
// searchAll picks. Both must give the same messages in the same order, each with its conversation
// number.
TEST_F(LaterLayoutTest, SearchAllFindsEachMessageOnceByIndexAndByScan)
{
    storetest::Account account(unionSql());
    RecordStore& s = account.store;
    // names maps conversation keys to display names; group 555 takes its name from tb_troop_new.
    const ConversationNames names = conversationNames(s, s.account);
    EXPECT_EQ(names.value(conversationKey(kGroupConversation, QStringLiteral("555"))), QStringLiteral("新群名"));
    struct Case {
        const char* keyword;
        QStringList msgIds;
        QStringList codes;
    } cases[] = {
        {"new one", {"1"}, {"10001"}},
        {"new", {"1", "2"}, {"10001", "10001"}},
        {"old", {"3", "4"}, {"10001", "10002"}},
        {"same id", {"2"}, {"10001"}},
        {"hello", {"40"}, {"555"}},
        {"system", {"20"}, {"10000"}},
        {"recent only", {}, {}},
    };
    // "new" finds msgId 1 once and msgId 2 at 3000 only, since "same id, later" has no "new".
    // "old" finds one row in each of 10001 and 10002, and "hello" the group row. "recent only"
    // finds nothing, because tb_recentC2CMsg is no friend table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        SearchAllRequest request;
        request.keyword = QString::fromUtf8(c.keyword);
        Query scanned(s.UniC1, QStringLiteral("scan"));
        ASSERT_TRUE(searchAllByScan(s, s.account, request, names, scanned).ok);
        EXPECT_EQ(column(scanned.result(), "msgId"), c.msgIds);
        EXPECT_EQ(column(scanned.result(), "convCode"), c.codes);
        Query indexed(s.UniC1, QStringLiteral("index"));
        const SearchAllResult found = searchAll(s, s.account, request, names, indexed);
        ASSERT_TRUE(found.ok) << found.error.toStdString();
        // The method depends on the keyword alone through keywordUsesIndex, so the check follows
        // it rather than fixing one method.
        EXPECT_EQ(found.method, keywordUsesIndex(request.keyword) ? SearchMethod::Index : SearchMethod::Scan);
        EXPECT_EQ(column(indexed.result(), "msgId"), c.msgIds);
        EXPECT_EQ(column(indexed.result(), "convCode"), c.codes);
    }
    // A hit opens on its own row, not on the earlier row of another table with its msgId.
    SearchAllRequest same;
    same.keyword = QStringLiteral("same id");
    Query hit(s.UniC1, QStringLiteral("hit"));
    ASSERT_TRUE(searchAllByScan(s, s.account, same, names, hit).ok);
    ASSERT_EQ(hit.rowCount(), 1);
    // Reopens 10001 so UniQ1 holds the merged rows in which the hit must be located.
    ASSERT_TRUE(showFriendConversation(s, QStringLiteral("10001")).ok);
    const ResultTable& h = hit.result();
    auto at = [&h](const char* name) { return h.value(0, h.columnIndex(QString::fromLatin1(name))); };
    // Row 2 holds msgId 2 at 3000 and row 3 msgId 2 at 3001. Matching by msgId alone would stop at
    // row 2; time and content pick row 3.
    EXPECT_EQ(findFoundMessageRow(s.UniQ1.result(), kFriendConversation, at("msgId"), at("time"), at("content")), 3);
    s.UniC1.close();
}

// Statements the connection runs, as prepared.
int collectStatement(unsigned, void* context, void* statement, void*)
{
    // Called by SQLite as each statement starts, with the QStringList given at registration as
    // context. sqlite3_sql returns the text as prepared, so bound parameter values never appear in
    // what is collected.
    auto* texts = static_cast<QStringList*>(context);
    texts->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
    // SQLite ignores the return value of a statement trace callback.
    return 0;
}

// The bad name and a listed but missing table are both left out of friendTables, and no statement
// run afterwards names either of them.
TEST_F(LaterLayoutTest, ABadTableNameInTheListNeverReachesAStatement)
{
    // The list names a table whose name carries SQL, and that table exists with a message
    // of its own; a listed table that does not exist is passed over too.
    const QString bad = QStringLiteral("tb_c2cMsg_10004 where 0 union select 1,2,3,4,5,6,7,8 --");
    QString sql = unionSql();
    sql += QStringLiteral("insert into tb_c2cTables values('%1'),('tb_c2cMsg_99999');"
                          "create table \"%1\"%2;"
                          "insert into \"%1\" values(10004,7000,0,1,1,'hidden words',50,null);")
               .arg(bad, QLatin1String(kFriendTable));
    storetest::Account account(sql);
    RecordStore& s = account.store;
    // Only listed names that pass friendTableName and have a table count. The SQL-carrying name,
    // tb_c2cMsg_99999 with no table, and tb_recentC2CMsg are all dropped.
    EXPECT_EQ(s.account.friendTables.keys(), (QStringList{"10000", "10001"}));

    QStringList statements;
    // Tracing starts after the account is open, so only the statements of the cache build, the
    // conversations and both searches are collected. statements must stay alive until the trace is
    // removed.
    sqlite3_trace_v2(s.UniC1.handle(), SQLITE_TRACE_STMT, collectStatement, &statements);
    ASSERT_TRUE(SaveQQXml(s, s.account).ok());
    // Asking for 10004 and 99999 by number still succeeds, without reading the bad table.
    for (const char* qq : {"10000", "10001", "10002", "10004", "99999"})
        EXPECT_TRUE(showFriendConversation(s, QString::fromLatin1(qq)).ok) << qq;
    // 99999, shown last, has no rows.
    EXPECT_EQ(s.UniQ1.rowCount(), 0);
    SearchAllRequest request;
    request.keyword = QStringLiteral("hidden words");
    const ConversationNames names = conversationNames(s, s.account);
    Query scanned(s.UniC1, QStringLiteral("scan"));
    ASSERT_TRUE(searchAllByScan(s, s.account, request, names, scanned).ok);
    // "hidden words" lies only in the bad table, so neither search finds it.
    EXPECT_EQ(scanned.rowCount(), 0);
    Query indexed(s.UniC1, QStringLiteral("index"));
    ASSERT_TRUE(searchAll(s, s.account, request, names, indexed).ok);
    EXPECT_EQ(indexed.rowCount(), 0);
    // Removes the trace before statements goes out of scope.
    sqlite3_trace_v2(s.UniC1.handle(), 0, nullptr, nullptr);

    // Keeps the loop below from passing with nothing to check.
    ASSERT_FALSE(statements.isEmpty());
    // The numbers asked for appear as checked integers; the listed names never do.
    for (const QString& text : statements) {
        EXPECT_FALSE(text.contains(QStringLiteral("tb_c2cMsg_10004"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("union select 1"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("tb_c2cMsg_99999"), Qt::CaseInsensitive)) << text.toStdString();
    }
    QVector<FriendRow> rows;
    QString error;
    ASSERT_TRUE(readContactCache(contactCacheFile(s.account), &rows, &error));
    // 10004 has a message only in the bad table, so it never enters the friend list.
    for (const FriendRow& r : rows)
        EXPECT_NE(r.qq, QStringLiteral("10004"));
    s.UniC1.close();
}

// 1200 tables exceed SQLite's default limit of 500 terms in one compound select. The list build
// and both searches therefore succeed here only if they do not put every table into one select.
TEST_F(LaterLayoutTest, ThousandsOfFriendTablesStayWithinTheEnginesLimits)
{
    // More tables than terms the engine allows in one compound select.
    QString sql = QStringLiteral("begin;") + QString::fromLatin1(storetest::kMessageTable);
    const int tables = 1200;
    // Friend 20000+i gets one message with msgId equal to its number, time 1000+i and text "word
    // <number>". For i = 5 that is table tb_c2cMsg_20005, time 1005.
    for (int i = 0; i < tables; ++i)
        sql += QStringLiteral("create table tb_c2cMsg_%1%2;insert into tb_c2cMsg_%1 values(%1,%3,0,1,1,'word %1',%1,null);")
                   .arg(20000 + i)
                   .arg(QLatin1String(kFriendTable))
                   .arg(1000 + i);
    storetest::Account account(sql + QStringLiteral("commit;"));
    RecordStore& s = account.store;
    ASSERT_EQ(s.account.friendTables.size(), tables);
    const CacheBuildResult built = SaveQQXml(s, s.account);
    ASSERT_TRUE(built.ok()) << built.error.toStdString();
    QVector<FriendRow> rows;
    QString error;
    ASSERT_TRUE(readContactCache(contactCacheFile(s.account), &rows, &error));
    ASSERT_EQ(rows.size(), tables);
    // Times grow with the number, so 21199, whose message is at 2199, is first and 20000 last.
    EXPECT_EQ(rows.first().qq, QString::number(20000 + tables - 1));
    EXPECT_EQ(rows.last().qq, QStringLiteral("20000"));

    SearchAllRequest request;
    request.keyword = QStringLiteral("word");
    const ConversationNames names = conversationNames(s, s.account);
    Query scanned(s.UniC1, QStringLiteral("scan"));
    const SearchAllResult byScan = searchAllByScan(s, s.account, request, names, scanned);
    ASSERT_TRUE(byScan.ok) << byScan.error.toStdString();
    EXPECT_EQ(scanned.rowCount(), tables);
    Query indexed(s.UniC1, QStringLiteral("index"));
    const SearchAllResult byIndex = searchAll(s, s.account, request, names, indexed);
    ASSERT_TRUE(byIndex.ok) << byIndex.error.toStdString();
    // "word" makes searchAll use the index, and it still returns a hit from each of the 1200
    // tables.
    EXPECT_EQ(byIndex.method, SearchMethod::Index);
    EXPECT_EQ(indexed.rowCount(), tables);
    s.UniC1.close();
}

// Opens the demo data folder and checks the friend list, a conversation, the groups, the
// discussion group, the owner's nickname and search against its fixed content.
TEST_F(LaterLayoutTest, TheDemoAccountReadsAsAUserSeesIt)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QString error;
    ASSERT_TRUE(fixtures::writeDataFolder(fixtures::demoDataFolder(), data, &error)) << error.toStdString();
    storetest::useUtc();
    const QString qq = QString::fromLatin1(fixtures::demo::LaterAccount);
    EXPECT_FALSE(QFile::exists(data + "/contents/" + qq + "/pluginModel_V3.data"));
    RecordStore s;
    ASSERT_EQ(openAccount(s, data, qq, &error), OpenResult::Ok);
    EXPECT_EQ(s.account.friendLayout, FriendLayout::PerFriendTables);
    EXPECT_EQ(s.account.troopTable, QStringLiteral("tb_troop_new"));

    ASSERT_TRUE(SaveQQXml(s, s.account).ok());
    QVector<FriendRow> rows;
    ASSERT_TRUE(readContactCache(contactCacheFile(s.account), &rows, &error));
    QStringList listed;
    for (const FriendRow& r : rows)
        listed << r.name + QLatin1Char('/') + r.qq;
    // Names from QQFriendList_v3.plist (林晓) and tb_userSummary (何磊, in no list).
    EXPECT_EQ(listed, (QStringList{"何磊-同事/603918275", "林晓（大学同学）/385920174", "系统消息/2711679534", "系统消息/10000"}));

    // 林晓: two rows only in tb_message, one in both tables, the rest in the friend's table.
    ASSERT_TRUE(showFriendConversation(s, QStringLiteral("385920174")).ok);
    const ResultTable& lin = s.UniQ1.result();
    const QStringList mes = column(lin, "mes0");
    // Thirteen merged rows, from tb_message and the friend's table together.
    EXPECT_EQ(mes.size(), 13);
    EXPECT_EQ(mes.mid(0, 3), (QStringList{"元旦有安排吗？", "还没想好/疑问", "五一去哪了"}));
    // Rows 6 to 9 are named file, text, short video and location.
    EXPECT_EQ(column(lin, "type0").mid(6, 4), (QStringList{"文件", "文字", "短视频", "位置"}));
    // A short video's text is a label followed by its md5 and ".mp4".
    EXPECT_EQ(mes[8], QStringLiteral("[短视频] 4C7E2A9B1D3F5068.mp4"));
    EXPECT_EQ(mes[9], QStringLiteral("上海市徐汇区漕溪北路"));
    EXPECT_EQ(column(lin, "content").last(), QStringLiteral("Voice_20160618_2015+"));
    // The picture viewer steps through the picture, the file and the short video.
    EXPECT_EQ(column(s.UniQPic1.result(), "type"), (QStringList{"1", "4", "181"}));
    const QStringList times = column(lin, "time");
    // The merged times must never decrease across the two tables.
    for (int i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i - 1].toLongLong(), times[i].toLongLong());

    ASSERT_TRUE(LoadGroupList(s, s.account.generation).ok);
    EXPECT_EQ(groupRowAt(s.UniQ4.result(), s.account.generation, 0).name, QStringLiteral("跑步爱好者"));
    ASSERT_TRUE(showGroupConversation(s, s.account.generation, QStringLiteral("591736284")));
    // 赵晨 named by tb_TroopMem, 孙悦 by QQ_Group_CFG.db; 孙悦's picture by the md5 in picUrl.
    EXPECT_EQ(column(s.UniQ5.result(), "nickName"), (QStringList{"林晓", "何磊", "我", "赵晨", "孙悦", "孙悦"}));
    EXPECT_EQ(column(s.UniQ5.result(), "strMsg")[4], QStringLiteral("<img>E4B2D6F8193A5C70</img>"));
    EXPECT_TRUE(QFile::exists(data + "/" + qq + "/image_big/E4B2D6F8193A5C70.png"));

    // The owner's nickname from QQAccountsManager.
    EXPECT_EQ(accountNicknames(data).value(qq), QStringLiteral("小林"));

    // The discussion group follows the groups; its sender without a name in the row is
    // named from tb_discussGrp_member.
    const ResultTable& groups = s.UniQ4.result();
    // Two rows in UniQ4: the group at row 0, then the discussion group at row 1.
    ASSERT_EQ(groups.rowCount(), 2);
    const GroupRow trip = groupRowAt(groups, s.account.generation, 1);
    EXPECT_EQ(trip.name, QStringLiteral("[讨论组] 周末爬山"));
    EXPECT_EQ(trip.code, QStringLiteral("2087654321"));
    EXPECT_TRUE(trip.discussion);
    EXPECT_FALSE(groupRowAt(groups, s.account.generation, 0).discussion);
    // The fourth argument true selects the discussion conversation of that number.
    ASSERT_TRUE(showGroupConversation(s, s.account.generation, trip.code, true));
    EXPECT_EQ(column(s.UniQ5.result(), "nickName"), (QStringList{"林晓", "何磊", "我", "林晓"}));
    EXPECT_EQ(column(s.UniQ5.result(), "mes0"),
              (QStringList{"周六去香山怎么样", "可以，几点集合", "八点地铁站见/OK", "@双击打开图片"}));
    // Its picture, named by the md5 in picUrl, lies in image_original/.
    EXPECT_EQ(column(s.UniQ5.result(), "strMsg").last(), QStringLiteral("<img>C81F3E5A7B9D2046</img>"));
    EXPECT_TRUE(QFile::exists(data + "/" + qq + "/image_original/C81F3E5A7B9D2046.png"));
    // The sender of the first discussion row is kept as its number alongside the name.
    EXPECT_EQ(column(s.UniQ5.result(), "senduin").first(), QStringLiteral("385920174"));
    // A group of the same number is another conversation: its own (missing) table.
    EXPECT_FALSE(showGroupConversation(s, s.account.generation, trip.code, false));

    // Search of all conversations finds it, named as the list names it, by scan and by index.
    const ConversationNames names = conversationNames(s, s.account);
    // Each keyword is paired with the row its hit must open on in the discussion conversation.
    const std::pair<const char*, int> hits[] = {{"香山", 0}, {"地铁站见", 2}};
    for (const auto& [keyword, row] : hits) {
        SCOPED_TRACE(keyword);
        SearchAllRequest request;
        request.keyword = QString::fromUtf8(keyword);
        Query found(s.UniC1, QStringLiteral("found"));
        ASSERT_TRUE(searchAll(s, s.account, request, names, found).ok);
        ASSERT_EQ(found.rowCount(), 1);
        EXPECT_EQ(column(found.result(), "conv0"), QStringList{"[讨论组] 周末爬山"});
        EXPECT_EQ(column(found.result(), "convKind"), QStringList{QString::number(kDiscussionConversation)});
        // UniQ5 must hold the discussion's rows before the hit is located in them.
        ASSERT_TRUE(showGroupConversation(s, s.account.generation, trip.code, true));
        const ResultTable& hit = found.result();
        EXPECT_EQ(findFoundMessageRow(s.UniQ5.result(), kDiscussionConversation, hit.value(0, hit.columnIndex("msgId")),
                                      hit.value(0, hit.columnIndex("time")), hit.value(0, hit.columnIndex("content"))),
                  row);
    }
    s.UniC1.close();
}

}  // namespace
