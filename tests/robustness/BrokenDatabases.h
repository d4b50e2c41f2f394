#pragma once
// Broken account databases derived from one small fixture data folder: truncations,
// bit flips, damaged header fields, broken -wal and -journal files beside them, dropped
// tables and columns, text where numbers belong, NULL and extreme
// values, 1 MB messages and 100,000-character names. Everything is derived from a fixed
// seed, so every run tries the same files.
#include <QByteArray>
#include <QString>

#include <vector>

namespace robustness {

// The fixture: account 10001 (generation 1) and account 10002 (generation 2), each with
// friends, groups, a picture and a voice message; friend names in an XML property list.
struct BaseAccount {
    const char* uin;
    const char* friendQQ;   // a friend with messages of every kind
    const char* groupCode;  // a group with messages
};
inline constexpr BaseAccount kGen1{"10001", "20001", "300001"};
inline constexpr BaseAccount kGen2{"10002", "20003", "400001"};

struct BrokenDatabase {
    QString family;  // "truncated", "bit flips", "header", "companions", "schema", "values"
    QString name;    // what was done, for failure messages
    BaseAccount account;
    QByteArray database;    // the QQ.db bytes
    QByteArray friendList;  // QQFriendList.plist bytes; empty: the fixture's own
    QByteArray wal;         // QQ.db-wal beside it; empty: none
    QByteArray journal;     // QQ.db-journal beside it; empty: none
};

// Writes the fixture data folder into `folder`. False with *error on failure.
bool writeBaseDataFolder(const QString& folder, QString* error);

// Every broken database, in a fixed order; `work` is a scratch folder for the SQL edits.
// The base data folder must have been written to `baseFolder` first.
std::vector<BrokenDatabase> brokenDatabases(const QString& baseFolder, const QString& work);

// Makes `folder` a data folder holding the broken database: a copy of the base folder the
// first time, then the database and friend list replaced and the contact cache removed.
bool layOut(const BrokenDatabase& broken, const QString& baseFolder, const QString& folder, QString* error);

}  // namespace robustness
