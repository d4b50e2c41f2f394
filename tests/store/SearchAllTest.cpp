// Searching all conversations: the index and the scan agree row for row on a table of
// keywords, the index follows changes of the database, is rebuilt when it cannot be
// trusted, and never lands in the data folder.
#include "StoreTestData.h"

#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "store/Account.h"
#include "store/Conversations.h"
#include "store/DateJump.h"
#include "store/Search.h"
#include "store/SearchAll.h"
#include "store/SearchIndex.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace store;

namespace {

// Days in UTC: 2013-01-01 .. 2013-01-04.
const char* const kGenerationOne =
    "create table tb_message(uin integer, time integer, type integer, flag integer, content text, msgId integer, extra "
    "text);"
    "insert into tb_message values(10001, 1356998500, 0, 0, 'Hello 晚安 world', 1, '');"
    "insert into tb_message values(10001, 1356998600, 1, 1, '晚安.png', 2, '');"
    "insert into tb_message values(10001, 1356998700, 3, 1, '晚安 voice', 3, '');"
    "insert into tb_message values(10001, 1357084000, 0, 1, '100% sure_thing', 4, '');"
    "insert into tb_message values(10001, 1357085300, 0, 0, 'it''s 晚安啦', 5, '');"
    "insert into tb_message values(10002, 1357085300, 0, 1, 'HELLO 世界 mixed中文Latin', 6, '');"
    "insert into tb_message values(10002, 1357085400, 47, 0, 'emoji晚安', 7, '');"
    "insert into tb_message values(10002, 1357171900, 0, 0, '😀😀 晚安 😀', 8, '');"
    "insert into tb_message values(10002, 1357172000, 12, 0, '晚安call', 9, '');"
    "insert into tb_message values(10002, 1357172100, 35, 0, '晚安 mail', 14, '');"
    "insert into tb_message values(10002, 1357258000, 0, 0, 'ÄBC only', 10, '');"
    "insert into tb_message values(10002, 1357258100, 0, 0, 'äbc', 13, '');"
    "insert into tb_message values(10002, 1357258200, 0, 0, NULL, 11, '');"
    "insert into tb_message values(10002, 1357258300, 0, 0, 12345, 12, '');"
    "create table tb_troop(GroupCode integer, GroupName text);"
    "insert into tb_troop values(555, '周末群');"
    "insert into tb_troop values(666, '');"
    "create table tb_TroopMsg(GroupCode integer, MsgTime integer, sMsgType integer, strMsg text, senduin integer, "
    "nickName text, msgId integer);"
    "insert into tb_TroopMsg values(555, 1356998550, 0, '群里说晚安', 777, '小王', 101);"
    "insert into tb_TroopMsg values(555, 1357085300, 0, 'hello group', 778, '', 102);"
    "insert into tb_TroopMsg values(555, 1357085300, 1, 'hello.png', 778, '', 103);"
    "insert into tb_TroopMsg values(666, 1357171950, 0, 'abc%def ''quoted''', 779, '老李', 104);";

// The same messages with one table per group; group 555's table has no msgId column.
const char* const kGenerationTwoGroups =
    "create table tb_troop(GroupCode integer, GroupName text);"
    "insert into tb_troop values(555, '周末群');"
    "insert into tb_troop values(666, '');"
    "insert into tb_troop values(888, 'no table');"
    "create table tb_TroopMsg_555(MsgTime integer, sMsgType integer, strMsg text, senduin integer, nickName text);"
    "insert into tb_TroopMsg_555 values(1356998550, 0, '群里说晚安', 777, '小王');"
    "insert into tb_TroopMsg_555 values(1357085300, 0, 'hello group', 778, '');"
    "insert into tb_TroopMsg_555 values(1357085300, 1, 'hello.png', 778, '');"
    "create table tb_TroopMsg_666(MsgTime integer, sMsgType integer, strMsg text, senduin integer, nickName text, "
    "msgId integer);"
    "insert into tb_TroopMsg_666 values(1357171950, 0, 'abc%def ''quoted''', 779, '老李', 104);";

QString generationTwoSql()
{
    const QString one = QString::fromUtf8(kGenerationOne);
    return one.left(one.indexOf(QStringLiteral("create table tb_troop"))) + QString::fromUtf8(kGenerationTwoGroups);
}

// Every column of every row, so that "the same rows" means the same values in the same order.
QStringList rowsOf(const ResultTable& table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << QString::number(table.value(r, c).typeId()) + QLatin1Char(':') + table.text(r, c);
        rows << cells.join(QChar(0x1f));
    }
    return rows;
}

QStringList column(const ResultTable& table, const char* name)
{
    QStringList values;
    for (int r = 0; r < table.rowCount(); ++r)
        values << table.text(r, table.columnIndex(QString::fromLatin1(name)));
    return values;
}

// The search index lands in a cache folder of the test's own.
class SearchAllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache_.isValid());
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
    }
    // Searches with the index (building it when needed) and by the scan; returns both.
    std::pair<SearchAllResult, SearchAllResult> both(RecordStore& store, const SearchAllRequest& request,
                                                     int* builds = nullptr)
    {
        const AccountState account = store.account;
        const ConversationNames names = conversationNames(store, account);
        IndexBuildHooks hooks;
        hooks.started = [builds] {
            if (builds)
                ++*builds;
        };
        const SearchAllResult indexed = searchAll(store, account, request, names, index_(store), hooks);
        const SearchAllResult scanned = searchAllByScan(store, account, request, names, scan_(store));
        return {indexed, scanned};
    }
    Query& index_(RecordStore& store)
    {
        if (!indexQuery_ || indexStore_ != &store) {
            indexQuery_ = std::make_unique<Query>(store.UniC1, QStringLiteral("index"));
            scanQuery_ = std::make_unique<Query>(store.UniC1, QStringLiteral("scan"));
            indexStore_ = &store;
        }
        return *indexQuery_;
    }
    Query& scan_(RecordStore& store)
    {
        index_(store);
        return *scanQuery_;
    }
    void TearDown() override
    {
        indexQuery_.reset();
        scanQuery_.reset();
        indexStore_ = nullptr;
    }

    QTemporaryDir cache_;
    RecordStore* indexStore_ = nullptr;
    std::unique_ptr<Query> indexQuery_, scanQuery_;
};

// Keywords whose index and scan results are compared on every account below.
const char* const kKeywords[] = {
    "晚安",       "Hello",          "hello", "HELLO 世", "%",          "_",    "0%",  "%%%",
    "e_l",        "it's",           "'",     "'quoted'", "晚",         "安啦", "😀",   "😀😀",
    "😀 晚安",     "mixed中文Latin", "中文L", "äbc",      "ÄBC",        "äBC",  "Äbc", "234",
    "12345",      "abc%def",        "c%d",   "s_t",      "sure_thing", "",     " ",   "no such words",
    "晚安啦啦啦",
};

void expectAgreement(const SearchAllResult& indexed, const SearchAllResult& scanned, const Query& index,
                     const Query& scan, bool indexExpected)
{
    ASSERT_TRUE(indexed.ok) << indexed.error.toStdString();
    ASSERT_TRUE(scanned.ok) << scanned.error.toStdString();
    EXPECT_EQ(indexed.method, indexExpected ? SearchMethod::Index : SearchMethod::Scan);
    EXPECT_EQ(rowsOf(index.result()), rowsOf(scan.result()));
    EXPECT_EQ(indexed.countLabel, scanned.countLabel);
}

}  // namespace

TEST_F(SearchAllTest, IndexAndScanAgreeOnEveryKeywordInBothGenerations)
{
    for (int generation : {1, 2}) {
        SCOPED_TRACE(generation);
        storetest::Account account(generation == 1 ? QString::fromUtf8(kGenerationOne) : generationTwoSql(),
                                   generation);
        for (const char* keyword : kKeywords) {
            for (bool newestFirst : {false, true}) {
                SCOPED_TRACE(keyword);
                SearchAllRequest request;
                request.keyword = QString::fromUtf8(keyword);
                request.newestFirst = newestFirst;
                const auto [indexed, scanned] = both(account.store, request);
                expectAgreement(indexed, scanned, index_(account.store), scan_(account.store),
                                keywordUsesIndex(request.keyword));
            }
        }
        TearDown();  // the queries go before the account's connection
    }
}

TEST_F(SearchAllTest, HitsAreTextMessagesOfEveryConversationInTimeOrder)
{
    for (int generation : {1, 2}) {
        SCOPED_TRACE(generation);
        storetest::Account account(generation == 1 ? QString::fromUtf8(kGenerationOne) : generationTwoSql(),
                                   generation);
        const struct {
            const char* keyword;
            bool newestFirst;
            const char* from;
            const char* to;
            QStringList contents;
        } cases[] = {
            // Pictures, voice, emoji, video calls and mail never hit; equal times put friends first.
            {"晚安", false, "", "", {"Hello 晚安 world", "群里说晚安", "it's 晚安啦", "😀😀 晚安 😀"}},
            {"晚安", true, "", "", {"😀😀 晚安 😀", "it's 晚安啦", "群里说晚安", "Hello 晚安 world"}},
            {"hello", false, "", "", {"Hello 晚安 world", "HELLO 世界 mixed中文Latin", "hello group"}},
            {"äbc", false, "", "", {"äbc"}},  // only ASCII letters match without regard to case
            {"abc%def", false, "", "", {"abc%def 'quoted'"}},
            {"e_t", false, "", "", {"100% sure_thing"}},
            {"234", false, "", "", {"12345"}},
            {"晚安", false, "2013-01-02", "2013-01-02", {"it's 晚安啦"}},  // both ends inclusive
            {"晚安", false, "2013-01-02", "", {"it's 晚安啦", "😀😀 晚安 😀"}},
            {"晚安", true, "", "2013-01-01", {"群里说晚安", "Hello 晚安 world"}},
            {"晚安", false, "2013-01-05", "", {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.keyword);
            SearchAllRequest request;
            request.keyword = QString::fromUtf8(c.keyword);
            request.newestFirst = c.newestFirst;
            QString error;
            ASSERT_TRUE(parseDateRange(QString::fromUtf8(c.from), QString::fromUtf8(c.to), &request.range, &error));
            const auto [indexed, scanned] = both(account.store, request);
            expectAgreement(indexed, scanned, index_(account.store), scan_(account.store),
                            keywordUsesIndex(request.keyword));
            EXPECT_EQ(column(index_(account.store).result(), "mes0"), c.contents);
        }
        // Conversation names: the group's name, or its number when it has none; senders.
        SearchAllRequest request;
        request.keyword = QStringLiteral("quoted");
        both(account.store, request);
        const ResultTable& hits = index_(account.store).result();
        ASSERT_EQ(hits.rowCount(), 1);
        EXPECT_EQ(column(hits, "conv0"), QStringList{"666"});
        EXPECT_EQ(column(hits, "sender0"), QStringList{"老李"});
        EXPECT_EQ(column(hits, "time0"), QStringList{"2013-01-03 00:12"});
        request.keyword = QStringLiteral("说晚安");
        both(account.store, request);
        EXPECT_EQ(column(index_(account.store).result(), "conv0"), QStringList{"周末群"});
        request.keyword = QStringLiteral("it's");
        both(account.store, request);
        EXPECT_EQ(column(index_(account.store).result(), "sender0"), QStringList{"我"});
        TearDown();  // the queries go before the account's connection
    }
}

TEST_F(SearchAllTest, IndexAndScanAgreeOnTheDemoAccounts)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QString error;
    ASSERT_TRUE(fixtures::writeDataFolder(fixtures::demoDataFolder(), data, &error)) << error.toStdString();
    storetest::useUtc();
    for (const char* qq : {fixtures::demo::FirstAccount, fixtures::demo::SecondAccount, fixtures::demo::LaterAccount}) {
        SCOPED_TRACE(qq);
        RecordStore store;
        ASSERT_EQ(openAccount(store, data, QString::fromLatin1(qq), &error), OpenResult::Ok);
        int total = 0;
        for (const char* keyword : kKeywords) {
            SCOPED_TRACE(keyword);
            SearchAllRequest request;
            request.keyword = QString::fromUtf8(keyword);
            const auto [indexed, scanned] = both(store, request);
            expectAgreement(indexed, scanned, index_(store), scan_(store), keywordUsesIndex(request.keyword));
            total += index_(store).rowCount();
        }
        EXPECT_GT(total, 0);
        TearDown();
    }
}

TEST_F(SearchAllTest, AChangedDatabaseIsIndexedAgain)
{
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    SearchAllRequest request;
    request.keyword = QStringLiteral(" 晚安");
    int builds = 0;
    both(account.store, request, &builds);
    both(account.store, request, &builds);
    EXPECT_EQ(builds, 1);  // built on first use only
    const int before = index_(account.store).rowCount();

    // A new message: new size and time.
    const QString db = account.accountFolder + QStringLiteral("QQ.db");
    account.store.UniC1.close();
    ASSERT_TRUE(
        testsupport::execSql(db, "insert into tb_message values(10003, 1357300000, 0, 0, '新的 晚安', 20, '');"));
    QString error;
    ASSERT_EQ(openAccount(account.store, account.dataFolder, QStringLiteral("12345"), &error), OpenResult::Ok);
    auto [indexed, scanned] = both(account.store, request, &builds);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(index_(account.store).rowCount(), before + 1);
    expectAgreement(indexed, scanned, index_(account.store), scan_(account.store), true);

    // Only the modification time changes.
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    file.close();
    both(account.store, request, &builds);
    EXPECT_EQ(builds, 3);
    TearDown();
}

TEST_F(SearchAllTest, ADamagedOrForeignIndexIsRebuiltNeverTrusted)
{
    storetest::Account first(QString::fromUtf8(kGenerationOne), 1, QStringLiteral("12345"));
    SearchAllRequest request;
    request.keyword = QStringLiteral(" 晚安");
    int builds = 0;
    both(first.store, request, &builds);
    const QString firstIndex = searchIndexFile(first.accountFolder + QStringLiteral("QQ.db"));
    ASSERT_TRUE(QFile::exists(firstIndex));
    const QStringList expected = rowsOf(scan_(first.store).result());

    const QByteArray good = [&] {
        QFile f(firstIndex);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const struct {
        const char* what;
        QByteArray bytes;
    } damage[] = {
        {"garbage", QByteArray(4096, 'x')},
        {"empty", QByteArray()},
        {"cut in half", good.left(good.size() / 2)},
        {"pages overwritten", good.left(1024) + QByteArray(good.size() - 1024, '\0')},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(testsupport::writeFile(firstIndex, d.bytes));
        const int buildsBefore = builds;
        const auto [indexed, scanned] = both(first.store, request, &builds);
        EXPECT_EQ(builds, buildsBefore + 1);
        EXPECT_EQ(indexed.method, SearchMethod::Index);
        EXPECT_EQ(rowsOf(index_(first.store).result()), expected);
    }

    // Another account's index put in this one's place.
    TearDown();
    storetest::Account second(
        QString::fromUtf8("create table tb_message(uin integer, time integer, type integer, flag integer, content "
                          "text, msgId integer);"
                          "insert into tb_message values(30003, 1356998500, 0, 0, '另一个 晚安', 1);"),
        1, QStringLiteral("67890"));
    const QString secondIndex = searchIndexFile(second.accountFolder + QStringLiteral("QQ.db"));
    ASSERT_TRUE(QFile::copy(firstIndex, secondIndex));
    const int buildsBefore = builds;
    both(second.store, request, &builds);
    EXPECT_EQ(builds, buildsBefore + 1);
    EXPECT_EQ(column(index_(second.store).result(), "mes0"), QStringList{"另一个 晚安"});
    TearDown();
}

TEST_F(SearchAllTest, TheDataFolderStaysByteIdentical)
{
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    auto snapshot = [&] {
        QStringList files;
        QDirIterator it(account.dataFolder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QByteArray digest;
            if (f.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
            files << path + QLatin1Char(' ') + QString::fromLatin1(digest)
                         + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
        }
        files.sort();
        return files;
    };
    const QStringList before = snapshot();
    SearchAllRequest request;
    request.keyword = QStringLiteral(" 晚安");
    const auto [indexed, scanned] = both(account.store, request);
    EXPECT_EQ(indexed.method, SearchMethod::Index);
    EXPECT_EQ(snapshot(), before);
    const QString index = searchIndexFile(account.accountFolder + QStringLiteral("QQ.db"));
    EXPECT_TRUE(QFile::exists(index));
    EXPECT_TRUE(index.startsWith(cache_.path() + QLatin1Char('/')));
    TearDown();
}

TEST(DateRange, ReadsDaysAndRefusesReversedRanges)
{
    const struct {
        const char* from;
        const char* to;
        bool ok;
        QDate expectedFrom, expectedTo;
    } cases[] = {
        {"", "", true, {}, {}},
        {"2013-01-02", "", true, {2013, 1, 2}, {}},
        {"", "2013-12-31", true, {}, {2013, 12, 31}},
        {"2013-01-02", "2013-01-02", true, {2013, 1, 2}, {2013, 1, 2}},
        {" 2013-01-02 ", " ", true, {2013, 1, 2}, {}},
        {"2013-01-03", "2013-01-02", false, {}, {}},
        {"2013-1-2", "", false, {}, {}},
        {"2013-02-30", "", false, {}, {}},
        {"", "yesterday", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        DateRange range;
        QString error;
        EXPECT_EQ(parseDateRange(QString::fromLatin1(c.from), QString::fromLatin1(c.to), &range, &error), c.ok);
        if (c.ok) {
            EXPECT_EQ(range.from, c.expectedFrom);
            EXPECT_EQ(range.to, c.expectedTo);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(DateJump, FocusesTheFirstMessageOnOrAfterTheDayInBothViews)
{
    // Friend 10001: 2013-01-01 twice, 2013-01-03 three times (one minute apart, the last
    // two in the same minute), 2013-01-05. Group 555 (generation 2): the same times.
    const QString friendSql = QString::fromUtf8(storetest::kMessageTable)
                              + QStringLiteral("insert into tb_message values(10001, 1356998400, 0, 0, 'a', 1, '');"
                                               "insert into tb_message values(10001, 1357000000, 0, 0, 'b', 2, '');"
                                               "insert into tb_message values(10001, 1357171260, 0, 0, 'c', 3, '');"
                                               "insert into tb_message values(10001, 1357171330, 0, 0, 'd', 4, '');"
                                               "insert into tb_message values(10001, 1357171320, 0, 0, 'e', 5, '');"
                                               "insert into tb_message values(10001, 1357344000, 0, 0, 'f', 6, '');");
    QString groupSql = QStringLiteral(
        "create table tb_troop(GroupCode integer, GroupName text); insert into tb_troop values(555, 'g');"
        "create table tb_TroopMsg_555(MsgTime integer, sMsgType integer, strMsg text, senduin integer, nickName "
        "text);");
    for (const auto& [time, text] : std::vector<std::pair<qint64, const char*>>{{1356998400, "a"},
                                                                                {1357000000, "b"},
                                                                                {1357171260, "c"},
                                                                                {1357171330, "d"},
                                                                                {1357171320, "e"},
                                                                                {1357344000, "f"}})
        groupSql += QStringLiteral("insert into tb_TroopMsg_555 values(%1, 0, '%2', 1, 'n');")
                        .arg(time)
                        .arg(QLatin1String(text));
    storetest::Account friends(friendSql);
    storetest::Account groups(groupSql, 2);
    ASSERT_TRUE(showFriendConversation(friends.store, QStringLiteral("10001")).ok);
    ASSERT_TRUE(showGroupConversation(groups.store, 2, QStringLiteral("555")));
    const struct {
        QDate day;
        const char* text;
    } cases[] = {
        {{2012, 12, 31}, "a"},                       // before the first message
        {{2013, 1, 1}, "a"},   {{2013, 1, 2}, "c"},  // between two days: the next one
        {{2013, 1, 3}, "c"},                         // a day with many: its first
        {{2013, 1, 5}, "f"},   {{2013, 1, 6}, "f"},  // after the last: the nearest before
        {{2020, 1, 1}, "f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        for (const ResultTable* rows : {&friends.store.UniQ1.result(), &groups.store.UniQ5.result()}) {
            const int row = rowForDate(*rows, c.day);
            ASSERT_GE(row, 0);
            EXPECT_EQ(rows->text(row, rows->columnIndex(QStringLiteral("mes0"))), QString::fromLatin1(c.text));
        }
    }
    // Rows shown newest first: still the first message of the day, by time.
    ASSERT_TRUE(
        serh(friends.store, QStringLiteral("  "), MessageKinds::TextOnly, messageOrder(true), QStringLiteral("10001"))
            .ok);
    const ResultTable& reversed = friends.store.UniQ1.result();
    EXPECT_EQ(reversed.text(rowForDate(reversed, {2013, 1, 3}), reversed.columnIndex(QStringLiteral("mes0"))), "c");
    EXPECT_EQ(rowForDate(ResultTable(), {2013, 1, 3}), -1);
}
