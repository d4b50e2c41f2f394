#pragma once
// Statistics of one conversation or of a whole account: counts by month, day, hour and
// weekday, by kind and by sender, the busiest day, the longest run of days with messages and
// the longest silence, the conversations ranked by messages, and the emoticons and words used
// most. Each figure is one aggregate statement over the message tables; no conversation is
// read into memory. Times are local time, as the message views show them.
#include "store/Account.h"
#include "store/DateRange.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

struct sqlite3;

namespace stats {

// What the figures are about.
enum class Scope { Friend, Group, Discussion, Account };

struct StatsRequest {
    Scope scope = Scope::Account;
    QString code;             // the friend's, group's or discussion group's number (not for the account)
    store::DateRange range;   // days in local time, inclusive
};

struct Counted {
    QString label;
    qint64 count = 0;
};

// One conversation of the account's ranking.
struct RankedConversation {
    int kind = 0;     // store::kFriendConversation, kGroupConversation or kDiscussionConversation
    QString number;
    QString name;     // display name; the number when the conversation has none
    qint64 count = 0;
};

// Days in local time, as "yyyy-MM-dd".
struct DaySpan {
    int days = 0;  // 0 when there is none
    QString from, to;
};

struct Figures {
    bool ok = false;
    QString error;  // the engine's text when a statement failed

    qint64 total = 0;
    qint64 sent = 0;      // by the account owner
    qint64 received = 0;  // by anyone else
    QString first, last;  // local "yyyy-MM-dd HH:mm:ss"; empty when there is no message

    QMap<QString, qint64> byMonth;  // "yyyy-MM" -> messages
    QMap<QString, qint64> byDay;    // "yyyy-MM-dd" -> messages, days with messages only
    std::array<qint64, 24> byHour{};
    std::array<std::array<qint64, 24>, 7> byWeekdayHour{};  // [0] Monday … [6] Sunday
    std::vector<Counted> byKind;    // kind label as the views show it, most first
    std::vector<RankedConversation> members;  // groups: messages by sender (kind unused), most first

    QString busiestDay;  // "yyyy-MM-dd", the earliest of equals
    qint64 busiestDayCount = 0;
    DaySpan longestStreak;   // consecutive days that all have messages (the earliest of equals)
    DaySpan longestSilence;  // consecutive days without a message between two days with messages

    // The account: its conversations ranked by messages, and the same ranking for each year.
    std::vector<RankedConversation> top;
    QMap<QString, std::vector<RankedConversation>> topByYear;  // "yyyy" -> ranking

    // Text messages only: emoticon names (as the face table spells them) and words.
    std::vector<Counted> faces;
    std::vector<Counted> words;
    bool textsCounted = false;  // faces and words were counted
};

constexpr int kTopConversations = 20;
constexpr int kTopPerYear = 10;
constexpr int kTopMembers = 20;
constexpr int kTopFaces = 20;
constexpr int kTopWords = 50;

// The counts, the ranking and everything but faces and words. `db` is an open account
// database of the layout `account` describes; `names` names conversations by
// store::conversationKey (a missing name gives the number). `statements`, when given,
// receives each statement run, in order. `timesCounted`, when given, is called as soon as the
// figures over time (total, months, days, hours, weekdays, busiest day, streak, silence) are
// known, before the kinds, directions and rankings, and only when there are messages.
Figures countMessages(sqlite3* db, const store::AccountState& account, const StatsRequest& request,
                      const QHash<QString, QString>& names = {}, QStringList* statements = nullptr,
                      const std::function<void(const Figures&)>& timesCounted = {});

// The one statement countTexts steps through: the text of every text message.
QString textScanSql(sqlite3* db, const store::AccountState& account, const StatsRequest& request);

// Adds faces and words to `figures` from one scan of the text messages. `stop`, when set,
// ends the scan early (then textsCounted stays false). False with figures->error on failure.
bool countTexts(sqlite3* db, const store::AccountState& account, const StatsRequest& request, Figures* figures,
                const std::atomic<bool>* stop = nullptr);

// The kind label a message view shows for `type` (later kinds only in the per-friend layout),
// or "其他" for a kind the views leave blank.
QString kindLabel(int type, bool laterKinds);

// The request's day range as Unix seconds [from, to): local midnights, open ends as null.
std::pair<QVariant, QVariant> rangeBounds(const store::DateRange& range);

}  // namespace stats
