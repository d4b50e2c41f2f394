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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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
    "insert into tb_message values(10001, 1357258400, 0, 1, '中国人民 😀x😄 ÄÖz', 15, '');"
    "create table tb_troop(GroupCode integer, GroupName text);"
    "insert into tb_troop values(555, '周末群');"
    "insert into tb_troop values(666, '');"
    "create table tb_TroopMsg(GroupCode integer, MsgTime integer, sMsgType integer, strMsg text, senduin integer, "
    "nickName text, msgId integer);"
    "insert into tb_TroopMsg values(555, 1356998550, 0, '群里说晚安', 777, '小王', 101);"
    "insert into tb_TroopMsg values(555, 1357085300, 0, 'hello group', 778, '', 102);"
    "insert into tb_TroopMsg values(555, 1357085300, 1, 'hello.png', 778, '', 103);"
    "insert into tb_TroopMsg values(666, 1357171950, 0, 'abc%def ''quoted''', 779, '老李', 104);"
    "insert into tb_TroopMsg values(555, 1357258450, 0, '在中国 Öz', 780, '', 105);";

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

// Keeps kGenerationOne up to its first tb_troop statement, which is the tb_message table and its
// rows, and appends the per-group tables, so both generations hold the same friend messages and
// differ only in where group messages live.
QString generationTwoSql()
{
    const QString one = QString::fromUtf8(kGenerationOne);
    return one.left(one.indexOf(QStringLiteral("create table tb_troop"))) + QString::fromUtf8(kGenerationTwoGroups);
}

// Every column of every row, so that "the same rows" means the same values in the same order.
QStringList rowsOf(const ResultTable& table)
{
    // Each cell is written as its QVariant type id, a colon and its text, so a number and a text
    // that print alike still differ; joining the cells gives one string per row, so comparing two
    // lists compares row order as well.
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << QString::number(table.value(r, c).typeId()) + QLatin1Char(':') + table.text(r, c);
        rows << cells.join(QChar(0x1f));
    }
    return rows;
}

// Texts of one named column, row by row, in the table's own order; callers compare these lists
// with expected contents, so order counts unless the caller sorts first.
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
    // Every index file a search writes goes under cache_, as TheDataFolderStaysByteIdentical
    // checks, so the variable has to be set before the first search of a test.
    void SetUp() override
    {
        ASSERT_TRUE(cache_.isValid());
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
    }
    // Searches with the index (building it when needed) and by the scan; returns both.
    std::pair<SearchAllResult, SearchAllResult> both(RecordStore& store, const SearchAllRequest& request,
                                                     int* builds = nullptr)
    {
        // Both searches get the same copy of the account state and the same conversation names;
        // the index search runs first, so any build it starts is finished before the scan reads
        // the database.
        const AccountState account = store.account;
        const ConversationNames names = conversationNames(store, account);
        IndexBuildHooks hooks;
        // started runs once per index build; with builds null nothing is counted, so a caller
        // passing a counter sees 1 after a cold search and still 1 after a search that reuses the
        // index.
        hooks.started = [builds] {
            if (builds)
                ++*builds;
        };
        const SearchAllResult indexed = searchAll(store, account, request, names, index_(store), hooks);
        const SearchAllResult scanned = searchAllByScan(store, account, request, names, scan_(store));
        return {indexed, scanned};
    }
    // Both queries are made together on the store's UniC1 and made again whenever another store is
    // passed or TearDown has dropped them, so index_ and scan_ always use the same connection.
    Query& index_(RecordStore& store)
    {
        if (!indexQuery_ || indexStore_ != &store) {
            indexQuery_ = std::make_unique<Query>(store.UniC1, QStringLiteral("index"));
            scanQuery_ = std::make_unique<Query>(store.UniC1, QStringLiteral("scan"));
            indexStore_ = &store;
        }
        return *indexQuery_;
    }
    // Calling index_ first makes sure the scan query exists and belongs to the same store.
    Query& scan_(RecordStore& store)
    {
        index_(store);
        return *scanQuery_;
    }
    // The queries live on a store's connection, so tests call TearDown themselves before closing
    // that connection or letting the account go; gtest calls it again at the end, where resetting
    // empty pointers does nothing.
    void TearDown() override
    {
        indexQuery_.reset();
        scanQuery_.reset();
        indexStore_ = nullptr;
    }

    QTemporaryDir cache_;
    // Only compared by address, to tell whether the cached queries belong to the store asked for;
    // it is never dereferenced.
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
    // Pieces between wildcards shorter than three characters: the trigram index cannot use them.
    "中国%",       "%中国",          "中%人", "中_人",     "😀_😄",       "ÄÖ_",  "äö_", "_中国_",
    "%中国人%",    "中国人_",        "x😄 Ä", "ÄÖZ",      "öz",         "Ö%",   "%z",  "a%c",
    "%晚%安%",     "人民_😀",        "中国人民 😀x", "在中国 Ö",
};

// Agreement means both searches succeeded, the index was used exactly when keywordUsesIndex says
// it should be, every row matches in type, text and order, and both count labels are equal; a
// search that quietly fell back to the scan fails the method check.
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

// Every keyword in both orders on both generations, so the index has to match the scan for the
// single group table and for per-group tables, including a table with no msgId column and a group
// with no table at all.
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

// The same keywords against python3's sqlite3 (the system's engine, a query of its own): the
// texts of the text messages whose content is LIKE the keyword, as a sorted list.
TEST_F(SearchAllTest, IndexMatchesPythonsSqliteOnEveryKeyword)
{
    // The reference engine comes from outside the program, so where python3 is absent the test is
    // skipped rather than failed.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    QJsonArray keywords;
    for (const char* keyword : kKeywords)
        keywords.append(QString::fromUtf8(keyword));
    // For each keyword the script runs SQLite's own LIKE with the keyword bound as a parameter
    // between two % signs, over friend messages of type 0 and group messages of sMsgType 0 in
    // tb_TroopMsg; str() turns a stored number into its digits, and each list is sorted so order
    // plays no part.
    const char* script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
        "out = []\n"
        "for k in json.loads(sys.stdin.read()):\n"
        "    rows = db.execute(\"select content from tb_message where type=0 and content like '%'||?||'%' \"\n"
        "                      \"union all select strMsg from tb_TroopMsg where sMsgType=0 and strMsg like \"\n"
        "                      \"'%'||?||'%'\", (k, k)).fetchall()\n"
        "    out.append(sorted(str(r[0]) for r in rows))\n"
        "sys.stdout.write(json.dumps(out))\n";
    QProcess python;
    // The account folder path already ends in a separator, as every use in this file assumes;
    // mode=ro keeps the script from changing the database.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), account.accountFolder + QStringLiteral("QQ.db")});
    // The keywords go in as one compact JSON array on standard input; closing the write channel
    // lets sys.stdin.read() return.
    python.write(QJsonDocument(keywords).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    // Twenty seconds for the whole list, so a hanging process fails the test instead of blocking
    // it.
    ASSERT_TRUE(python.waitForFinished(20000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray reference = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // One list per keyword, in the order sent, so entry i belongs to keywords[i].
    ASSERT_EQ(reference.size(), keywords.size());
    for (int i = 0; i < keywords.size(); ++i) {
        SCOPED_TRACE(keywords[i].toString().toStdString());
        SearchAllRequest request;
        request.keyword = keywords[i].toString();
        // Only the index's mes0 texts are compared, sorted like the script's lists; an empty
        // keyword becomes '%%' in the script and matches every non-null text, so the index must
        // then return every text message.
        both(account.store, request);
        QStringList found = column(index_(account.store).result(), "mes0");
        found.sort();
        QStringList expected;
        for (const QJsonValue& v : reference[i].toArray())
            expected << v.toString();
        expected.sort();
        EXPECT_EQ(found, expected);
    }
    TearDown();
}

TEST_F(SearchAllTest, HitsAreTextMessagesOfEveryConversationInTimeOrder)
{
    for (int generation : {1, 2}) {
        SCOPED_TRACE(generation);
        storetest::Account account(generation == 1 ? QString::fromUtf8(kGenerationOne) : generationTwoSql(),
                                   generation);
        // Each case lists the expected texts in order. The 晚安 hits are at 1356998500 (friend,
        // 2013-01-01 00:01:40), 1356998550 (group 555, 00:02:30), 1357085300 (2013-01-02 00:08:20)
        // and 1357171900 (2013-01-03 00:11:40); rows of other types hold the word too but never
        // appear. For "hello", friend 10002 and group 555 both have 1357085300, and the friend's
        // row comes first.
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
            // Empty from and to strings parse to open ends; "2013-01-05" begins after the last
            // message, at 1357258450 on 2013-01-04, so that case expects no row.
            ASSERT_TRUE(parseDateRange(QString::fromUtf8(c.from), QString::fromUtf8(c.to), &request.range, &error));
            const auto [indexed, scanned] = both(account.store, request);
            expectAgreement(indexed, scanned, index_(account.store), scan_(account.store),
                            keywordUsesIndex(request.keyword));
            // The index's mes0 column must equal the expected texts in order; expectAgreement has
            // already tied the scan to the same rows.
            EXPECT_EQ(column(index_(account.store).result(), "mes0"), c.contents);
        }
        // Conversation names: the group's name, or its number when it has none; senders.
        SearchAllRequest request;
        // "quoted" hits only group 666's message; the group's name is empty, so its number fills
        // conv0. 1357171950 is 750 seconds after 2013-01-03 00:00 UTC, 12.5 minutes, and time0
        // reads 00:12 with the seconds dropped.
        request.keyword = QStringLiteral("quoted");
        both(account.store, request);
        const ResultTable& hits = index_(account.store).result();
        ASSERT_EQ(hits.rowCount(), 1);
        EXPECT_EQ(column(hits, "conv0"), QStringList{"666"});
        EXPECT_EQ(column(hits, "sender0"), QStringList{"老李"});
        EXPECT_EQ(column(hits, "time0"), QStringList{"2013-01-03 00:12"});
        // Only group 555's message holds this text, and conv0 carries that group's name.
        request.keyword = QStringLiteral("说晚安");
        both(account.store, request);
        EXPECT_EQ(column(index_(account.store).result(), "conv0"), QStringList{"周末群"});
        // "it's" hits message 5 of friend 10001, stored with flag 0, and its sender column reads
        // 我.
        request.keyword = QStringLiteral("it's");
        both(account.store, request);
        EXPECT_EQ(column(index_(account.store).result(), "sender0"), QStringList{"我"});
        TearDown();  // the queries go before the account's connection
    }
}

// Each keyword runs on all three demo accounts; total must be positive, so the agreement is not
// just between two empty answers.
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

// builds counts index builds over all calls: one after two searches of an unchanged file, a second
// after a row is added, a third after only the modification time moves.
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
    // The connection is closed before the file is written, and the account is opened again so the
    // next search reads the changed file.
    account.store.UniC1.close();
    ASSERT_TRUE(
        testsupport::execSql(db, "insert into tb_message values(10003, 1357300000, 0, 0, '新的 晚安', 20, '');"));
    QString error;
    ASSERT_EQ(openAccount(account.store, account.dataFolder, QStringLiteral("12345"), &error), OpenResult::Ok);
    // "新的 晚安" contains " 晚安", so the rebuilt index holds exactly one row more than before.
    auto [indexed, scanned] = both(account.store, request, &builds);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(index_(account.store).rowCount(), before + 1);
    expectAgreement(indexed, scanned, index_(account.store), scan_(account.store), true);

    // Only the modification time changes.
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Nothing inside the file changes here; a different modification time alone brings the third
    // build.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    file.close();
    both(account.store, request, &builds);
    EXPECT_EQ(builds, 3);
    TearDown();
}

// Sets the modification time of `path` back to `when`, as a copy tool or an editor may.
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Runs `sql` on `db` in WAL mode and leaves its rows in the -wal file (no checkpoint).
void writeIntoWal(const QString& db, const char* sql)
{
    // NO_CKPT_ON_CLOSE and wal_autocheckpoint=0 together keep the new rows out of the main file;
    // otherwise closing or a large write could copy the WAL back and the main file would hold the
    // rows as well.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, "pragma journal_mode=wal; pragma wal_autocheckpoint=0;", nullptr, nullptr, &error),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(h);
}

// Each change that alters the answer while the database file keeps its size and time: the
// index must follow it (the scan reads the database as it is now).
TEST_F(SearchAllTest, AnIndexNeverOutlivesTheDataItWasBuiltFrom)
{
    // Group 555 holds other messages in the later generation's table than in tb_TroopMsg.
    const QString sql = QString::fromUtf8(kGenerationOne)
                        + QStringLiteral("create table tb_TroopMsg_555(MsgTime integer, sMsgType integer, strMsg "
                                         "text, senduin integer, nickName text);"
                                         "insert into tb_TroopMsg_555 values(1357085300, 0, '新群 晚安', 778, '');"
                                         "insert into tb_TroopMsg values(555, 1357085350, 0, '旧群 晚安', 778, '', 106);");
    // Between steps close() drops the queries and the connection, and reopen() sets the
    // modification time back to one fixed value, so every search sees the same time on the
    // database file.
    storetest::Account account(sql);
    const QString db = account.accountFolder + QStringLiteral("QQ.db");
    const QDateTime fixed = QDateTime::currentDateTime().addDays(-10);
    SearchAllRequest request;
    request.keyword = QStringLiteral(" 晚安");
    const auto close = [&] {
        TearDown();
        account.store.UniC1.close();
    };
    const auto reopen = [&] {
        setModified(db, fixed);
        QString error;
        ASSERT_EQ(openAccount(account.store, account.dataFolder, QStringLiteral("12345"), &error), OpenResult::Ok);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* appears;  // a text the scan finds now, or empty
        const char* gone;     // a text the scan no longer finds, or empty
    };
    // The steps run in order, each on the file the one before left: the second removes the WAL the
    // first wrote, and the fourth first returns to a rollback journal so its edit lands in the
    // main file.
    const Step steps[] = {
        {"first build, with rows in the WAL",
         [&] { writeIntoWal(db, "insert into tb_message values(10003, 1357300000, 0, 0, '日志里 晚安', 20, '');"); },
         "日志里 晚安", ""},
        {"WAL since removed",
         [&] {
             QFile::remove(db + QStringLiteral("-wal"));
             QFile::remove(db + QStringLiteral("-shm"));
         },
         "", "日志里 晚安"},
        {"WAL rows added",
         [&] { writeIntoWal(db, "insert into tb_message values(10003, 1357300100, 0, 0, '又一条 晚安', 21, '');"); },
         "又一条 晚安", ""},
        {"edited in place with the same size and time",
         [&] {
             QFile::remove(db + QStringLiteral("-wal"));
             QFile::remove(db + QStringLiteral("-shm"));
             ASSERT_TRUE(testsupport::execSql(db, "pragma journal_mode=delete"));
             reopen();
             both(account.store, request);  // an index of the file as it is now
             close();
             // "Hello" and "Hallo" are the same length, so the update leaves the size as it was,
             // which the assertion checks; reopen() then restores the time.
             const qint64 size = QFileInfo(db).size();
             ASSERT_TRUE(testsupport::execSql(
                 db, "update tb_message set content='Hallo 晚安 world' where content='Hello 晚安 world'"));
             ASSERT_EQ(QFileInfo(db).size(), size);
         },
         "Hallo 晚安 world", "Hello 晚安 world"},
        {"generation changed",
         [&] {
             // This file puts the account in the later generation; the step expects the scan to
             // read group 555 from tb_TroopMsg_555, finding 新群 晚安 and no longer 旧群 晚安 from
             // tb_TroopMsg.
             ASSERT_TRUE(testsupport::writeFile(account.accountFolder + QStringLiteral("pluginModel_V3.data"),
                                                "plugin"));
         },
         "新群 晚安", "旧群 晚安"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        close();
        step.change();
        reopen();
        const auto [indexed, scanned] = both(account.store, request);
        const QStringList found = column(scan_(account.store).result(), "mes0");
        // An empty appears or gone text means that side has nothing to check; its first character
        // decides.
        if (*step.appears) {
            ASSERT_TRUE(found.contains(QString::fromUtf8(step.appears))) << found.join(QLatin1Char('|')).toStdString();
        }
        if (*step.gone) {
            ASSERT_FALSE(found.contains(QString::fromUtf8(step.gone))) << found.join(QLatin1Char('|')).toStdString();
        }
        // The index must be used for " 晚安" at every step, not only match the scan.
        expectAgreement(indexed, scanned, index_(account.store), scan_(account.store), true);
    }
    TearDown();
}

TEST_F(SearchAllTest, ADamagedOrForeignIndexIsRebuiltNeverTrusted)
{
    // The third argument names the account; account 67890 below is a different one, so the copied
    // index is foreign to it.
    storetest::Account first(QString::fromUtf8(kGenerationOne), 1, QStringLiteral("12345"));
    SearchAllRequest request;
    request.keyword = QStringLiteral(" 晚安");
    int builds = 0;
    both(first.store, request, &builds);
    const QString firstIndex = searchIndexFile(first.accountFolder + QStringLiteral("QQ.db"));
    ASSERT_TRUE(QFile::exists(firstIndex));
    // The scan's rows are the answer every rebuilt index must give, since the database does not
    // change during the damage cases.
    const QStringList expected = rowsOf(scan_(first.store).result());

    // The index file as first built; the cut and overwritten cases are made from it.
    const QByteArray good = [&] {
        QFile f(firstIndex);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The garbage and empty files are not databases; the cut file loses its end; the last keeps
    // its first 1024 bytes and zeroes the rest. Each must cause exactly one new build and still be
    // answered by the index.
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
    // The copy takes the path where account 67890 looks for its own index; the search must build
    // anew and return only that account's single message.
    const QString secondIndex = searchIndexFile(second.accountFolder + QStringLiteral("QQ.db"));
    ASSERT_TRUE(QFile::copy(firstIndex, secondIndex));
    const int buildsBefore = builds;
    both(second.store, request, &builds);
    EXPECT_EQ(builds, buildsBefore + 1);
    EXPECT_EQ(column(index_(second.store).result(), "mes0"), QStringList{"另一个 晚安"});
    TearDown();
}

// A byte changed inside a message of the index leaves a file integrity_check calls "ok"
// and a wrong answer: the check file's digest catches it and the index is built again.
TEST_F(SearchAllTest, AChangedByteInTheIndexIsCaughtByItsDigest)
{
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    SearchAllRequest request;
    // "llo 晚安" hits only "Hello 晚安 world", and "Jello 晚安 world" still contains it, so an index
    // trusted after the change would return the altered text rather than nothing.
    request.keyword = QStringLiteral("llo 晚安");
    int builds = 0;
    both(account.store, request, &builds);
    const QString indexFile = searchIndexFile(account.accountFolder + QStringLiteral("QQ.db"));
    TearDown();
    account.store.UniC1.close();  // nothing holds the index now
    QFile file(indexFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int at = bytes.indexOf(QStringLiteral("Hello 晚安 world").toUtf8());
    ASSERT_GE(at, 0);
    // The text occurs once, so the single byte changed is in the one record that matters.
    ASSERT_EQ(bytes.indexOf(QStringLiteral("Hello 晚安 world").toUtf8(), at + 1), -1);
    bytes[at] = 'J';  // "Jello 晚安 world": still a valid record
    file.seek(0);
    file.write(bytes);
    file.close();
    {
        // integrity_check reading "ok" shows SQLite's own check finds nothing wrong, which leaves
        // the change to the digest in the .sum file.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(indexFile.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "pragma integrity_check", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        sqlite3_close(h);
    }
    QString error;
    ASSERT_EQ(openAccount(account.store, account.dataFolder, QStringLiteral("12345"), &error), OpenResult::Ok);
    const auto [indexed, scanned] = both(account.store, request, &builds);
    // A second build shows the altered index was not used, and the answer is the original text
    // again.
    EXPECT_EQ(builds, 2);
    expectAgreement(indexed, scanned, index_(account.store), scan_(account.store), true);
    EXPECT_EQ(column(index_(account.store).result(), "mes0"), QStringList{QStringLiteral("Hello 晚安 world")});
    TearDown();
}

// Two and three searches that find no index start at once, each on its own connection:
// each answers as the scan does, and one complete index is left, which the next search
// uses without building again.
TEST_F(SearchAllTest, ColdSearchesAtOnceLeaveOneGoodIndex)
{
    // Each round removes the whole index folder so every search starts cold; rounds run 2, 3 and 3
    // searches, and each store opens its own connection.
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    const QString db = account.accountFolder + QStringLiteral("QQ.db");
    SearchAllRequest request;
    request.keyword = QStringLiteral("晚安 ");
    const ConversationNames names = conversationNames(account.store, account.store.account);
    for (int searches : {2, 3, 3}) {
        SCOPED_TRACE(searches);
        TearDown();
        QDir(searchIndexFolder()).removeRecursively();
        std::vector<std::unique_ptr<RecordStore>> stores;
        for (int i = 0; i < searches; ++i) {
            stores.push_back(std::make_unique<RecordStore>());
            QString error;
            ASSERT_EQ(openAccount(*stores.back(), account.dataFolder, QStringLiteral("12345"), &error), OpenResult::Ok);
        }
        std::vector<QStringList> found(searches);
        std::vector<std::thread> threads;
        std::atomic<int> ready{0};
        // Every thread makes its Query first, then spins until all have done so, so the searchAll
        // calls begin close together; each thread writes only its own slot of found, which is read
        // after join.
        for (int i = 0; i < searches; ++i)
            threads.emplace_back([&, i] {
                Query q(stores[i]->UniC1, QStringLiteral("race"));
                ++ready;
                while (ready < searches) {
                }
                searchAll(*stores[i], stores[i]->account, request, names, q);
                found[i] = rowsOf(q.result());
            });
        for (std::thread& t : threads)
            t.join();
        // Clearing the stores closes their connections before the folder is listed; the index and
        // its .sum file must be the only files left, with no part file.
        stores.clear();
        const QStringList files = QDir(searchIndexFolder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files, (QStringList{QFileInfo(searchIndexFile(db)).fileName(),
                                      QFileInfo(searchIndexFile(db)).fileName() + QStringLiteral(".sum")}));
        // builds stays 0: the file the racing searches left is used as it is.
        int builds = 0;
        const auto [indexed, scanned] = both(account.store, request, &builds);
        EXPECT_EQ(builds, 0);
        expectAgreement(indexed, scanned, index_(account.store), scan_(account.store), true);
        for (const QStringList& rows : found)
            EXPECT_EQ(rows, rowsOf(scan_(account.store).result()));
    }
    TearDown();
}

// Old index files go when a build finds their database gone, or no check file beside them
// (an older format); a part file goes once it is a day old. Clearing removes everything.
TEST_F(SearchAllTest, IndexFilesOfGoneDataAreCleanedUpAndCanBeCleared)
{
    // Account 67890 gets an index and then loses its data folder; beside that index go a file
    // named like an index but with no .sum, a part file two days old and a fresh one.
    storetest::Account gone(QString::fromUtf8(kGenerationOne), 1, QStringLiteral("67890"));
    SearchAllRequest request;
    request.keyword = QStringLiteral("晚安 ");
    both(gone.store, request);
    const QString goneIndex = searchIndexFile(gone.accountFolder + QStringLiteral("QQ.db"));
    ASSERT_TRUE(QFile::exists(goneIndex));
    TearDown();
    gone.store.UniC1.close();
    QDir(gone.dataFolder).removeRecursively();
    const QString folder = searchIndexFolder();
    ASSERT_TRUE(testsupport::writeFile(folder + QStringLiteral("/0123456789abcdef0123456789abcdef01234567.db"),
                                       "an index of an older format"));
    const QString oldPart = folder + QStringLiteral("/x.db.1-old.part");
    const QString freshPart = folder + QStringLiteral("/x.db.2-fresh.part");
    ASSERT_TRUE(testsupport::writeFile(oldPart, "stopped build"));
    ASSERT_TRUE(testsupport::writeFile(freshPart, "running build"));
    setModified(oldPart, QDateTime::currentDateTime().addDays(-2));

    // A build for another account removes the gone account's index, the file without .sum and the
    // old part, and keeps the fresh part, which is not yet a day old.
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    both(account.store, request);
    const QString kept = QFileInfo(searchIndexFile(account.accountFolder + QStringLiteral("QQ.db"))).fileName();
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{kept, kept + QStringLiteral(".sum"), QStringLiteral("x.db.2-fresh.part")}));

    int removed = 0;
    QString error;
    ASSERT_TRUE(clearSearchIndexes(&removed, &error)) << error.toStdString();
    // Three files go: the kept index, its .sum and the fresh part.
    EXPECT_EQ(removed, 3);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The search still answers, from a new index.
    int builds = 0;
    const auto [indexed, scanned] = both(account.store, request, &builds);
    EXPECT_EQ(builds, 1);
    expectAgreement(indexed, scanned, index_(account.store), scan_(account.store), true);
    TearDown();
}

TEST_F(SearchAllTest, TheDataFolderStaysByteIdentical)
{
    storetest::Account account(QString::fromUtf8(kGenerationOne));
    // Each entry is a path, a SHA-256 of its contents and its modification time in milliseconds;
    // folders cannot be read as files, so they carry an empty digest but still their time, and
    // hidden files are listed too.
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
    // Building the index leaves every file, folder and time in the data folder as it was.
    EXPECT_EQ(snapshot(), before);
    const QString index = searchIndexFile(account.accountFolder + QStringLiteral("QQ.db"));
    EXPECT_TRUE(QFile::exists(index));
    EXPECT_TRUE(index.startsWith(cache_.path() + QLatin1Char('/')));
    TearDown();
}

// Blanks around a date are ignored and a blank end stays open; a one-digit month, a day that does
// not exist, a word and a from after to are each refused with a message, and the range is only
// checked on success.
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
    // The group's table gets the same six times and texts in the same insert order as the
    // friend's, so both views must give the same answer.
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
    // Midnight UTC of 2013-01-01 is 1356998400: a at 00:00 and b at 00:26:40 that day; c at
    // 00:01:00, e at 00:02:00 and d at 00:02:10 on 2013-01-03; f at 1357344000, midnight of
    // 2013-01-05.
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
        // Friend rows are in UniQ1 and group rows in UniQ5; every day is asked of both.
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
    // An empty table has no row to focus and gives -1.
    EXPECT_EQ(rowForDate(ResultTable(), {2013, 1, 3}), -1);
}
