// The contact list cache: building it from the friend query and the property list, its file
// layout, reading it back, and when it is built.
#include "StoreTestData.h"

#include "store/ContactCache.h"
#include "store/Account.h"
#include "store/FriendNames.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace store;

namespace {

using testsupport::readAll;

// No converter installed: the lookup reads QQFriendList.plist as it stands.
struct NoConverter {
    // Declared first so that it exists before the constructor points CommonProgramFiles at it; the
    // folder is empty, so no converter is found. The destructor unsets the variable for later
    // tests.
    QTemporaryDir empty;
    NoConverter() { qputenv("CommonProgramFiles", empty.path().toUtf8()); }
    ~NoConverter() { qunsetenv("CommonProgramFiles"); }
};

// Builds a property list of uin and name pairs with the texts escaped. A carriage return is
// written as &#13; because an XML reader turns a literal one into a line feed, and the name would
// not come back as it was.
QByteArray plistOf(const QList<QPair<QString, QString>>& friends)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>\n";
    for (const auto& f : friends)
        xml += "<dict><key>uin</key><string>" + f.first.toHtmlEscaped().toUtf8() + "</string><key>name</key><string>"
               + f.second.toHtmlEscaped().replace("\r", "&#13;").toUtf8() + "</string></dict>\n";
    return xml + "</array></plist>\n";
}

// Names with markup, quotes, an ampersand, edge spaces, CR LF and a tab; each must come back
// unchanged through the plist and the cache file.
const QString kAwkwardNames[] = {
    QStringLiteral("Tom & Jerry <b>"),
    QStringLiteral("<script>alert('x')</script>"),
    QStringLiteral("  空格 \"引号\"\r\n\t第二行  "),
};

}  // namespace

TEST(ContactCache, NamesWithMarkupSurviveTheRoundTripInQueryOrder)
{
    NoConverter noConverter;
    // Four friends; 40004's only message has kind 1000, which leaves it out of the list.
    storetest::Account account(QString(storetest::kMessageTable)
                               + "insert into tb_message values(10001, 1370000000, 0, 0, 'a', 1, '');"
                                 "insert into tb_message values(20002, 1370090000, 0, 1, 'b', 2, '');"
                                 "insert into tb_message values(30003, 1370050000, 1, 1, 'c', 3, '');"
                                 "insert into tb_message values(40004, 1370099999, 1000, 1, 'system', 4, '');");
    testsupport::writeFile(
        account.accountFolder + "QQFriendList.plist",
        plistOf({{"10001", kAwkwardNames[0]}, {"20002", kAwkwardNames[1]}, {"30003", kAwkwardNames[2]}}));

    int readyCalls = 0;
    // The callback runs once when the cache is ready; a failed build does not call it.
    const CacheBuildResult built = SaveQQXml(account.store, account.state, [&] { ++readyCalls; });
    ASSERT_TRUE(built.ok()) << built.error.toStdString();
    EXPECT_EQ(readyCalls, 1);

    QVector<FriendRow> rows;
    QString error;
    ASSERT_TRUE(readContactCache(contactCacheFile(account.state), &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 3);  // kind 1000 and above is not a chat
    // Newest last chat first: 20002 at 1370090000, 30003 at 1370050000, 10001 at 1370000000. Dates
    // are UTC to the minute: 1370000000 is 2013-05-31 11:33:20, shown as 11:33.
    EXPECT_EQ(rows[0].qq, "20002");
    EXPECT_EQ(rows[0].name, kAwkwardNames[1]);
    EXPECT_EQ(rows[0].date, "2013-06-01 12:33");
    EXPECT_EQ(rows[1].qq, "30003");
    EXPECT_EQ(rows[1].name, kAwkwardNames[2]);
    EXPECT_EQ(rows[2].qq, "10001");
    EXPECT_EQ(rows[2].name, kAwkwardNames[0]);
    EXPECT_EQ(rows[2].date, "2013-05-31 11:33");

    // The raw file holds the names escaped, never as live tags.
    const QByteArray file = readAll(contactCacheFile(account.state));
    EXPECT_FALSE(file.contains("<script>"));
    EXPECT_FALSE(file.contains("<b>"));
}

// Each friend's last chat is its newest message (not whichever row the grouping keeps), and
// the list runs from the most recent friend down; kinds from 1000 up are no chat.
TEST(ContactCache, LastChatIsTheNewestMessageAndTheListRunsNewestFirst)
{
    NoConverter noConverter;
    // 10001's newest is 1370200000, with older rows inserted around it; 20002's newest row has
    // kind 1000 and is skipped, so its 1370100000 counts.
    storetest::Account account(QString(storetest::kMessageTable)
                               + "insert into tb_message values(10001, 1370000000, 0, 0, 'old', 1, '');"
                                 "insert into tb_message values(20002, 1370100000, 0, 1, 'b', 2, '');"
                                 "insert into tb_message values(30003, 1370150000, 0, 1, 'c', 3, '');"
                                 "insert into tb_message values(30003, 1370050000, 0, 0, 'c0', 4, '');"
                                 "insert into tb_message values(10001, 1370200000, 0, 1, 'new', 5, '');"
                                 "insert into tb_message values(10001, 1370020000, 0, 1, 'mid', 6, '');"
                                 "insert into tb_message values(20002, 1370300000, 1000, 1, 'system', 7, '');");
    ASSERT_TRUE(SaveQQXml(account.store, account.state).ok());
    QVector<FriendRow> rows;
    QString error;
    ASSERT_TRUE(readContactCache(contactCacheFile(account.state), &rows, &error)) << error.toStdString();
    QStringList seen;
    for (const FriendRow& row : rows)
        seen << row.qq + QLatin1Char(' ') + row.date;
    // 1370200000 is 2013-06-02 19:06:40 UTC, 1370150000 is 05:13:20 that same day, and 1370100000
    // is 2013-06-01 15:20:00.
    EXPECT_EQ(seen, (QStringList{"10001 2013-06-02 19:06", "30003 2013-06-02 05:13", "20002 2013-06-01 15:20"}));
}

TEST(ContactCache, FileHasDeclarationIndentedItemsAndAttributesInOrder)
{
    NoConverter noConverter;
    storetest::Account account(QString(storetest::kMessageTable)
                               + "insert into tb_message values(10001, 1370000000, 0, 0, 'a', 1, '');");
    testsupport::writeFile(account.accountFolder + "QQFriendList.plist", plistOf({{"10001", "A&B"}}));
    ASSERT_TRUE(SaveQQXml(account.store, account.state).ok());
    // The exact bytes: the declaration, a root with the source, and items indented by two spaces
    // and numbered from 1, with attributes ID, QQ and date in that order and the name escaped as
    // text.
    EXPECT_EQ(readAll(contactCacheFile(account.state)),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<QQlist source=\"")
                  + contactCacheSource(account.state).toUtf8()
                  + QByteArray("\">\n"
                         "  <item ID=\"1\" QQ=\"10001\" date=\"2013-05-31 11:33\">A&amp;B</item>\n"
                         "</QQlist>\n"));
}

TEST(ContactCache, AnEmptyFriendQueryLeavesOnlyTheRoot)
{
    NoConverter noConverter;
    storetest::Account account(storetest::kMessageTable);
    ASSERT_TRUE(SaveQQXml(account.store, account.state).ok());
    // With no friends the root is written self-closed.
    EXPECT_EQ(readAll(contactCacheFile(account.state)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QQlist source=\""
                  + contactCacheSource(account.state).toUtf8() + "\"/>\n");
    // A successful read clears rows already in the vector rather than keeping them.
    QVector<FriendRow> rows{{"stale", "", "1"}};
    QString error;
    EXPECT_TRUE(readContactCache(contactCacheFile(account.state), &rows, &error));
    EXPECT_TRUE(rows.isEmpty());
}

TEST(ContactCache, AFailedFriendQueryWritesNothing)
{
    NoConverter noConverter;
    // No tb_message table: the query fails with the database's "no such table" text, the callback
    // is not called and no file appears.
    storetest::Account account("create table tb_troop(GroupCode integer, GroupName text);");
    int readyCalls = 0;
    CacheBuildResult built = SaveQQXml(account.store, account.state, [&] { ++readyCalls; });
    EXPECT_EQ(built.status, CacheBuildStatus::QueryFailed);
    EXPECT_TRUE(built.error.contains("no such table")) << built.error.toStdString();
    EXPECT_EQ(readyCalls, 0);
    EXPECT_FALSE(QFileInfo::exists(contactCacheFile(account.state)));

    // An earlier cache survives a failed query byte for byte.
    const QByteArray earlier = "<QQlist><item QQ=\"1\" date=\"\">old</item></QQlist>";
    testsupport::writeFile(contactCacheFile(account.state), earlier);
    built = SaveQQXml(account.store, account.state);
    EXPECT_EQ(built.status, CacheBuildStatus::QueryFailed);
    EXPECT_EQ(readAll(contactCacheFile(account.state)), earlier);
}

// A full disk: the build reports the failed write and the earlier cache stays whole.
TEST(ContactCache, ACacheThatCannotBeWrittenWholeKeepsTheEarlierOne)
{
    NoConverter noConverter;
    storetest::Account account(QString(storetest::kMessageTable)
                               + "insert into tb_message values(10001, 1370000000, 0, 0, 'a', 1, '');");
    const QByteArray earlier = "<QQlist><item QQ=\"1\" date=\"\">old</item></QQlist>";
    testsupport::writeFile(contactCacheFile(account.state), earlier);
    CacheBuildResult built;
    {
        // Writes beyond 16 bytes fail while this object lives; the block ends it before the file
        // is read back.
        testsupport::FileSizeLimit full(16);
        built = SaveQQXml(account.store, account.state);
    }
    EXPECT_EQ(built.status, CacheBuildStatus::WriteFailed);
    // The earlier cache is still there, unchanged, after the failed write.
    EXPECT_EQ(readAll(contactCacheFile(account.state)), earlier);
}

TEST(ContactCache, AnUnparseableFileGivesTheReadersErrorAndNoRows)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("VeskQQList.xml");
    // An item closed by the wrong tag, a document cut off and text that is no XML: each gives
    // false, an error text and no rows.
    for (const QByteArray& bytes :
         {QByteArray("<QQlist><item QQ=\"1\">x</QQlist>"),
          QByteArray("<QQlist><item QQ=\"1\">a</item><item QQ=\"2\">b"), QByteArray("not xml at all")}) {
        testsupport::writeFile(file, bytes);
        QVector<FriendRow> rows;
        QString error;
        EXPECT_FALSE(readContactCache(file, &rows, &error)) << bytes.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(rows.isEmpty());
    }
    QVector<FriendRow> rows;
    QString error;
    // A missing file is an error too.
    EXPECT_FALSE(readContactCache(dir.filePath("missing.xml"), &rows, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ContactCache, LoadBuildsOnlyWhenTheFileIsMissingAndThenShowsTheFileAsItStands)
{
    storetest::Account account(storetest::kMessageTable);
    const QString file = contactCacheFile(account.state);
    int builds = 0;
    auto build = [&] {
        ++builds;
        testsupport::writeFile(file, "<QQlist>\n<item ID=\"1\" QQ=\"777\" date=\"d\">built</item></QQlist>");
    };
    QVector<FriendRow> rows;
    QString error;
    // No file yet: build runs once and its file is read.
    ASSERT_TRUE(LoadQQlist(account.state, build, &rows, &error)) << error.toStdString();
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "built");

    // A changed file is read as it stands, in its own order, and build is not called again.
    testsupport::writeFile(
        file, "<QQlist><item QQ=\"2\" date=\"x\">second</item><item QQ=\"1\" date=\"y\">first</item></QQlist>");
    ASSERT_TRUE(LoadQQlist(account.state, build, &rows, &error));
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].qq, "2");
    EXPECT_EQ(rows[1].name, "first");
    EXPECT_EQ(rows[1].date, "y");
}

// A cache built from the database as it was is built again once the database has changed
// (a re-import under the same name brings new friends); unchanged, it is used as it stands.
TEST(ContactCache, ACacheOfAnEarlierDatabaseIsBuiltAgain)
{
    NoConverter noConverter;
    storetest::Account account(QString(storetest::kMessageTable)
                               + "insert into tb_message values(10001, 1370000000, 0, 0, 'a', 1, '');");
    const QString file = contactCacheFile(account.state);
    int builds = 0;
    auto build = [&] {
        ++builds;
        ASSERT_TRUE(SaveQQXml(account.store, account.state).ok());
    };
    QVector<FriendRow> rows;
    QString error;
    // The second load finds the cache of the unchanged database and does not build.
    ASSERT_TRUE(LoadQQlist(account.state, build, &rows, &error)) << error.toStdString();
    ASSERT_TRUE(LoadQQlist(account.state, build, &rows, &error)) << error.toStdString();
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(rows.size(), 1);

    const QString database = account.accountFolder + QStringLiteral("QQ.db");
    // A new friend whose message is newer than 10001's.
    ASSERT_TRUE(testsupport::execSql(database, "insert into tb_message values(20002, 1370090000, 0, 1, 'new', 2, '');"));
    // The change is seen by size or time; the time is moved on in case the size stays.
    QFile db(database);
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    ASSERT_TRUE(db.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    db.close();
    // Read again, as the window reads an account.
    ASSERT_EQ(openAccount(account.store, account.dataFolder, account.state.account, &error), OpenResult::Ok);
    ASSERT_TRUE(LoadQQlist(account.state, build, &rows, &error)) << error.toStdString();
    EXPECT_EQ(builds, 2);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].qq, "20002");
}
