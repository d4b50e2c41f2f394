#pragma once
// Searching the text messages of every conversation of an account, friends and groups of
// either data generation, for a keyword: as a scan of the account database, or through the
// full-text index (SearchIndex.h) when the keyword is long enough. Both give the same rows
// in the same order.
#include "store/Account.h"
#include "store/DateRange.h"
#include "store/RecordStore.h"

#include <QHash>
#include <QString>

#include <functional>

namespace store {

struct SearchAllRequest {
    QString keyword;           // as typed; a LIKE substring with % and _ as wildcards
    bool newestFirst = false;  // "倒序"
    DateRange range;           // days in local time, inclusive
};

// Conversation kinds in the result column convKind.
constexpr int kFriendConversation = 0;
constexpr int kGroupConversation = 1;
constexpr int kDiscussionConversation = 2;

// Display names of the account's conversations, keyed by conversationKey().
using ConversationNames = QHash<QString, QString>;
QString conversationKey(int kind, const QString& code);

// Friends by the contact list cache (or the friend property list when there is no cache),
// groups by tb_troop; a conversation without a name shows its number.
ConversationNames conversationNames(RecordStore& store, const AccountState& account);

// Where the last search found its rows.
enum class SearchMethod { Scan, Index };

struct SearchAllResult {
    bool ok = false;
    QString countLabel;  // "共 N 条", or "共 0 条" when the statement failed
    QString error;       // the engine's text when the statement failed
    SearchMethod method = SearchMethod::Scan;
};

// Result columns, one row per hit: conv0 (conversation name), convKind, convCode, type0,
// sender0 ("我"/"对方" for friends, nickname or number in groups), mes0, time0, then time,
// flag, senduin, nickName, msgId, content. Ordered by time, then conversation, then the
// row's place in its table; newest first reverses the whole order.
SearchAllResult searchAllByScan(RecordStore& store, const AccountState& account, const SearchAllRequest& request,
                                const ConversationNames& names, Query& into);

// What the window shows while the index is built.
struct IndexBuildHooks {
    std::function<void()> started;              // the build begins (busy notice)
    std::function<void(int percent)> progress;  // between steps; may service window messages
};

// The keyword reaches the index only when a piece between its wildcards has three
// characters or more; other keywords, or an index that cannot be built or read, fall back
// to the scan.
SearchAllResult searchAll(RecordStore& store, const AccountState& account, const SearchAllRequest& request,
                          const ConversationNames& names, Query& into, const IndexBuildHooks& hooks = {});

// True when the trigram index answers the keyword exactly: a piece between % and _ holds
// three characters or more.
bool keywordUsesIndex(const QString& keyword);

// The row of a shown conversation that holds a found message: by msgId when the hit has
// one (at the hit's time where two rows share it), else by time and text. -1 when no row does.
int findFoundMessageRow(const PagedRows& conversation, int kind, const QVariant& msgId, const QVariant& time,
                        const QVariant& content);
int findFoundMessageRow(const ResultTable& conversation, int kind, const QVariant& msgId, const QVariant& time,
                        const QVariant& content);

}  // namespace store
