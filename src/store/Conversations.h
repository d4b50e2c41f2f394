#pragma once
// Showing conversations: a friend's messages with its picture list and count label, the
// group list, and a group's messages. The window and the command line call these; the
// window adds the head picture and the views bound to the queries.
#include "store/RecordStore.h"

#include <QString>

namespace store {

// The count label: "共 N 条".
QString countLabel(int rows);

struct FriendConversation {
    bool ok = false;
    QString countLabel;  // "共 N 条", or "共 0 条" when a query failed
    QString error;       // the engine's text when a query failed
};

// Runs the friend message query into UniQ1 and the picture list query into UniQPic1 for
// friend `qq`. A `qq` that is not a decimal integer fails like a missing table: both
// queries end up empty. On success the session's conversation state is recorded.
// With Reading::Paged, UniQ1 keeps its rows by the page (Query::openPaged).
FriendConversation showFriendConversation(RecordStore& store, const QString& qq, Reading reading = Reading::Whole);

// showFriendConversation without the picture list (UniQPic1 is left as it was): for the
// command-line exports, which read only the messages.
FriendConversation showFriendMessages(RecordStore& store, const QString& qq);

// The friend message query of showFriendConversation stepped straight into `onRow` (the
// column names first into `onColumns`), keeping no row: for output that reads each row once,
// as chatvane-cli does. The picture list and the conversation state are left alone.
FriendConversation friendConversationRows(RecordStore& store, const QString& qq, const ColumnsHandler& onColumns,
                                          const RowHandler& onRow);

struct GroupListResult {
    bool ok = false;
    QString error;                // the engine's text when the list query failed
    bool lastChatHidden = false;  // the "最后聊天" column is hidden in generation 2
};

// Fills UniQ4 with the group list of the open account.
GroupListResult LoadGroupList(RecordStore& store, int generation);

// One row of the group list as the list shows it.
struct GroupRow {
    QString name;      // GroupName0 (in generation 1 the number when tb_troop has no name)
    QString lastChat;  // ltime0; empty in generation 2
    QString code;      // GroupCode0 in generation 1, groupcode in generation 2
    bool discussion = false;  // a discussion group (listed after the groups)
};
GroupRow groupRowAt(const ResultTable& groupList, int generation, int row);

// Runs the group message query into UniQ5; false leaves UniQ5 empty. A generation-2 group
// with no table of its own (no messages) and a group code that is not a decimal integer are
// quietly empty. A table that exists but cannot be read is a failure: false with the engine's
// text in *failure (left empty in the quiet cases).
// With `discussion`, the discussion group of that number (discussionMessageSql).
bool showGroupConversation(RecordStore& store, int generation, const QString& groupCode, bool discussion = false,
                           QString* failure = nullptr, Reading reading = Reading::Whole);

// Runs `query`'s statement again with every row kept, into `whole` (a query on the same
// connection): what an export of a paged view reads. False with whole's error on failure,
// or with nothing read when `query` is not open.
bool openWhole(const Query& query, Query& whole);

}  // namespace store
