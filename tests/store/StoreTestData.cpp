/*
 * Builds a temporary data folder holding one account's QQ.db made from test SQL and opens it on a
 * store, so each test starts from a known account.
 */
#include "StoreTestData.h"

#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <ctime>

namespace storetest {

Account::Account(const QString& sql, int generation, const QString& qq)
{
    // Set before opening, so every time the store formats is shown in UTC.
    useUtc();
    dataFolder = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(dataFolder + QLatin1Char('/') + qq);
    const QString contents = dataFolder + QStringLiteral("/contents/") + qq;
    QString error;
    EXPECT_TRUE(testsupport::execSql(contents + QStringLiteral("/QQ.db"), sql, &error)) << error.toStdString();
    if (generation == 2)
        testsupport::writeFile(contents + QStringLiteral("/pluginModel_V3.data"), "plugin");
    EXPECT_EQ(store::openAccount(store, dataFolder, qq, &error), store::OpenResult::Ok) << error.toStdString();
    state = store.account;
    accountFolder = state.accountFolder;
}

void useUtc()
{
    qputenv("TZ", "UTC");
    // tzset makes the C library apply the new TZ to later local-time conversions.
    tzset();
}

}  // namespace storetest
