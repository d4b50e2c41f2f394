// Keyword search over a friend's text messages, and finding a hit again in the whole
// conversation.
#include "StoreTestData.h"

#include "store/Conversations.h"
#include "store/Search.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

// Nine messages of friend 10001 with msgIds 1 to 9, and one of friend 20002. Columns follow
// kMessageTable. Message 9 has time 550, so in time order it falls between 5 and 6. Messages 3
// (type 1) and 7 (type 3) are the only ones with a non-zero type.
const char* const kMessages = "insert into tb_message values(10001, 100, 0, 0, 'hello world', 1, '');"
                              "insert into tb_message values(10001, 200, 0, 1, 'it''s fine', 2, '');"
                              "insert into tb_message values(10001, 300, 1, 1, 'hello.png', 3, '');"
                              "insert into tb_message values(10001, 400, 0, 0, '50% off', 4, '');"
                              "insert into tb_message values(10001, 500, 0, 1, 'a_b', 5, '');"
                              "insert into tb_message values(10001, 550, 0, 1, 'axb', 9, '');"
                              "insert into tb_message values(10001, 600, 0, 0, 'HELLO again', 6, '');"
                              "insert into tb_message values(10001, 700, 3, 1, 'hello voice', 7, '');"
                              "insert into tb_message values(10001, 800, 0, 1, ' hello ', 8, '');"
                              "insert into tb_message values(20002, 150, 0, 0, 'hello from another friend', 99, '');";

// Reads the msgId column of every row in the order the result holds them, so a test checks the ids
// and their order at once.
QList<int> msgIds(const ResultTable& rows)
{
    QList<int> ids;
    for (int r = 0; r < rows.rowCount(); ++r)
        ids << rows.value(r, rows.columnIndex("msgId")).toInt();
    return ids;
}

}  // namespace

TEST(Search, KeywordsMatchTextMessagesOfTheFriendOnly)
{
    storetest::Account account(QString(storetest::kMessageTable) + kMessages);
    // Each case gives the keyword, the order, the msgIds expected in that order, and whether the
    // search counts as a keyword search. A blank or empty keyword lists every message of the
    // friend, pictures and voice included, with searchMode false.
    const struct {
        QString keyword;
        bool newestFirst;
        QList<int> ids;
        bool searchMode;
    } cases[] = {
        {"hello", false, {1, 6, 8}, true},  // pictures and voice never hit
        {"hello", true, {8, 6, 1}, true},
        {" hello ", false, {8}, true},  // searched with its blanks
        {"it's", false, {2}, true},
        {"' or '1'='1", false, {}, true},           // a quote cannot change the statement
        {"%", false, {1, 2, 4, 5, 9, 6, 8}, true},  // % keeps its wildcard meaning
        {"0%o", false, {4}, true},
        {"a_b", false, {5, 9}, true},  // _ too
        {"no such words", false, {}, true},
        {"  \t ", false, {1, 2, 3, 4, 5, 9, 6, 7, 8}, false},  // blanks only: the whole conversation
        {"", true, {8, 7, 6, 9, 5, 4, 3, 2, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        // serh leaves its rows in the store's UniQ1, so the ids are read from there. 'hello'
        // matching 'HELLO again' (id 6) shows that the match ignores case.
        const SearchResult found =
            serh(account.store, c.keyword, MessageKinds::TextOnly, messageOrder(c.newestFirst), "10001");
        ASSERT_TRUE(found.ok) << found.error.toStdString();
        EXPECT_EQ(msgIds(account.store.UniQ1.result()), c.ids);
        // The label follows the row count: the three rows for 'hello' give countLabel(3).
        EXPECT_EQ(found.countLabel, countLabel(int(c.ids.size())));
        EXPECT_EQ(found.searchMode, c.searchMode);
    }
}

TEST(Search, AFailedStatementCountsZeroAndKeepsTheMode)
{
    storetest::Account account("create table tb_troop(GroupCode integer, GroupName text);");
    // No tb_message table exists, so the statement fails, yet the label still reads a count of
    // zero and the non-blank keyword keeps searchMode true.
    SearchResult found = serh(account.store, "hello", MessageKinds::TextOnly, messageOrder(false), "10001");
    EXPECT_FALSE(found.ok);
    EXPECT_EQ(found.countLabel, QString::fromUtf8("共 0 条"));
    EXPECT_TRUE(found.searchMode);

    storetest::Account other(QString(storetest::kMessageTable) + kMessages);
    // A friend id carrying SQL text must fail and leave UniQ1 empty rather than match other
    // friends' messages.
    found = serh(other.store, "", MessageKinds::TextOnly, messageOrder(false), "10001 or 1=1");
    EXPECT_FALSE(found.ok);
    EXPECT_EQ(other.store.UniQ1.rowCount(), 0);
}

TEST(Search, AHitIsFoundAgainInTheWholeConversation)
{
    storetest::Account account(QString(storetest::kMessageTable) + kMessages);
    ASSERT_TRUE(serh(account.store, "again", MessageKinds::TextOnly, messageOrder(true), "10001").ok);
    const ResultTable& hits = account.store.UniQ1.result();
    ASSERT_EQ(hits.rowCount(), 1);
    const QString msgId = hits.text(0, hits.columnIndex("msgId"));

    // The whole conversation lists all nine messages in time order 1,2,3,4,5,9,6,7,8. So msgId 6
    // from the search sits at row 6, and column 0 holds its content.
    ASSERT_TRUE(showFriendConversation(account.store, "10001").ok);
    const int row = findMessageRow(account.store.UniQ1.result(), msgId);
    ASSERT_EQ(row, 6);
    EXPECT_EQ(account.store.UniQ1.result().text(row, 0), "HELLO again");
}

TEST(Search, MessageIdsAreComparedAsValues)
{
    // Rows are inserted in time order, so row r has time r+1. The msgIds are an integer, a text, a
    // real, two large integers differing only in the last digit, and NULL.
    storetest::Account account(QString(storetest::kMessageTable)
                               + "insert into tb_message values(1, 1, 0, 0, 'a', 6, '');"
                                 "insert into tb_message values(1, 2, 0, 0, 'b', 'm-7', '');"
                                 "insert into tb_message values(1, 3, 0, 0, 'c', 8.5, '');"
                                 "insert into tb_message values(1, 4, 0, 0, 'd', 9007199254740993, '');"
                                 "insert into tb_message values(1, 5, 0, 0, 'e', 9007199254740992, '');"
                                 "insert into tb_message values(1, 6, 0, 0, 'f', NULL, '');");
    ASSERT_TRUE(showFriendConversation(account.store, "1").ok);
    const ResultTable& rows = account.store.UniQ1.result();
    // '06' finds the integer 6 and each large id finds its own row. An id that is absent, empty or
    // not a number gives -1, and the NULL id is never found.
    const struct {
        const char* msgId;
        int row;
    } cases[] = {
        {"6", 0},  {"06", 0}, {"m-7", 1}, {"8.5", 2}, {"9007199254740993", 3}, {"9007199254740992", 4},
        {"7", -1}, {"", -1},  {"x", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findMessageRow(rows, c.msgId), c.row) << c.msgId;
}
