// Conversations read by the page: the same rows, cells and order as the whole result for every
// layout, far rows fetched alone, few pages kept, the date jump and the found-message lookups
// agreeing with the whole result, and a file changed between fetches never showing a wrong row.
#include "StoreTestData.h"

#include "fixtures/DemoData.h"
#include "fixtures/ScaleData.h"
#include "fixtures/Writer.h"
#include "store/Conversations.h"
#include "store/DateJump.h"
#include "store/MessageQueries.h"
#include "store/Search.h"
#include "store/SearchAll.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace store;

namespace {

// Every cell of `paged`, read from the last row to the first, equals the whole result's.
void expectSameRows(const ResultTable& whole, const PagedRows& paged)
{
    ASSERT_EQ(paged.rowCount(), whole.rowCount());
    QStringList shownNames = paged.columnNames();
    shownNames.removeAt(paged.columnIndex(QStringLiteral("loc0")));
    ASSERT_EQ(shownNames.size(), whole.columnCount());
    std::vector<int> pagedColumn;
    for (int c = 0, p = 0; c < whole.columnCount(); ++c, ++p) {
        if (p == paged.columnIndex(QStringLiteral("loc0")))
            ++p;
        pagedColumn.push_back(p);
        EXPECT_TRUE(paged.columnNames()[p].startsWith(whole.columnNames()[c], Qt::CaseInsensitive))
            << whole.columnNames()[c].toStdString();
    }
    for (int r = whole.rowCount() - 1; r >= 0; --r)
        for (int c = 0; c < whole.columnCount(); ++c)
            ASSERT_EQ(paged.value(r, pagedColumn[size_t(c)]), whole.value(r, c))
                << "row " << r << " column " << whole.columnNames()[c].toStdString();
    EXPECT_LE(paged.keptPages(), PagedRows::kKeptPages);
}

// The date jump on the paged rows agrees with the whole result's for every day from two
// days before the first message to two days after the last.
void expectSameDateJumps(const ResultTable& whole, const PagedRows& paged)
{
    if (whole.rowCount() == 0)
        return;
    std::int64_t low = paged.timeAt(0), high = low;
    for (int r = 0; r < paged.rowCount(); ++r) {
        low = std::min(low, paged.timeAt(r));
        high = std::max(high, paged.timeAt(r));
    }
    const QDate first = QDateTime::fromSecsSinceEpoch(low).date().addDays(-2);
    const QDate last = QDateTime::fromSecsSinceEpoch(high).date().addDays(2);
    for (QDate day = first; day <= last && first.daysTo(day) < 800; day = day.addDays(1))
        ASSERT_EQ(paged.rowForDate(day), rowForDate(whole, day)) << day.toString(Qt::ISODate).toStdString();
}

// Each found message of the whole result is found at the same row of the paged one.
void expectSameLookups(const ResultTable& whole, const PagedRows& paged, int kind)
{
    const int id = whole.columnIndex(QStringLiteral("msgId"));
    const int time = whole.columnIndex(kind == kFriendConversation ? QStringLiteral("time") : QStringLiteral("MsgTime"));
    const int text = whole.columnIndex(kind == kFriendConversation ? QStringLiteral("content") : QStringLiteral("strMsg"));
    for (int r = 0; r < whole.rowCount(); r += std::max(1, whole.rowCount() / 12)) {
        EXPECT_EQ(findMessageRow(paged, whole.text(r, id)), findMessageRow(whole, whole.text(r, id))) << r;
        for (const QVariant& msgId : {whole.value(r, id), QVariant()})
            EXPECT_EQ(findFoundMessageRow(paged, kind, msgId, whole.value(r, time), whole.value(r, text)),
                      findFoundMessageRow(whole, kind, msgId, whole.value(r, time), whole.value(r, text)))
                << r;
    }
}

QString uin(const ResultTable& t, int row, const char* column)
{
    return t.text(row, t.columnIndex(QString::fromLatin1(column)));
}

}  // namespace

// Every friend, search and group of both demo accounts (one table of messages; one table per
// friend with tb_message beside it; discussion groups and member names).
TEST(PagedRows, EveryDemoConversationReadsAsTheWholeResult)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QString error;
    ASSERT_TRUE(fixtures::writeDataFolder(fixtures::demoDataFolder(), data, &error)) << error.toStdString();
    storetest::useUtc();
    for (const char* account : {fixtures::demo::FirstAccount, fixtures::demo::SecondAccount, fixtures::demo::LaterAccount}) {
        SCOPED_TRACE(account);
        RecordStore s;
        ASSERT_EQ(openAccount(s, data, QString::fromLatin1(account), &error), OpenResult::Ok) << error.toStdString();
        s.UniQ2.setSql(friendListSql(s.account));
        ASSERT_TRUE(s.UniQ2.open()) << s.UniQ2.errorString().toStdString();
        const ResultTable& friends = s.UniQ2.result();
        ASSERT_GT(friends.rowCount(), 0);
        Query whole(s.UniC1, QStringLiteral("whole"));
        for (int f = 0; f < friends.rowCount(); ++f) {
            const QString qq = uin(friends, f, "uin");
            SCOPED_TRACE(qq.toStdString());
            ASSERT_TRUE(showFriendConversation(s, qq, Reading::Paged).ok);
            ASSERT_TRUE(s.UniQ1.isPaged());
            ASSERT_TRUE(openWhole(s.UniQ1, whole));
            expectSameRows(whole.result(), s.UniQ1.pages());
            expectSameDateJumps(whole.result(), s.UniQ1.pages());
            expectSameLookups(whole.result(), s.UniQ1.pages(), kFriendConversation);
            for (const MessageOrder order : {MessageOrder::NewestFirst, MessageOrder::OldestFirst})
                for (const QString& keyword : {QStringLiteral("好"), QString()}) {
                    ASSERT_TRUE(serh(s, keyword, MessageKinds::TextOnly, order, qq, Reading::Paged).ok);
                    ASSERT_TRUE(openWhole(s.UniQ1, whole));
                    expectSameRows(whole.result(), s.UniQ1.pages());
                    expectSameDateJumps(whole.result(), s.UniQ1.pages());
                }
        }

        ASSERT_TRUE(LoadGroupList(s, s.account.generation).ok);
        const ResultTable& groups = s.UniQ4.result();
        ASSERT_GT(groups.rowCount(), 0);
        for (int g = 0; g < groups.rowCount(); ++g) {
            const GroupRow group = groupRowAt(groups, s.account.generation, g);
            SCOPED_TRACE(group.code.toStdString());
            const bool shown =
                showGroupConversation(s, s.account.generation, group.code, group.discussion, nullptr, Reading::Paged);
            ASSERT_EQ(openWhole(s.UniQ5, whole), shown);
            if (!shown)
                continue;
            expectSameRows(whole.result(), s.UniQ5.pages());
            expectSameDateJumps(whole.result(), s.UniQ5.pages());
            expectSameLookups(whole.result(), s.UniQ5.pages(), kGroupConversation);
        }
    }
}

// A conversation many pages long: a far row costs one fetch, memory stays at a few pages
// however far the view goes, and the rows there are the right ones.
TEST(PagedRows, FarRowsAreFetchedAloneAndFewPagesAreKept)
{
    for (const bool perFriend : {false, true}) {
        SCOPED_TRACE(perFriend ? "per-friend tables" : "one message table");
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        fixtures::ScaleOptions options;
        options.perFriendTables = perFriend;
        QString error;
        ASSERT_TRUE(fixtures::writeDataFolder(fixtures::scaleDataFolder(5000, 3, options), data, &error))
            << error.toStdString();
        storetest::useUtc();
        RecordStore s;
        ASSERT_EQ(openAccount(s, data, QString::fromLatin1(fixtures::scale::Account), &error), OpenResult::Ok);
        const QString busy = QString::fromLatin1(fixtures::scale::BusyFriend);
        ASSERT_TRUE(showFriendConversation(s, busy, Reading::Paged).ok);
        const PagedRows& paged = s.UniQ1.pages();
        ASSERT_EQ(paged.rowCount(), 5000);
        // Opening reads the first page at most (the conversation's stamp is its first time).
        const int opened = paged.fetches();
        EXPECT_LE(opened, 1);
        Query whole(s.UniC1, QStringLiteral("whole"));
        ASSERT_TRUE(openWhole(s.UniQ1, whole));
        const ResultTable& all = whole.result();
        const int mes0 = all.columnIndex(QStringLiteral("mes0")), time0 = all.columnIndex(QStringLiteral("time0"));

        const int end = paged.rowCount() - 1, middle = paged.rowCount() / 2;
        EXPECT_EQ(paged.text(end, paged.columnIndex(QStringLiteral("mes0"))), all.text(end, mes0));
        EXPECT_EQ(paged.fetches(), opened + 1);
        EXPECT_EQ(paged.text(middle, paged.columnIndex(QStringLiteral("time0"))), all.text(middle, time0));
        EXPECT_EQ(paged.fetches(), opened + 2);
        // The rows on both sides of a page boundary.
        for (int r = 3 * PagedRows::kPageRows - 2; r < 3 * PagedRows::kPageRows + 2; ++r)
            EXPECT_EQ(paged.text(r, paged.columnIndex(QStringLiteral("mes0"))), all.text(r, mes0)) << r;
        expectSameRows(all, paged);
        EXPECT_EQ(paged.keptPages(), PagedRows::kKeptPages);
        s.UniC1.close();
        EXPECT_EQ(s.UniQ1.rowCount(), 0);
    }
}

// The database file is written while a paged view is open: a fetch that finds its rows gone
// or moved reopens the query (after the event that found it), and no row ever shows another
// message's cells.
TEST(PagedRows, AFileChangedBetweenFetchesShowsNoWrongRow)
{
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "with a journal beside it" : "opened as immutable");
        QString sql = QString::fromLatin1(storetest::kMessageTable) + QStringLiteral("begin;");
        for (int i = 0; i < 1000; ++i)
            sql += QStringLiteral("insert into tb_message values(10001,%1,0,%2,'消息%3',%3,null);")
                       .arg(1370000000 + i * 60)
                       .arg(i % 2)
                       .arg(i);
        storetest::Account account(sql + QStringLiteral("commit;"));
        const QString db = account.accountFolder + QStringLiteral("/QQ.db");
        if (journal) {
            account.store.UniC1.close();
            ASSERT_TRUE(testsupport::writeFile(db + QStringLiteral("-journal"), ""));
            QString error;
            ASSERT_TRUE(account.store.UniC1.open(db, &error)) << error.toStdString();
        }
        RecordStore& s = account.store;
        ASSERT_TRUE(showFriendConversation(s, QStringLiteral("10001"), Reading::Paged).ok);
        const PagedRows& paged = s.UniQ1.pages();
        ASSERT_EQ(paged.rowCount(), 1000);
        const int mes0 = paged.columnIndex(QStringLiteral("mes0")), msgId = paged.columnIndex(QStringLiteral("msgId"));
        EXPECT_EQ(paged.text(0, mes0), QStringLiteral("消息0"));
        int reopened = 0;
        QObject::connect(&s.UniQ1, &Query::changed, [&] { ++reopened; });

        // Every third message deleted, the later half moved by a second, new ones appended.
        ASSERT_TRUE(testsupport::execSql(db, "begin; delete from tb_message where msgId % 3 = 1;"
                                             "update tb_message set time = time + 1 where msgId >= 500;"
                                             "insert into tb_message select uin,time+100000,type,flag,'新'||content,"
                                             "msgId+1000,null from tb_message; commit;"));
        // Each row shown is the message counted at that place, or empty.
        for (int r = 0; r < paged.rowCount(); ++r) {
            const QString text = paged.text(r, mes0);
            if (!text.isEmpty()) {
                EXPECT_EQ(text, QStringLiteral("消息%1").arg(r)) << r;
                EXPECT_EQ(paged.text(r, msgId), QString::number(r)) << r;
            }
        }
        QCoreApplication::processEvents();
        if (journal) {
            // The change was seen: the view reads the file as it is now.
            EXPECT_EQ(reopened, 1);
            Query whole(s.UniC1, QStringLiteral("whole"));
            ASSERT_TRUE(openWhole(s.UniQ1, whole));
            EXPECT_EQ(whole.result().rowCount(), 2 * (1000 - 333));
            expectSameRows(whole.result(), s.UniQ1.pages());
        } else {
            // An immutable file may or may not show the change; at most one reopening, and a
            // reopened view holds rows again.
            EXPECT_LE(reopened, 1);
            EXPECT_GT(s.UniQ1.rowCount(), 0);
        }
    }
}
