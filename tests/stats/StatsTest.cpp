// The figures of a friend, a group and the whole account against answers worked out by hand
// (StatsFixture.h), in a zone eight hours east of UTC; the day range; the later layout's
// friend tables and discussion groups; and the JSON form.
#include "StatsFixture.h"
#include "StoreTestData.h"

#include "stats/Stats.h"
#include "stats/StatsReport.h"
#include "store/SearchAll.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <ctime>

using namespace stats;

namespace {

// Setting TZ alone may not change the zone a running process already uses; tzset makes the C
// library read it again, so local dates and hours below are taken eight hours east of UTC.
void useShanghai()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

// Flattens counted items into label and count pairs in their given order, so a whole list, order
// included, can be checked against one literal.
std::vector<std::pair<QString, qint64>> pairs(const std::vector<Counted>& list)
{
    std::vector<std::pair<QString, qint64>> out;
    for (const Counted& c : list)
        out.emplace_back(c.label, c.count);
    return out;
}

// Keys each ranked conversation as number, space, name; the expectations below show a conversation
// without a name as its number twice, as in "10001 10001".
std::vector<std::pair<QString, qint64>> pairs(const std::vector<RankedConversation>& list)
{
    std::vector<std::pair<QString, qint64>> out;
    for (const RankedConversation& c : list)
        out.emplace_back(c.number + QLatin1Char(' ') + c.name, c.count);
    return out;
}

using Pairs = std::vector<std::pair<QString, qint64>>;

// Each test starts in the Shanghai zone and TearDown puts the process back to UTC, so the zone
// does not leak into tests run after this suite.
class StatsTest : public ::testing::Test {
protected:
    void SetUp() override { useShanghai(); }
    void TearDown() override { storetest::useUtc(); }

    // Counts the way the window does: countMessages first, then countTexts adding faces and words
    // to the same Figures. An empty from or to leaves that end of the range open. Failures are
    // reported with EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions returning void.
    Figures figures(storetest::Account& a, Scope scope, const QString& code, const QString& from = {},
                    const QString& to = {})
    {
        // Sets the zone again right before counting, so the count uses it whatever has changed the
        // environment since SetUp.
        useShanghai();
        StatsRequest request;
        request.scope = scope;
        request.code = code;
        QString error;
        EXPECT_TRUE(store::parseDateRange(from, to, &request.range, &error)) << error.toStdString();
        // Names from the store, so ranked conversations and members carry them, such as "555 周末群".
        const QHash<QString, QString> names = store::conversationNames(a.store, a.store.account);
        Figures f = countMessages(a.store.UniC1.handle(), a.store.account, request, names);
        EXPECT_TRUE(f.ok) << f.error.toStdString();
        EXPECT_TRUE(countTexts(a.store.UniC1.handle(), a.store.account, request, &f)) << f.error.toStdString();
        return f;
    }
};

TEST_F(StatsTest, FriendFiguresInLocalTime)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    const Figures f = figures(a, Scope::Friend, QStringLiteral("10001"));
    EXPECT_EQ(f.total, 8);
    EXPECT_EQ(f.sent, 4);
    EXPECT_EQ(f.received, 4);  // flag 2 is not the owner's
    // 23:30 here is 15:30 UTC on the same day; first and last are local wall-clock times with
    // seconds.
    EXPECT_EQ(f.first, QStringLiteral("2013-01-31 23:30:00"));
    EXPECT_EQ(f.last, QStringLiteral("2013-02-20 08:00:00"));
    // The second message is 31 January in UTC but 1 February here.
    const QMap<QString, qint64> months{{QStringLiteral("2013-01"), 1}, {QStringLiteral("2013-02"), 7}};
    EXPECT_EQ(f.byMonth, months);
    const QMap<QString, qint64> days{{QStringLiteral("2013-01-31"), 1}, {QStringLiteral("2013-02-01"), 2},
                                     {QStringLiteral("2013-02-02"), 1}, {QStringLiteral("2013-02-04"), 2},
                                     {QStringLiteral("2013-02-05"), 1}, {QStringLiteral("2013-02-20"), 1}};
    EXPECT_EQ(f.byDay, days);
    // Indexed by local hour; the counts add up to the total of 8: 1 + 1 + 1 + 1 + 2 + 1 + 1.
    std::array<qint64, 24> hours{};
    hours[23] = 1, hours[0] = 1, hours[10] = 1, hours[9] = 1, hours[20] = 2, hours[21] = 1, hours[8] = 1;
    EXPECT_EQ(f.byHour, hours);
    // Row 0 is Monday; each hour's column sums to byHour, so hour 20 holds both Monday messages.
    std::array<std::array<qint64, 24>, 7> week{};
    week[3][23] = 1;                  // Thursday
    week[4][0] = 1, week[4][10] = 1;  // Friday
    week[5][9] = 1;                   // Saturday
    week[0][20] = 2;                  // Monday
    week[1][21] = 1;                  // Tuesday
    week[2][8] = 1;                   // Wednesday
    EXPECT_EQ(f.byWeekdayHour, week);
    EXPECT_EQ(pairs(f.byKind), (Pairs{{"文字", 4}, {"Emoji", 1}, {"图片", 1}, {"视频", 1}, {"语音", 1}}));
    // 1 February and 4 February both have two: the earlier is the busiest.
    EXPECT_EQ(f.busiestDay, QStringLiteral("2013-02-01"));
    EXPECT_EQ(f.busiestDayCount, 2);
    // 3 February has no message, so the run of 31 January … 2 February is the longest.
    EXPECT_EQ(f.longestStreak.days, 3);
    EXPECT_EQ(f.longestStreak.from, QStringLiteral("2013-01-31"));
    EXPECT_EQ(f.longestStreak.to, QStringLiteral("2013-02-02"));
    // The last day before the gap is 5 February and the next is 20 February, so 6 … 19 February
    // inclusive make 14 empty days.
    EXPECT_EQ(f.longestSilence.days, 14);
    EXPECT_EQ(f.longestSilence.from, QStringLiteral("2013-02-06"));
    EXPECT_EQ(f.longestSilence.to, QStringLiteral("2013-02-19"));
    EXPECT_TRUE(f.members.empty());
    EXPECT_TRUE(f.top.empty());
    // Faces are counted and cut out of the words; words are lower case, single characters left out.
    EXPECT_EQ(pairs(f.faces), (Pairs{{"/微笑", 3}}));
    ASSERT_GE(f.words.size(), 2u);
    // Words run from the most counted down, 天气 with 3 before ok with 2.
    EXPECT_EQ(pairs({f.words[0], f.words[1]}), (Pairs{{"天气", 3}, {"ok", 2}}));
    for (const Counted& w : f.words) {
        EXPECT_NE(w.label, QStringLiteral("微笑"));
        // toUcs4 counts code points, so a single character outside the basic plane, two UTF-16
        // units long, still fails this check.
        EXPECT_GE(w.label.toUcs4().size(), 2);
    }
}

// The figures over time come first, once, whole; the kinds and directions after them. A
// conversation without messages has none to give.
TEST_F(StatsTest, FiguresOverTimeArriveFirst)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    useShanghai();
    std::vector<Figures> early;
    StatsRequest request;
    request.scope = Scope::Friend;
    request.code = QStringLiteral("10001");
    // The last argument is called with the figures over time before the kinds are counted; the
    // early copy holds no kinds while the final one does.
    const Figures f = countMessages(a.store.UniC1.handle(), a.store.account, request, {}, nullptr,
                                    [&early](const Figures& times) { early.push_back(times); });
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].total, f.total);
    EXPECT_EQ(early[0].byDay, f.byDay);
    EXPECT_EQ(early[0].byWeekdayHour, f.byWeekdayHour);
    EXPECT_EQ(early[0].longestStreak.days, 3);
    EXPECT_TRUE(early[0].byKind.empty());
    EXPECT_FALSE(f.byKind.empty());

    // A friend with no messages: total 0, and the callback never runs.
    request.code = QStringLiteral("99999");
    early.clear();
    EXPECT_EQ(countMessages(a.store.UniC1.handle(), a.store.account, request, {}, nullptr,
                            [&early](const Figures& times) { early.push_back(times); })
                  .total,
              0);
    EXPECT_TRUE(early.empty());
}

// A text seen again counts its words again, before and after the counter stops remembering
// texts (more distinct short texts than it keeps), and long texts alike.
TEST_F(StatsTest, RepeatedTextsCountTheirWordsEachTime)
{
    // The long text: 天气 and one word of 60 x's.
    const QString longText = QStringLiteral("天气 ") + QString(60, QLatin1Char('x'));
    // Adds 50000 messages from friend 10003, one per second from 1360000000, x from 0 to 49999: x
    // % 1000 of 0 gives '下雨 ok' and of 1 gives the long text, 50 times each; the rest are distinct
    // 'zz' texts, more than the counter remembers. arg applies only to this appended literal and
    // fills its '%1'; '% 1000' has a space after the sign and is no placeholder.
    const QString sql = QString::fromUtf8(statstest::kAccountSql) + QStringLiteral(
        "insert into tb_message select 10003, 1360000000 + x, 0, 0, case when x % 1000 = 0 then '下雨 ok' "
        "when x % 1000 = 1 then '%1' else 'zz' || x end, x, '' from "
        "(with recursive c(x) as (select 0 union all select x + 1 from c where x < 49999) select x from c);")
        .arg(longText);
    storetest::Account a(sql);
    const Figures f = figures(a, Scope::Friend, QStringLiteral("10003"));
    ASSERT_EQ(f.total, 50000);
    QMap<QString, qint64> counts;
    for (const Counted& w : f.words)
        counts.insert(w.label, w.count);
    // 50 each: every repeat counts, at x = 0, 1000, … 49000, and at 1, 1001, … 49001 for the long
    // text.
    EXPECT_EQ(counts.value(QStringLiteral("下雨")), 50);
    EXPECT_EQ(counts.value(QStringLiteral("ok")), 50);
    EXPECT_EQ(counts.value(QStringLiteral("天气")), 50);
    EXPECT_EQ(counts.value(QString(60, QLatin1Char('x'))), 50);
}

TEST_F(StatsTest, DateRangeTakesLocalDays)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    // Messages 2 … 6: the second counts (1 February here), the first does not (31 January).
    const Figures f = figures(a, Scope::Friend, QStringLiteral("10001"), QStringLiteral("2013-02-01"),
                              QStringLiteral("2013-02-04"));
    // 1 February (2), 2 February (1) and 4 February (2) make 5; the 31 January message is left
    // out.
    EXPECT_EQ(f.total, 5);
    EXPECT_EQ(f.sent, 2);
    EXPECT_EQ(f.first, QStringLiteral("2013-02-01 00:10:00"));
    EXPECT_EQ(f.last, QStringLiteral("2013-02-04 20:30:00"));
    EXPECT_EQ(f.byMonth, (QMap<QString, qint64>{{QStringLiteral("2013-02"), 5}}));
    EXPECT_EQ(pairs(f.faces), (Pairs{{"/微笑", 2}}));
    // An open end and a range with no message.
    EXPECT_EQ(figures(a, Scope::Friend, QStringLiteral("10001"), QStringLiteral("2013-02-05")).total, 2);
    EXPECT_EQ(figures(a, Scope::Friend, QStringLiteral("10001"), {}, QStringLiteral("2013-01-31")).total, 1);
    // After the last message: no first date, no busiest day and a streak of 0 days.
    const Figures none = figures(a, Scope::Friend, QStringLiteral("10001"), QStringLiteral("2014-01-01"));
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.first.isEmpty());
    EXPECT_TRUE(none.busiestDay.isEmpty());
    EXPECT_EQ(none.longestStreak.days, 0);
}

TEST_F(StatsTest, GroupCountsItsMembers)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    const Figures f = figures(a, Scope::Group, QStringLiteral("555"));
    EXPECT_EQ(f.total, 4);
    EXPECT_EQ(f.sent, 1);  // the owner's own number as sender
    EXPECT_EQ(f.received, 3);
    // 777 is named from the row that carries a name; 12345 has none and shows its number.
    EXPECT_EQ(pairs(f.members), (Pairs{{"777 小王", 2}, {"888 老李", 1}, {"12345 12345", 1}}));
    EXPECT_EQ(pairs(f.byKind), (Pairs{{"文字", 3}, {"图片", 1}}));
    // Three of the four messages fall on 1 March, so a streak of 2 days puts the fourth on a
    // neighbouring day.
    EXPECT_EQ(f.longestStreak.days, 2);
    EXPECT_EQ(f.busiestDay, QStringLiteral("2013-03-01"));
    EXPECT_EQ(f.busiestDayCount, 3);
    // A number that is not one reads nothing.
    EXPECT_EQ(figures(a, Scope::Group, QStringLiteral("555 or 1=1")).total, 0);
}

TEST_F(StatsTest, AccountRanksConversationsByYear)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    const Figures f = figures(a, Scope::Account, QString());
    // 15 = 8 + 4 + 2 + 1, the conversations ranked below, and also sent 6 plus received 9.
    EXPECT_EQ(f.total, 15);
    EXPECT_EQ(f.sent, 6);
    EXPECT_EQ(f.received, 9);
    EXPECT_EQ(f.first, QStringLiteral("2012-06-01 12:00:00"));
    EXPECT_EQ(f.last, QStringLiteral("2013-03-02 13:00:00"));
    // Most messages first; a conversation without a name shows its number twice.
    EXPECT_EQ(pairs(f.top), (Pairs{{"10001 10001", 8}, {"555 周末群", 4}, {"10002 10002", 2}, {"666 666", 1}}));
    EXPECT_EQ(f.top[1].kind, store::kGroupConversation);
    // Group 666's one message is 2013 here, though 2012 in UTC.
    ASSERT_EQ(f.topByYear.size(), 2);
    EXPECT_EQ(pairs(f.topByYear.value(QStringLiteral("2012"))), (Pairs{{"10002 10002", 2}}));
    EXPECT_EQ(pairs(f.topByYear.value(QStringLiteral("2013"))),
              (Pairs{{"10001 10001", 8}, {"555 周末群", 4}, {"666 666", 1}}));
    EXPECT_EQ(f.byMonth.value(QStringLiteral("2013-01")), 2);  // friend 10001 and group 666
    EXPECT_EQ(f.byMonth.value(QStringLiteral("2012-12")), 1);
    // The range narrows the ranking too.
    const Figures early = figures(a, Scope::Account, QString(), {}, QStringLiteral("2013-01-31"));
    // Up to 31 January the ranking keeps 10002's two 2012 messages, 10001's one of 31 January and
    // group 666's one.
    EXPECT_EQ(pairs(early.top), (Pairs{{"10002 10002", 2}, {"10001 10001", 1}, {"666 666", 1}}));
}

// Per-friend tables: a message also kept in tb_message (same msgId and time) counts once;
// tb_message's rows of a friend without a table of its own count too. Discussion groups.
TEST_F(StatsTest, LaterLayoutFriendTablesAndDiscussionGroups)
{
    // Friend 10003: msgId 1 at 1359684000 is in both tb_message and tb_c2cMsg_10003 and counts
    // once, msgId 2 is only in tb_message, and msgId 4, of type 4, is only in its own table,
    // making 3 messages, one of them a file. 10004 has no table of its own and 1 message;
    // discussion group 42 has 2 and is named in tb_discussGrp_list.
    const char* sql =
        "create table tb_message(uin integer, time integer, type integer, flag integer, content text, msgId integer);"
        "insert into tb_message values(10003, 1359684000, 0, 0, 'kept twice', 1);"
        "insert into tb_message values(10003, 1359684100, 0, 1, 'only here', 2);"
        "insert into tb_message values(10004, 1359684200, 0, 1, 'no own table', 3);"
        "create table tb_c2cMsg_10003(time integer, type integer, flag integer, content text, msgId integer, "
        "picUrl text);"
        "insert into tb_c2cMsg_10003 values(1359684000, 0, 0, 'kept twice', 1, '');"
        "insert into tb_c2cMsg_10003 values(1359684300, 4, 0, 'a.txt|1', 4, '');"
        "create table tb_troop(GroupCode integer, GroupName text);"
        "create table tb_discussGrp_42(SendUin integer, MsgTime integer, MsgType integer, Msg text, NickName text, "
        "msgId integer, picUrl text);"
        "insert into tb_discussGrp_42 values(12345, 1359684000, 0, 'hi', '', 1, '');"
        "insert into tb_discussGrp_42 values(777, 1359684060, 0, 'hey', '阿三', 2, '');"
        "create table tb_discussGrp_list(uin integer, name text);"
        "insert into tb_discussGrp_list values(42, '旅行');";
    storetest::Account a(QString::fromUtf8(sql), 2);
    const Figures friendFigures = figures(a, Scope::Friend, QStringLiteral("10003"));
    EXPECT_EQ(friendFigures.total, 3);
    EXPECT_EQ(pairs(friendFigures.byKind), (Pairs{{"文字", 2}, {"文件", 1}}));
    const Figures d = figures(a, Scope::Discussion, QStringLiteral("42"));
    EXPECT_EQ(d.total, 2);
    EXPECT_EQ(d.sent, 1);
    EXPECT_EQ(pairs(d.members), (Pairs{{"777 阿三", 1}, {"12345 12345", 1}}));
    const Figures all = figures(a, Scope::Account, QString());
    // 6 = 3 from 10003, 2 from discussion group 42 and 1 from 10004.
    EXPECT_EQ(all.total, 6);
    // A discussion group's name carries the [讨论组] mark before it.
    EXPECT_EQ(pairs(all.top), (Pairs{{"10003 10003", 3}, {"42 [讨论组] 旅行", 2}, {"10004 10004", 1}}));
    EXPECT_EQ(all.top[1].kind, store::kDiscussionConversation);
}

TEST_F(StatsTest, JsonFormHasTheDocumentedShape)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    StatsRequest request;
    const Figures f = figures(a, Scope::Account, QString());
    // A default request has no range, so from comes out null.
    const QJsonObject o = figuresJson(f, request);
    EXPECT_EQ(o.value("total").toInteger(), 15);
    EXPECT_EQ(o.value("sent").toInteger(), 6);
    EXPECT_EQ(o.value("received").toInteger(), 9);
    EXPECT_EQ(o.value("first").toString(), QStringLiteral("2012-06-01 12:00:00"));
    EXPECT_EQ(o.value("byMonth").toObject().value("2013-02").toInteger(), 7);
    const QJsonArray hours = o.value("byHour").toArray();
    ASSERT_EQ(hours.size(), 24);
    EXPECT_EQ(hours.at(20).toInteger(), 2);
    const QJsonArray week = o.value("byWeekdayHour").toArray();
    ASSERT_EQ(week.size(), 7);
    for (const QJsonValue& day : week)
        EXPECT_EQ(day.toArray().size(), 24);
    EXPECT_EQ(week.at(0).toArray().at(20).toInteger(), 2);  // Monday first
    // 10 text messages over the whole account.
    EXPECT_EQ(o.value("byKind").toObject().value(QStringLiteral("文字")).toInteger(), 10);
    EXPECT_EQ(o.value("busiestDay").toObject().value("date").toString(), QStringLiteral("2013-03-01"));
    EXPECT_EQ(o.value("busiestDay").toObject().value("count").toInteger(), 3);
    const QJsonObject streak = o.value("longestStreak").toObject();
    EXPECT_EQ(streak.value("days").toInteger(), 3);
    EXPECT_EQ(streak.value("from").toString(), QStringLiteral("2013-01-31"));
    EXPECT_EQ(streak.value("to").toString(), QStringLiteral("2013-02-02"));
    // top is an array in ranking order; index 1 is group 555, with its kind as a word and number
    // and name apart.
    const QJsonObject top = o.value("top").toArray().at(1).toObject();
    EXPECT_EQ(top.value("kind").toString(), QStringLiteral("group"));
    EXPECT_EQ(top.value("number").toString(), QStringLiteral("555"));
    EXPECT_EQ(top.value("name").toString(), QStringLiteral("周末群"));
    EXPECT_EQ(top.value("count").toInteger(), 4);
    EXPECT_EQ(o.value("faces").toArray().at(0).toObject().value("face").toString(), QStringLiteral("/微笑"));
    EXPECT_EQ(o.value("faces").toArray().at(0).toObject().value("count").toInteger(), 3);
    EXPECT_TRUE(o.value("words").isArray());
    EXPECT_TRUE(o.value("from").isNull());
}

}  // namespace
