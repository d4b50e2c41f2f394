#pragma once
// The QQ data folder: which accounts it holds, the account state set by each read, and
// opening an account's database into a read session.
#include <QMap>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace store {

struct RecordStore;

// Numeric account folders of a data folder, in the order the file system lists them:
// folders whose name is 5 to 13 characters long and reads as a 32-bit signed integer.
// Empty when the folder does not exist.
QStringList accountList(const QString& dataFolder);

// Where one-to-one messages are kept: all in tb_message (the 2013 layout), or one table
// per friend, tb_c2cMsg_<uin>, as later QQ versions write them (tb_message may remain beside).
enum class FriendLayout { SingleTable, PerFriendTables };

// Set by each read and used by every later step until the next read.
struct AccountState {
    QString account;        // current account, the QQ number as text
    QString mediaFolder;    // <data folder>/<QQ>/
    QString accountFolder;  // <data folder>/contents/<QQ>/
    QString cachesFolder;   // <data folder>/Library/Caches/
    QString dataFolder;     // the folder as the user chose it
    int generation = 1;     // 2 when the account folder holds pluginModel_V3.data, or per-friend tables
    // How the database keeps one-to-one messages, found by openAccount from the tables present
    // (detectLayout, FriendTables.h); the rest keep their values until a database is open.
    FriendLayout friendLayout = FriendLayout::SingleTable;
    QMap<QString, QString> friendTables;            // friend number -> its checked tb_c2cMsg_<digits> table
    bool messageTable = true;                       // tb_message exists
    bool messageTablePicUrl = false;                // tb_message has a picUrl column
    QString troopTable = QStringLiteral("tb_troop");  // or tb_troop_new where tb_troop is absent
    bool troopMemberTable = false;                  // tb_TroopMem exists (group member names)
    QMap<QString, QString> discussionTables;        // discussion group number -> its checked tb_discussGrp_<digits>
    bool discussionList = false;                    // tb_discussGrp_list exists (discussion group names)
    bool discussionMembers = false;                 // tb_discussGrp_member exists (member names)
    // Generation 2: group code -> whether its tb_TroopMsg_<digits> table has a picUrl column.
    // A group missing here has no table of its own (an empty conversation, not a failure).
    QMap<QString, bool> groupTables;
    bool groupConfigNames = false;  // QQ_Group_CFG.db attached as groupcfg, with tb_troopRemarkNew
};

// Attaches <account folder>/QQ_Group_CFG.db read-only as `groupcfg` to `db` when it holds a
// readable tb_troopRemarkNew (strNick, strRemark, groupCode, MemberUin); false, with nothing
// attached, when the file is missing, not a database or lacks them.
bool attachGroupConfig(sqlite3* db, const QString& accountFolder);

// Forms the account state for (dataFolder, qq) without touching any database.
AccountState makeAccountState(const QString& dataFolder, const QString& qq);

enum class OpenResult { Ok, DatabaseMissing, ConnectFailed };

// Open account: sets the session's account state, closes its connection, then opens
// <account folder>/QQ.db read-only. ConnectFailed puts the engine's text into *error.
OpenResult openAccount(RecordStore& session, const QString& dataFolder, const QString& qq, QString* error);

// The message shown when the account database is missing.
QString databaseMissingMessage();

// What to tell the user when openAccount did not give Ok: the missing-database message, or
// the engine's text `error` behind platform::engineErrorPrefix(). Empty for Ok.
QString openFailureMessage(OpenResult result, const QString& error);

// The message shown when there is no account to read, or the number asked for is none of
// the folder's accounts: "请选择正确的QQ文件夹".
QString wrongFolderMessage();

}  // namespace store
