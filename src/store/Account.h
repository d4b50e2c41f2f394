#pragma once
// The QQ data folder: which accounts it holds, the account state set by each read, and
// opening an account's database into a read session.
#include <QString>
#include <QStringList>

namespace store {

struct RecordStore;

// Numeric account folders of a data folder, in the order the file system lists them:
// folders whose name is 5 to 13 characters long and reads as a 32-bit signed integer.
// Empty when the folder does not exist.
QStringList accountList(const QString& dataFolder);

// Set by each read and used by every later step until the next read.
struct AccountState {
    QString account;        // current account, the QQ number as text
    QString mediaFolder;    // <data folder>/<QQ>/
    QString accountFolder;  // <data folder>/contents/<QQ>/
    QString cachesFolder;   // <data folder>/Library/Caches/
    QString dataFolder;     // the folder as the user chose it
    int generation = 1;     // 2 when the account folder holds pluginModel_V3.data
};

// Forms the account state for (dataFolder, qq) without touching any database.
AccountState makeAccountState(const QString& dataFolder, const QString& qq);

enum class OpenResult { Ok, DatabaseMissing, ConnectFailed };

// Open account: sets the session's account state, closes its connection, then opens
// <account folder>/QQ.db read-only. ConnectFailed puts the engine's text into *error.
OpenResult openAccount(RecordStore& session, const QString& dataFolder, const QString& qq, QString* error);

// The message shown when the account database is missing.
QString databaseMissingMessage();

}  // namespace store
