// chatvane-cli stats: the JSON of a conversation within a range, and a refused range.
#include "CliRun.h"
#include "StatsFixture.h"
#include "StoreTestData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(StatsCliTest, JsonOfAFriendWithinARange)
{
    storetest::Account a(QString::fromUtf8(statstest::kAccountSql));
    // The program runs in UTC: 1 February holds messages 3 (10:00 local is 02:00 UTC) … and
    // message 2 is 31 January.
    const clitest::Run run = clitest::runCli({QStringLiteral("stats"), a.dataFolder, QStringLiteral("12345"),
                                              QStringLiteral("--friend"), QStringLiteral("10001"),
                                              QStringLiteral("--from"), QStringLiteral("2013-02-01"),
                                              QStringLiteral("--to"), QStringLiteral("2013-02-04"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value("scope").toString(), QStringLiteral("friend"));
    EXPECT_EQ(o.value("total").toInteger(), 4);
    EXPECT_EQ(o.value("first").toString(), QStringLiteral("2013-02-01 02:00:00"));
    EXPECT_EQ(o.value("byMonth").toObject().value("2013-02").toInteger(), 4);
    EXPECT_EQ(o.value("byHour").toArray().at(12).toInteger(), 2);  // 20:00 and 20:30 local are 12:00 UTC

    const clitest::Run reversed = clitest::runCli({QStringLiteral("stats"), a.dataFolder, QStringLiteral("12345"),
                                                   QStringLiteral("--from"), QStringLiteral("2013-02-02"),
                                                   QStringLiteral("--to"), QStringLiteral("2013-02-01")});
    EXPECT_EQ(reversed.exitCode, 1);
    EXPECT_TRUE(reversed.err.contains(QStringLiteral("开始日期不能晚于结束日期！")));
}

}  // namespace
