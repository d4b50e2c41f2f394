#pragma once
// The session of one read: its database connection and named queries, the account read and
// the conversation shown last. The main window and each command line command own one and
// pass it to the operations that need it; two sessions share nothing.
#include "store/Account.h"
#include "store/Database.h"
#include "store/LaterFriendNames.h"

namespace store {

// The friend whose conversation was shown last and the `time` of its first row (Unix
// seconds as decimal text, empty for an empty conversation); set only by a successful
// showFriendConversation.
struct ConversationState {
    QString currentFriend;
    QString conversationStamp;
};

// How a conversation query keeps its rows: all in memory (the command line, the exports), or
// read by the page as a view shows them (the window's message views).
enum class Reading { Whole, Paged };

struct RecordStore {
    Connection UniC1;
    Query UniQ1{UniC1, QStringLiteral("UniQ1")};        // messages of one friend, search results
    Query UniQPic1{UniC1, QStringLiteral("UniQPic1")};  // picture messages of one friend
    Query UniQ2{UniC1, QStringLiteral("UniQ2")};        // friend list for the contact cache
    Query UniQ4{UniC1, QStringLiteral("UniQ4")};        // group list
    Query UniQ5{UniC1, QStringLiteral("UniQ5")};        // messages of one group
    Query UniQAll{UniC1, QStringLiteral("UniQAll")};    // search results of all conversations
    AccountState account;                               // set by each openAccount
    ConversationState conversation;                     // set by each successful showFriendConversation
    QByteArray friendListKey = defaultFriendListKey();  // key of QQFriendList_v3.plist (setting Global/FriendListKey)
};

}  // namespace store
