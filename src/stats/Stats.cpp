#include "stats/Stats.h"

#include "stats/StatsSources.h"
#include "store/SearchAll.h"
#include "store/SearchSources.h"

#include <QDateTime>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>

namespace stats {
namespace {

// Local time does not change within a quarter hour: every zone's offset and every change of
// it falls on a multiple of 15 minutes. So the time figures count messages per quarter hour
// in the statement and place each quarter hour on its local day and hour here.
constexpr qint64 kBlockSeconds = 900;

struct LocalParts {
    QDate date;
    int hour = 0;
    int weekday = 0;  // 0 Monday … 6 Sunday
};

// A time the calendar cannot place (a damaged row's extreme value) gives an invalid date.
LocalParts localParts(qint64 unixSeconds)
{
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 1 - 1900 || tm.tm_year > 9999 - 1900)
        return {};
    return {QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour, (tm.tm_wday + 6) % 7};
}

QString localText(qint64 unixSeconds)
{
    const LocalParts p = localParts(unixSeconds);
    if (!p.date.isValid())
        return QString::number(unixSeconds);
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return p.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + QTime(tm.tm_hour, tm.tm_min, tm.tm_sec).toString(QStringLiteral("HH:mm:ss"));
}

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

bool run(sqlite3* db, const QString& sql, std::vector<QVariantList>* rows, Figures* figures, QStringList* statements)
{
    if (statements)
        *statements << sql;
    QString error;
    if (store::selectBound(db, sql, {}, rows, &error))
        return true;
    figures->ok = false;
    figures->error = error;
    return false;
}

template <typename T>
void sortByCount(std::vector<T>* items)
{
    std::stable_sort(items->begin(), items->end(), [](const T& a, const T& b) { return a.count > b.count; });
}

// Busiest day, the longest run of consecutive days with messages and the longest silence
// between two of them, from the days with messages in order.
void dayFigures(Figures* f)
{
    QDate runStart, previous;
    for (auto it = f->byDay.constBegin(); it != f->byDay.constEnd(); ++it) {
        const QDate day = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        if (it.value() > f->busiestDayCount) {
            f->busiestDayCount = it.value();
            f->busiestDay = it.key();
        }
        if (!previous.isValid() || previous.daysTo(day) != 1)
            runStart = day;
        if (previous.isValid() && previous.daysTo(day) - 1 > f->longestSilence.days)
            f->longestSilence = {int(previous.daysTo(day) - 1), dayText(previous.addDays(1)), dayText(day.addDays(-1))};
        const int length = int(runStart.daysTo(day)) + 1;
        if (length > f->longestStreak.days)
            f->longestStreak = {length, dayText(runStart), dayText(day)};
        previous = day;
    }
}

// The local midnights that start each year from `firstYear` to `lastYear`, as the branches of
// a case that numbers a time's year.
QString yearCase(const QString& time, int firstYear, int lastYear)
{
    if (firstYear >= lastYear)
        return QString::number(lastYear);
    QString text = QStringLiteral("(case");
    for (int y = firstYear + 1; y <= lastYear; ++y)
        text += QStringLiteral(" when %1<%2 then %3")
                    .arg(time)
                    .arg(QDateTime(QDate(y, 1, 1), QTime(0, 0)).toSecsSinceEpoch())
                    .arg(y - 1);
    return text + QStringLiteral(" else %1 end)").arg(lastYear);
}

QString nameOf(const QHash<QString, QString>& names, int kind, const QString& number)
{
    const QString name = names.value(store::conversationKey(kind, number));
    return name.isEmpty() ? number : name;
}

}  // namespace

QString kindLabel(int type, bool laterKinds)
{
    switch (type) {
    case 47: return QStringLiteral("Emoji");
    case 12: return QStringLiteral("视频");
    case 1: return QStringLiteral("图片");
    case 0: return QStringLiteral("文字");
    case 35: return QStringLiteral("邮件");
    case 3: return QStringLiteral("语音");
    default: break;
    }
    if (laterKinds) {
        switch (type) {
        case 4: return QStringLiteral("文件");
        case 181: return QStringLiteral("短视频");
        case 337: return QStringLiteral("位置");
        case 141: return QStringLiteral("卡片");
        case 147: return QStringLiteral("通话");
        case 133: return QStringLiteral("动图");
        default: break;
        }
    }
    return QStringLiteral("其他");
}

std::pair<QVariant, QVariant> rangeBounds(const store::DateRange& range)
{
    auto midnight = [](const QDate& d) { return QVariant(QDateTime(d, QTime(0, 0)).toSecsSinceEpoch()); };
    return {range.from.isValid() ? midnight(range.from) : QVariant(),
            range.to.isValid() ? midnight(range.to.addDays(1)) : QVariant()};
}

Figures countMessages(sqlite3* db, const store::AccountState& account, const StatsRequest& request,
                      const QHash<QString, QString>& names, QStringList* statements,
                      const std::function<void(const Figures&)>& timesCounted)
{
    Figures f;
    f.ok = true;
    const std::vector<MessageArm> arms = messageArms(db, account, request);
    if (arms.empty())
        return f;
    const bool laterKinds = account.friendLayout == store::FriendLayout::PerFriendTables;
    std::vector<QVariantList> rows;

    // Months, days, hours and weekdays from the messages per quarter hour: the cheaper scan,
    // so it comes first and the charts over time can be shown before the rest is counted.
    if (!run(db,
             QStringLiteral("select t/%1 as b,count(*) from %2 where t is not null group by b")
                 .arg(kBlockSeconds)
                 .arg(unionOf(arms, Time, request)),
             &rows, &f, statements))
        return f;
    qint64 placed = 0;
    for (const QVariantList& r : rows) {
        const qint64 n = r.value(1).toLongLong();
        placed += n;
        const LocalParts p = localParts(r.value(0).toLongLong() * kBlockSeconds);
        if (!p.date.isValid())
            continue;  // counted in the total, placed on no day
        f.byMonth[p.date.toString(QStringLiteral("yyyy-MM"))] += n;
        f.byDay[dayText(p.date)] += n;
        f.byHour[std::size_t(p.hour)] += n;
        f.byWeekdayHour[std::size_t(p.weekday)][std::size_t(p.hour)] += n;
    }
    if (placed == 0)
        return f;
    dayFigures(&f);
    if (timesCounted) {
        Figures early = f;
        early.total = placed;
        timesCounted(early);
    }

    // Kinds, directions, first and last message.
    if (!run(db,
             QStringLiteral("select ty,mine,count(*),min(t),max(t) from %1 where t is not null group by ty,mine")
                 .arg(unionOf(arms, Time | Type | Mine, request)),
             &rows, &f, statements))
        return f;
    std::map<QString, qint64> kinds;
    qint64 first = 0, last = 0;
    for (const QVariantList& r : rows) {
        const qint64 n = r.value(2).toLongLong();
        const qint64 lo = r.value(3).toLongLong(), hi = r.value(4).toLongLong();
        first = f.total == 0 ? lo : std::min(first, lo);
        last = f.total == 0 ? hi : std::max(last, hi);
        f.total += n;
        (r.value(1).toLongLong() == 1 ? f.sent : f.received) += n;
        kinds[kindLabel(r.value(0).isNull() ? -1 : r.value(0).toInt(), laterKinds)] += n;
    }
    f.first = localText(first);
    f.last = localText(last);
    for (const auto& [label, n] : kinds)
        f.byKind.push_back({label, n});
    sortByCount(&f.byKind);

    // A group's or discussion group's members.
    if (request.scope == Scope::Group || request.scope == Scope::Discussion) {
        if (!run(db,
                 QStringLiteral("select sender,count(*),max(nullif(trim(nick),'')) from %1 where t is not null "
                                "group by sender order by 2 desc,1 limit %2")
                     .arg(unionOf(arms, Time | Sender | Nick, request))
                     .arg(kTopMembers),
                 &rows, &f, statements))
            return f;
        for (const QVariantList& r : rows) {
            const QString number = r.value(0).toString();
            const QString nick = r.value(2).toString();
            f.members.push_back({1, number, nick.isEmpty() ? number : nick, r.value(1).toLongLong()});
        }
    }

    // The account: messages per conversation and year.
    if (request.scope == Scope::Account) {
        // Years by the days placed; a time no calendar places falls into the nearest year.
        const int firstYear = f.byDay.isEmpty() ? 1970 : f.byDay.firstKey().left(4).toInt();
        const int lastYear = f.byDay.isEmpty() ? 1970 : f.byDay.lastKey().left(4).toInt();
        if (!run(db,
                 QStringLiteral("select k,code,%1 as y,count(*) from %2 where t is not null group by k,code,y")
                     .arg(yearCase(QStringLiteral("t"), firstYear, lastYear), unionOf(arms, ConvKind | ConvCode | Time, request)),
                 &rows, &f, statements))
            return f;
        std::map<std::pair<int, QString>, qint64> totals;
        std::map<QString, std::vector<RankedConversation>> years;
        for (const QVariantList& r : rows) {
            const int kind = r.value(0).toInt();
            const QString number = r.value(1).toString();
            const qint64 n = r.value(3).toLongLong();
            totals[{kind, number}] += n;
            years[r.value(2).toString()].push_back({kind, number, QString(), n});
        }
        for (const auto& [key, n] : totals)
            f.top.push_back({key.first, key.second, QString(), n});
        sortByCount(&f.top);
        if (f.top.size() > std::size_t(kTopConversations))
            f.top.resize(std::size_t(kTopConversations));
        for (RankedConversation& c : f.top)
            c.name = nameOf(names, c.kind, c.number);
        for (auto& [year, list] : years) {
            sortByCount(&list);
            if (list.size() > std::size_t(kTopPerYear))
                list.resize(std::size_t(kTopPerYear));
            for (RankedConversation& c : list)
                c.name = nameOf(names, c.kind, c.number);
            f.topByYear.insert(year, list);
        }
    }
    return f;
}

}  // namespace stats
