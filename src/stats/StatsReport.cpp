/*
 * Turns a Figures result into the two printed forms, a JSON object and a block of readable text
 * with Chinese labels. figuresJson writes every figure, adding "number" only for a conversation
 * scope, "members" only for groups and discussion groups, and "top" and "topByYear" only for the
 * account; empty texts and zero-day spans become null. figuresText writes a fixed header of totals
 * and day figures, then sections by kind, month and hour, then members or rankings as the scope
 * has them, and faces and words only when textsCounted is set. statsTitle builds the heading from
 * the conversation's display name, falling back to its number.
 */
#include "stats/StatsReport.h"

#include "store/SearchAll.h"

#include <QJsonArray>

namespace stats {
namespace {

// An empty text becomes JSON null: an open range end (an invalid QDate gives an empty string) or a
// first or last message that does not exist reads as null, not "".
QJsonValue textOrNull(const QString& s) { return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }

QJsonValue spanJson(const DaySpan& span)
{
    // Zero days means dayFigures found no such span and left the default, so it is written as null
    // rather than an object with empty dates.
    if (span.days == 0)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("days"), span.days}, {QStringLiteral("from"), span.from}, {QStringLiteral("to"), span.to}};
}

// withKind adds the conversation kind's name; the member list passes false because its kind field
// carries no meaning there.
QJsonArray rankedJson(const std::vector<RankedConversation>& list, bool withKind)
{
    QJsonArray out;
    for (const RankedConversation& c : list) {
        QJsonObject o{{QStringLiteral("number"), c.number},
                      {QStringLiteral("name"), c.name},
                      {QStringLiteral("count"), c.count}};
        if (withKind)
            o.insert(QStringLiteral("kind"), conversationKindName(c.kind));
        out.append(o);
    }
    return out;
}

// `key` names the label field, "face" or "word", so both lists share one shape, e.g. [{"word":
// "好", "count": 12}].
QJsonArray countedJson(const std::vector<Counted>& list, const QString& key)
{
    QJsonArray out;
    for (const Counted& c : list)
        out.append(QJsonObject{{key, c.label}, {QStringLiteral("count"), c.count}});
    return out;
}

// One "label：value" line with a full-width colon, ending in a newline.
QString line(const QString& label, const QString& value) { return label + QStringLiteral("：") + value + QLatin1Char('\n'); }

}  // namespace

QString statsTitle(const StatsRequest& request, const QString& account, const QHash<QString, QString>& names)
{
    // Falls back to the bare number when `names` has no entry, or an empty one, for this
    // conversation.
    auto name = [&](int kind) {
        const QString n = names.value(store::conversationKey(kind, request.code));
        return n.isEmpty() ? request.code : n;
    };
    switch (request.scope) {
    case Scope::Friend: return QStringLiteral("与 %1 的聊天统计").arg(name(store::kFriendConversation));
    case Scope::Group: return QStringLiteral("群 %1 的聊天统计").arg(name(store::kGroupConversation));
    case Scope::Discussion: return QStringLiteral("%1 的聊天统计").arg(name(store::kDiscussionConversation));
    // Account breaks out of the switch so the function always reaches a return, heading the
    // figures with the account's number.
    case Scope::Account: break;
    }
    return QStringLiteral("QQ %1 的聊天统计").arg(account);
}

QString scopeName(Scope scope)
{
    switch (scope) {
    case Scope::Friend: return QStringLiteral("friend");
    case Scope::Group: return QStringLiteral("group");
    case Scope::Discussion: return QStringLiteral("discussion");
    case Scope::Account: break;
    }
    return QStringLiteral("account");
}

// Any kind that is neither the friend nor the group constant is named "discussion".
QString conversationKindName(int kind)
{
    return kind == store::kFriendConversation  ? QStringLiteral("friend")
           : kind == store::kGroupConversation ? QStringLiteral("group")
                                               : QStringLiteral("discussion");
}

QString daySpanText(const DaySpan& span)
{
    if (span.days == 0)
        return QStringLiteral("无");
    // A one-day span shows its single date: a streak of 1 day on 2013-01-02 gives "1
    // 天（2013-01-02）", while 5 days from 2013-01-01 give "5 天（2013-01-01 至 2013-01-05）".
    return span.from == span.to ? QStringLiteral("%1 天（%2）").arg(span.days).arg(span.from)
                                : QStringLiteral("%1 天（%2 至 %3）").arg(span.days).arg(span.from, span.to);
}

QString busiestDayText(const Figures& f)
{
    // busiestDay stays empty only when no day was placed, so "无" here means there were no placed
    // messages.
    return f.busiestDay.isEmpty() ? QStringLiteral("无") : QStringLiteral("%1（%2 条）").arg(f.busiestDay).arg(f.busiestDayCount);
}

QJsonObject figuresJson(const Figures& f, const StatsRequest& request)
{
    QJsonObject o;
    o.insert(QStringLiteral("scope"), scopeName(request.scope));
    if (request.scope != Scope::Account)
        o.insert(QStringLiteral("number"), request.code);
    // An open end is an invalid date whose ISO text is empty, which textOrNull writes as null.
    o.insert(QStringLiteral("from"), textOrNull(request.range.from.toString(Qt::ISODate)));
    o.insert(QStringLiteral("to"), textOrNull(request.range.to.toString(Qt::ISODate)));
    o.insert(QStringLiteral("total"), f.total);
    o.insert(QStringLiteral("sent"), f.sent);
    o.insert(QStringLiteral("received"), f.received);
    o.insert(QStringLiteral("first"), textOrNull(f.first));
    o.insert(QStringLiteral("last"), textOrNull(f.last));
    // byMonth and byDay keys are zero-padded dates, so the QMap's sorted order is also
    // chronological.
    QJsonObject months, days;
    for (auto it = f.byMonth.constBegin(); it != f.byMonth.constEnd(); ++it)
        months.insert(it.key(), it.value());
    for (auto it = f.byDay.constBegin(); it != f.byDay.constEnd(); ++it)
        days.insert(it.key(), it.value());
    o.insert(QStringLiteral("byMonth"), months);
    o.insert(QStringLiteral("byDay"), days);
    QJsonArray hours, weekdays;
    for (const qint64 n : f.byHour)
        hours.append(n);
    // byWeekdayHour becomes seven arrays of 24 counts, Monday first.
    for (const auto& day : f.byWeekdayHour) {
        QJsonArray row;
        for (const qint64 n : day)
            row.append(n);
        weekdays.append(row);
    }
    o.insert(QStringLiteral("byHour"), hours);
    o.insert(QStringLiteral("byWeekdayHour"), weekdays);
    QJsonObject kinds;
    // Written as object keys, the most-first order of byKind is not kept; labels are unique
    // because countMessages merged them through a map.
    for (const Counted& k : f.byKind)
        kinds.insert(k.label, k.count);
    o.insert(QStringLiteral("byKind"), kinds);
    o.insert(QStringLiteral("busiestDay"),
             f.busiestDay.isEmpty() ? QJsonValue(QJsonValue::Null)
                                    : QJsonValue(QJsonObject{{QStringLiteral("date"), f.busiestDay},
                                                             {QStringLiteral("count"), f.busiestDayCount}}));
    o.insert(QStringLiteral("longestStreak"), spanJson(f.longestStreak));
    o.insert(QStringLiteral("longestSilence"), spanJson(f.longestSilence));
    if (request.scope == Scope::Group || request.scope == Scope::Discussion)
        o.insert(QStringLiteral("members"), rankedJson(f.members, false));
    if (request.scope == Scope::Account) {
        o.insert(QStringLiteral("top"), rankedJson(f.top, true));
        QJsonObject years;
        for (auto it = f.topByYear.constBegin(); it != f.topByYear.constEnd(); ++it)
            years.insert(it.key(), rankedJson(it.value(), true));
        o.insert(QStringLiteral("topByYear"), years);
    }
    // Faces and words are written whether or not they were counted; uncounted, they are empty
    // arrays.
    o.insert(QStringLiteral("faces"), countedJson(f.faces, QStringLiteral("face")));
    o.insert(QStringLiteral("words"), countedJson(f.words, QStringLiteral("word")));
    return o;
}

QString figuresText(const Figures& f, const StatsRequest& request, const QString& title)
{
    QString t = title + request.range.titleSuffix() + QLatin1Char('\n');
    t += line(QStringLiteral("消息总数"), QString::number(f.total));
    t += line(QStringLiteral("我发出的"), QString::number(f.sent));
    t += line(QStringLiteral("收到的"), QString::number(f.received));
    t += line(QStringLiteral("第一条"), f.first.isEmpty() ? QStringLiteral("无") : f.first);
    t += line(QStringLiteral("最后一条"), f.last.isEmpty() ? QStringLiteral("无") : f.last);
    t += line(QStringLiteral("最忙的一天"), busiestDayText(f));
    t += line(QStringLiteral("最长连续聊天"), daySpanText(f.longestStreak));
    t += line(QStringLiteral("最长沉默"), daySpanText(f.longestSilence));
    auto section = [&t](const QString& name) { t += QLatin1Char('\n') + name + QStringLiteral("：\n"); };
    section(QStringLiteral("按类型"));
    for (const Counted& k : f.byKind)
        t += QStringLiteral("  %1\t%2\n").arg(k.label, QString::number(k.count));
    section(QStringLiteral("按月"));
    for (auto it = f.byMonth.constBegin(); it != f.byMonth.constEnd(); ++it)
        t += QStringLiteral("  %1\t%2\n").arg(it.key(), QString::number(it.value()));
    section(QStringLiteral("按小时"));
    // All 24 hours are listed, zero counts included, as "00时" through "23时".
    for (int h = 0; h < 24; ++h)
        t += QStringLiteral("  %1时\t%2\n").arg(h, 2, 10, QLatin1Char('0')).arg(f.byHour[std::size_t(h)]);
    // Only group and discussion scopes fill members, so its emptiness decides whether the section
    // appears.
    if (!f.members.empty()) {
        section(QStringLiteral("成员"));
        for (const RankedConversation& m : f.members)
            t += QStringLiteral("  %1（%2）\t%3\n").arg(m.name, m.number, QString::number(m.count));
    }
    if (request.scope == Scope::Account) {
        section(QStringLiteral("聊得最多"));
        for (const RankedConversation& c : f.top)
            t += QStringLiteral("  %1（%2）\t%3\n").arg(c.name, c.number, QString::number(c.count));
        for (auto it = f.topByYear.constBegin(); it != f.topByYear.constEnd(); ++it) {
            section(it.key() + QStringLiteral(" 年聊得最多"));
            for (const RankedConversation& c : it.value())
                t += QStringLiteral("  %1（%2）\t%3\n").arg(c.name, c.number, QString::number(c.count));
        }
    }
    // A scan ended early by `stop` leaves textsCounted false, and these two sections are then left
    // out entirely.
    if (f.textsCounted) {
        section(QStringLiteral("常用表情"));
        for (const Counted& c : f.faces)
            t += QStringLiteral("  %1\t%2\n").arg(c.label, QString::number(c.count));
        section(QStringLiteral("常用词"));
        for (const Counted& c : f.words)
            t += QStringLiteral("  %1\t%2\n").arg(c.label, QString::number(c.count));
    }
    return t;
}

}  // namespace stats
