#pragma once
// Small data folders for the record store tests: one account whose QQ.db is made from the
// SQL a test gives, opened on a RecordStore. Times are shown in UTC (TZ=UTC).
#include "store/Account.h"
#include "store/RecordStore.h"

#include <QString>
#include <QTemporaryDir>

namespace storetest {

// tb_message with the columns the program reads (plus one more, carried along).
inline const char* const kMessageTable =
    "create table tb_message(uin integer, time integer, type integer, flag integer, "
    "content text, msgId integer, extra text);";

struct Account {
    QTemporaryDir dir;
    QString dataFolder;     // <tmp>/data
    QString accountFolder;  // <tmp>/data/contents/<QQ>/
    store::RecordStore store;
    store::AccountState state;

    // Writes <data>/<QQ>/ and <data>/contents/<QQ>/QQ.db from `sql`; generation 2 also
    // writes pluginModel_V3.data. Then opens the account.
    explicit Account(const QString& sql, int generation = 1, const QString& qq = QStringLiteral("12345"));
};

// Makes local time UTC for this process, so shown times can be checked.
void useUtc();

}  // namespace storetest
