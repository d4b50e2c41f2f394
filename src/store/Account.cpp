/*
 * Finds the account folders inside a QQ data folder, derives each account's folder paths, and
 * opens an account's QQ.db into a read session. openAccount first replaces the session's account
 * state and closes its connection, then reopens it. Only after a successful open does it detect
 * the message layout and try to attach QQ_Group_CFG.db as groupcfg. openFailureMessage turns the
 * open result into a message for the user.
 */
#include "store/Account.h"

#include "platform/EngineError.h"
#include "platform/EventPump.h"
#include "store/FriendTables.h"
#include "store/RecordStore.h"
#include "store/SearchSources.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace store {

QStringList accountList(const QString& dataFolder)
{
    QStringList accounts;
    if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir())
        return accounts;
    // Enumeration order as the file system gives it; no sorting, no de-duplication.
    QDirIterator it(dataFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        platform::pumpEvents();
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isDir())
            continue;
        const QString name = info.fileName();
        // Example: "1234" is too short; "12345" passes here and parses; "3000000000" passes here
        // but overflows toInt, so ok stays false and the folder is skipped.
        if (name.size() < 5 || name.size() > 13)
            continue;
        // A number and nothing else: the integer parse would skip blanks around it.
        if (name.front().isSpace() || name.back().isSpace())
            continue;
        bool ok = false;
        name.toInt(&ok);  // 32-bit signed, as the account box expects
        if (ok)
            accounts << name;
    }
    return accounts;
}

// Only string joins and one existence check: for data folder "/d" and QQ "12345" the account
// folder is "/d/contents/12345/" and the media folder "/d/12345/".
AccountState makeAccountState(const QString& dataFolder, const QString& qq)
{
    AccountState s;
    s.account = qq;
    s.dataFolder = dataFolder;
    s.mediaFolder = dataFolder + QLatin1Char('/') + qq + QLatin1Char('/');
    s.accountFolder = dataFolder + QStringLiteral("/contents/") + qq + QLatin1Char('/');
    s.cachesFolder = dataFolder + QStringLiteral("/Library/Caches/");
    s.generation = QFileInfo::exists(s.accountFolder + QStringLiteral("pluginModel_V3.data")) ? 2 : 1;
    return s;
}

bool attachGroupConfig(sqlite3* db, const QString& accountFolder)
{
    const QString file = accountFolder + QStringLiteral("QQ_Group_CFG.db");
    if (!db || !QFileInfo(file).isFile())
        return false;
    if (!execBound(db, QStringLiteral("attach database ?1 as groupcfg"), {readOnlyDatabaseUri(file)}))
        return false;
    // The names are read only when every column they need is there; anything else costs
    // only these names.
    std::vector<QVariantList> columns;
    // Counts the distinct lower-cased names among the four wanted columns, so exactly 4 means all
    // are present whatever their case; a missing table gives 0.
    const bool usable =
        selectBound(db,
                    QStringLiteral("select count(distinct lower(name)) from pragma_table_info('tb_troopRemarkNew','groupcfg') "
                                   "where lower(name) in ('strnick','strremark','groupcode','memberuin')"),
                    {}, &columns)
        && !columns.empty() && columns.front().value(0).toInt() == 4;
    // Undoes the attach so a failed check leaves the connection as it was; a failed attach returns
    // earlier with nothing to undo.
    if (!usable)
        execBound(db, QStringLiteral("detach database groupcfg"));
    return usable;
}

OpenResult openAccount(RecordStore& session, const QString& dataFolder, const QString& qq, QString* error)
{
    AccountState& state = session.account;
    Connection& connection = session.UniC1;
    // The state is replaced and the old connection closed before any check, so even
    // DatabaseMissing leaves the session on the new account with no open database.
    state = makeAccountState(dataFolder, qq);
    connection.close();
    const QString db = state.accountFolder + QStringLiteral("QQ.db");
    if (!QFileInfo(db).isFile())
        return OpenResult::DatabaseMissing;
    if (!connection.open(db, error))
        return OpenResult::ConnectFailed;
    detectLayout(connection.handle(), &state);
    state.groupConfigNames = attachGroupConfig(connection.handle(), state.accountFolder);
    return OpenResult::Ok;
}

QString databaseMissingMessage() { return QStringLiteral("数据文件不存在！请重新导出！"); }

QString openFailureMessage(OpenResult result, const QString& error)
{
    switch (result) {
    case OpenResult::DatabaseMissing:
        return databaseMissingMessage();
    case OpenResult::ConnectFailed:
        return platform::engineErrorPrefix() + error;
    case OpenResult::Ok:
        break;
    }
    return QString();
}

QString wrongFolderMessage() { return QStringLiteral("请选择正确的QQ文件夹"); }

}  // namespace store
