#pragma once
// Friend names as later QQ versions keep them: the protobuf friend list
// QQFriendList_v3.plist (the whole file encrypted with QQ's TEA chaining mode) or its
// unencrypted QQFriendList_v2.plist, and the profile cache tb_userSummary of QQ.db. Each
// source is optional; one that cannot be read gives no names and costs nothing else.
#include <QByteArray>
#include <QHash>
#include <QString>

struct sqlite3;

namespace store {

// The 16-byte key QQ encrypts QQFriendList_v3.plist with: the default of the setting
// Global/FriendListKey, which the window and chatvane-cli pass to the session.
QByteArray defaultFriendListKey();

// Friend number -> name from the protobuf friend list: groups (field 2) of friends
// (field 8), each with its number (field 1, decimal text) and name (field 2). False, with
// *names empty, when the bytes are not a well-formed message of that shape.
bool readFriendListProto(const QByteArray& bytes, QHash<QString, QString>* names);

// The names of QQFriendList_v3.plist decrypted with `key`; empty when missing or unreadable.
QHash<QString, QString> friendListV3Names(const QString& accountFolder, const QByteArray& key);
// The names of QQFriendList_v2.plist; empty when missing or unreadable.
QHash<QString, QString> friendListV2Names(const QString& accountFolder);

// Names from tb_userSummary: remark, else showName, else nick (the first that is not
// blank). Empty when the table or all three columns are missing.
QHash<QString, QString> userSummaryNames(sqlite3* db);

}  // namespace store
