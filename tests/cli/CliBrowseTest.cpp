// chatvane-cli end to end: accounts, friends, groups, messages and search through the built
// program, their errors, and a data folder left as it was apart from the contact cache.
#include "CliRun.h"

#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using clitest::runCli;

namespace {

// Builds one fixture message from its time, type, flag, text and id; the sender fields stay at
// their defaults for friend conversations.
fixtures::Message msg(qint64 time, int type, int flag, const QString& content, qint64 id)
{
    fixtures::Message m;
    m.time = time;
    m.type = type;
    m.flag = flag;
    m.content = content;
    m.msgId = id;
    return m;
}

// Group messages are type 0 with flag 0 and also carry the sender's number and nickname, which the
// group message lines show between the side and the text.
fixtures::Message groupMsg(qint64 time, const QString& content, const QString& sender, const QString& nick, qint64 id)
{
    fixtures::Message m = msg(time, 0, 0, content, id);
    m.senderUin = sender;
    m.nickName = nick;
    return m;
}

// Four accounts: a generation-1 one whose friend names come from an XML property list, a
// generation-2 one, one whose database is missing and one whose database is not SQLite. The two
// extra folders are expected to be left out of the account list.
fixtures::DataFolder browseFolder()
{
    fixtures::Account one;  // generation 1, names in an XML property list
    one.uin = "12345";
    one.friendListForm = fixtures::FriendListForm::XmlPlist;
    fixtures::Friend tom;
    tom.uin = "10001";
    // The ampersand and angle brackets check that names come out as typed, unescaped, in the
    // friend and search output.
    tom.name = "Tom & Jerry <b>";
    // Tab, newline and backslash in the text are expected back as \t, \n and \\, which keeps every
    // output line to one record with tab-separated fields. The tests expect 1370000000 to show as
    // 2013-05-31 11:33.
    tom.messages = {msg(1370000000, 0, 0, "hello\tworld\nline2 back\\slash", 11),
                    msg(1370000060, 1, 1, "hello.png", 12), msg(1370000120, 0, 1, "it's hello", 13)};
    fixtures::Friend lei;
    lei.uin = "20002";
    lei.name = "李雷";
    // A type-3 message with no text; it shows in the friend list but never matches a keyword
    // search.
    lei.messages = {msg(1369000000, 3, 1, "v", 21)};
    one.friends = {tom, lei};
    fixtures::Group classmates;
    classmates.code = "111";
    classmates.name = "老同学";
    classmates.messages = {groupMsg(1370000000, "hi", "10001", "汤姆", 31)};
    fixtures::Group nameless;
    nameless.code = "222";
    // With no group row the group has no name, and the groups command is expected to show its code
    // in the name column.
    nameless.troopRow = false;
    nameless.messages = {groupMsg(1370003600, "yo", "20002", "雷", 32)};
    one.groups = {classmates, nameless};

    fixtures::Account two;  // generation 2: one table per group
    two.uin = "67890";
    two.generation = 2;
    fixtures::Friend han;
    han.uin = "30003";
    han.name = "韩梅梅";
    han.messages = {msg(1370000000, 0, 0, "x", 41)};
    two.friends = {han};
    fixtures::Group withTable;
    withTable.code = "444";
    withTable.name = "有表";
    withTable.messages = {groupMsg(1370000000, "in 444", "30003", "梅", 51)};
    fixtures::Group withoutTable;
    withoutTable.code = "555";
    withoutTable.name = "无表";
    // No message table for this group: the messages command must give an empty conversation, not
    // an error.
    withoutTable.messageTable = false;
    two.groups = {withTable, withoutTable};

    fixtures::Account missing;
    missing.uin = "13579";
    missing.database = fixtures::DatabaseState::Missing;
    fixtures::Account broken;
    broken.uin = "24680";
    broken.database = fixtures::DatabaseState::NotSqlite;

    fixtures::DataFolder data;
    data.accounts = {one, two, missing, broken};
    data.otherFolders = {"1234", "abcde"};
    return data;
}

class CliBrowse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh data folder per test inside a temporary folder. The settings path is only named,
        // never created, and the digest taken here is what every call through cli() is compared
        // against.
        data = dir.filePath("data");
        QString error;
        ASSERT_TRUE(fixtures::writeDataFolder(browseFolder(), data, &error)) << error.toStdString();
        settings = dir.filePath("VeskWX.Dat");
        before = digest();
    }
    // The data folder apart from the two files the contact cache writes per account.
    QByteArray digest() const
    {
        // Each account may gain these two cache files when friends are listed, so they are left
        // out of the digest; any other change to the data folder fails the check in cli().
        QStringList ignore;
        for (const char* qq : {"12345", "67890", "13579", "24680"})
            for (const char* file : {"VeskQQList.xml", "QQFriendList.xms"})
                ignore << QStringLiteral("contents/%1/%2").arg(qq, file);
        return testsupport::treeDigest(data, ignore);
    }
    // Appends the settings option to every command and, after the run, expects the data folder
    // digest to be unchanged, whether the command succeeded or failed.
    clitest::Run cli(QStringList args, const QString& supportBase = QString())
    {
        args << "--settings" << settings;
        clitest::Run run = runCli(args, supportBase);
        EXPECT_EQ(digest(), before) << args.join(' ').toStdString();
        return run;
    }
    QString cacheOf(const QString& qq) const { return data + "/contents/" + qq + "/VeskQQList.xml"; }

    QTemporaryDir dir;
    QString data;
    QString settings;
    QByteArray before;
};

}  // namespace

TEST_F(CliBrowse, AccountsListsTheNumericFolders)
{
    clitest::Run run = cli({"accounts", data});
    EXPECT_EQ(run.exitCode, 0);
    QStringList accounts = run.lines();
    accounts.sort();
    // Sorted before comparing, so the check holds whatever order the folders come in.
    EXPECT_EQ(accounts, QStringList({"12345", "13579", "24680", "67890"}));

    // A folder that does not exist gives an empty list with exit code 0, not an error.
    run = cli({"accounts", dir.filePath("nowhere")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settings));  // the cli only reads the settings
}

TEST_F(CliBrowse, FriendsBuildTheCacheOnceAndThenShowTheFileAsItStands)
{
    clitest::Run run = cli({"friends", data, "12345"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    ASSERT_EQ(lines.size(), 2);
    // Only the start of the time is checked, so it holds for any minute from 11:30 to 11:39.
    EXPECT_TRUE(lines[0].startsWith("Tom & Jerry <b>\t2013-05-31 11:3"));
    EXPECT_TRUE(lines[0].endsWith("\t10001"));
    EXPECT_EQ(lines[1], QString::fromUtf8("李雷\t2013-05-19 21:46\t20002"));
    ASSERT_TRUE(QFileInfo::exists(cacheOf("12345")));

    // Overwriting the cache shows that a second run reads the file as it stands (name, date
    // attribute, number attribute) instead of building it again; --refresh then rebuilds it from
    // the database.
    testsupport::writeFile(cacheOf("12345"), "<QQlist><item ID=\"1\" QQ=\"5\" date=\"d\">cached</item></QQlist>");
    run = cli({"friends", data, "12345"});
    EXPECT_EQ(run.out, "cached\td\t5\n");

    run = cli({"friends", data, "12345", "--refresh"});
    EXPECT_EQ(run.lines().size(), 2);
    EXPECT_TRUE(run.out.endsWith("\t20002\n"));
}

TEST_F(CliBrowse, FriendsReportAnUnreadableCache)
{
    // An item left unclosed makes the cache unreadable: nothing on stdout, a message on stderr and
    // exit code 1.
    testsupport::writeFile(cacheOf("12345"), "<QQlist><item QQ=\"5\">broken</QQlist>");
    const clitest::Run run = cli({"friends", data, "12345"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(run.err.trimmed().isEmpty());
}

TEST_F(CliBrowse, GroupsInBothGenerations)
{
    clitest::Run run = cli({"groups", data, "12345"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.lines(),
              QStringList({"222\t2013-05-31 12:33\t222", QString::fromUtf8("老同学\t2013-05-31 11:33\t111")}));

    run = cli({"groups", data, "67890"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Generation-2 groups are expected with an empty time column.
    EXPECT_EQ(run.lines(), QStringList({QString::fromUtf8("有表\t\t444"), QString::fromUtf8("无表\t\t555")}));
}

TEST_F(CliBrowse, MessagesOfAFriendAndOfGroupsWithEscapedFields)
{
    clitest::Run run = cli({"messages", data, "12345", "--friend", "10001"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.lines(),
              QStringList({QString::fromUtf8("文字\t我\thello\\tworld\\nline2 back\\\\slash\t2013-05-31 11:33\t11"),
                           QString::fromUtf8("图片\t对方\t@双击打开图片\t2013-05-31 11:34\t12"),
                           QString::fromUtf8("文字\t对方\tit's hello\t2013-05-31 11:35\t13")}));

    run = cli({"messages", data, "12345", "--group", "111"});
    // Group lines carry the sender's number and nickname, so they have one more field than friend
    // lines.
    EXPECT_EQ(run.out, QString::fromUtf8("文字\t10001\t汤姆\thi\t2013-05-31 11:33\t31\n"));
    run = cli({"messages", data, "67890", "--group", "444"});
    EXPECT_EQ(run.out, QString::fromUtf8("文字\t30003\t梅\tin 444\t2013-05-31 11:33\t51\n"));

    // A generation-2 group without its table is an empty conversation, not an error.
    run = cli({"messages", data, "67890", "--group", "555"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(CliBrowse, SearchFindsTextMessagesInEitherOrder)
{
    // Each case adds options to the same friend search and lists the message ids expected, in
    // order.
    const struct {
        QStringList extra;
        QStringList ids;
    } cases[] = {
        {{"--keyword", "hello"}, {"11", "13"}},  // the picture named hello.png is no hit
        {{"--keyword", "hello", "--desc"}, {"13", "11"}}, {{"--keyword", "it's"}, {"13"}}, {{"--keyword", "%'--"}, {}},
        {{"--keyword", "   "}, {"11", "12", "13"}},  // blanks only: the whole conversation
    };
    for (const auto& c : cases) {
        const clitest::Run run = cli(QStringList({"search", data, "12345", "--friend", "10001"}) + c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList ids;
        for (const QString& line : run.lines())
            ids << line.section('\t', 4);
        EXPECT_EQ(ids, c.ids) << c.extra.join(' ').toStdString();
    }
}

TEST_F(CliBrowse, FailuresGiveTheSystemsMessageAndExitOne)
{
    // The prefix that a failure reported by the system starts with; the cases below expect it for
    // a broken database and for a friend value that is not a plain number.
    const QString prefix = QString::fromUtf8("以下为错误信息，您可以发给作者\r");
    const struct {
        QStringList args;
        QString err;  // what stderr starts with
    } cases[] = {
        {{"friends", data, "13579"}, QString::fromUtf8("数据文件不存在！请重新导出！")},
        {{"groups", data, "24680"}, prefix},
        {{"messages", data, "99999", "--friend", "1"}, QString::fromUtf8("请选择正确的QQ文件夹")},
        {{"messages", data, "../12345", "--friend", "1"}, QString::fromUtf8("请选择正确的QQ文件夹")},
        {{"messages", data, "12345", "--friend", "10001 or 1=1"}, prefix},
        {{"search", data, "12345", "--friend", "10001"}, "give --friend N and --keyword K"},
        {{"messages", data, "12345"}, "give either --friend N, --group G or --discussion D"},
        {{"groups", data, "12345", "--bogus"}, "unknown option --bogus"},
        {{"frobnicate"}, "unknown command frobnicate"},
    };
    for (const auto& c : cases) {
        const clitest::Run run = cli(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
    }
}

TEST_F(CliBrowse, HelpAndVersionGoToStdoutWithExitZero)
{
    const struct {
        QStringList args;
        QString out;  // what stdout starts with
    } cases[] = {
        {{"--help"}, "Usage: chatvane-cli COMMAND ARGUMENTS..."},
        {{"-h"}, "Usage: chatvane-cli COMMAND ARGUMENTS..."},
        {{"export-html", "--help"}, "Usage: chatvane-cli export-html DATA_FOLDER QQ --friend N"},
        {{"friends", data, "-h"}, "Usage: chatvane-cli friends DATA_FOLDER QQ [--refresh]"},
        {{"--version"}, "chatvane-cli (Chatvane) "},
    };
    for (const auto& c : cases) {
        const clitest::Run run = cli(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(c.out)) << run.out.toStdString();
    }
    // The full help names every command with its arguments and what it does.
    const QString help = cli({"--help"}).out;
    // Each fragment must appear exactly as written, with its indentation and line break.
    for (const char* line : {"  accounts DATA_FOLDER [--names]\n      list the accounts",
                             "  transfer NAME [--overwrite] [--via-backup", "  --settings FILE", "  --version"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(line))) << line;

    // -h as the value of an option is a search word, not a request for help.
    const clitest::Run search = cli({"search", data, "12345", "--friend", "10001", "--keyword", "-h"});
    EXPECT_EQ(search.exitCode, 0) << search.err.toStdString();
    EXPECT_FALSE(search.out.contains("Usage:"));
}

TEST_F(CliBrowse, TheRealConverterGivesNamesFromABinaryFriendList)
{
    const QString support = testsupport::binDir() + "/support";
    // The binary friend list needs the converter below the support folder; without it the test is
    // skipped rather than failed.
    if (!QFileInfo(support + "/Apple/Apple Application Support/plutil").isFile())
        GTEST_SKIP() << "plutil is not built into " << support.toStdString();
    const clitest::Run run = cli({"friends", data, "67890"}, support);  // a binary QQFriendList.plist
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8("韩梅梅\t2013-05-31 11:33\t30003\n"));
    // The converted list is left beside the data as the .xms file, one of the two files the digest
    // ignores.
    EXPECT_TRUE(QFileInfo::exists(data + "/contents/67890/QQFriendList.xms"));
}

TEST_F(CliBrowse, SearchAllListsHitsOfEveryConversationAndJumpToDateFindsTheDay)
{
    // The search index is written below XDG_CACHE_HOME, so it is pointed at a temporary folder for
    // this test. Only EXPECT checks run before the restore at the end, so the restore is always
    // reached.
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    // Search-all lines are conversation name, side or sender, time and text, ordered by time
    // unless --desc is given.
    const struct {
        QStringList args;
        QStringList lines;
    } cases[] = {
        {{"search-all", data, "12345", "--keyword", "hello"},
         {"Tom & Jerry <b>\t我\t2013-05-31 11:33\thello\\tworld\\nline2 back\\\\slash",
          "Tom & Jerry <b>\t对方\t2013-05-31 11:35\tit's hello"}},
        {{"search-all", data, "12345", "--keyword", "hello", "--desc"},
         {"Tom & Jerry <b>\t对方\t2013-05-31 11:35\tit's hello",
          "Tom & Jerry <b>\t我\t2013-05-31 11:33\thello\\tworld\\nline2 back\\\\slash"}},
        {{"search-all", data, "12345", "--keyword", "y", "--desc"}, {"222\t雷\t2013-05-31 12:33\tyo"}},
        {{"search-all", data, "12345", "--keyword", "h", "--from", "2013-05-31", "--to", "2013-05-31"},
         {"Tom & Jerry <b>\t我\t2013-05-31 11:33\thello\\tworld\\nline2 back\\\\slash",
          "老同学\t汤姆\t2013-05-31 11:33\thi", "Tom & Jerry <b>\t对方\t2013-05-31 11:35\tit's hello"}},
        {{"search-all", data, "12345", "--keyword", "hello", "--from", "2013-06-01"}, {}},
        {{"search-all", data, "67890", "--keyword", "in 444"}, {"有表\t梅\t2013-05-31 11:33\tin 444"}},
        {{"jump-to-date", data, "12345", "--friend", "10001", "--date", "2013-06-01"},
         {"3\t文字\t对方\tit's hello\t2013-05-31 11:35\t13"}},
        {{"jump-to-date", data, "12345", "--group", "111", "--date", "2000-01-01"},
         {"1\t文字\t10001\t汤姆\thi\t2013-05-31 11:33\t31"}},
    };
    for (const auto& c : cases) {
        const clitest::Run run = cli(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.lines(), c.lines) << c.args.join(' ').toStdString();
    }
    // A start date after the end date is refused with exit code 1.
    const clitest::Run reversed =
        cli({"search-all", data, "12345", "--keyword", "hello", "--from", "2013-06-02", "--to", "2013-06-01"});
    EXPECT_EQ(reversed.exitCode, 1);
    EXPECT_TRUE(reversed.err.startsWith(QString::fromUtf8("开始日期不能晚于结束日期")));
    // The index lies in the cache folder, never in the data folder (cli() checks the digest).
    EXPECT_FALSE(QDir(cache.path() + "/chatvane/search-index").entryList(QDir::Files).isEmpty());
    // --clear-index removes it (and takes no account); the next search builds it again.
    EXPECT_EQ(cli({"search-all", data, "12345", "--clear-index"}).exitCode, 1);
    const clitest::Run cleared = cli({"search-all", "--clear-index"});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err.toStdString();
    EXPECT_EQ(cleared.lines(), QStringList{cache.path() + "/chatvane/search-index\t4"});
    EXPECT_TRUE(QDir(cache.path() + "/chatvane/search-index").entryList(QDir::Files).isEmpty());
    // The next search builds the index again and finds the same two hits.
    EXPECT_EQ(cli({"search-all", data, "12345", "--keyword", "hello"}).lines().size(), 2);
    qputenv("XDG_CACHE_HOME", oldCache);
}

// A name in the phone's binary list holding a character XML cannot carry costs at most that
// character: the converted list stays readable and every other friend keeps its name, in
// the cache and in the friend list.
TEST(CliFriendNames, OneMalformedNameInABinaryListKeepsEveryOtherName)
{
    const QString support = testsupport::binDir() + "/support";
    if (!QFileInfo(support + "/Apple/Apple Application Support/plutil").isFile())
        GTEST_SKIP() << "plutil is not built into " << support.toStdString();
    const struct {
        const char* what;
        QString bad;
    } cases[] = {{"U+0001", QString(QChar(0x0001))}, {"U+FFFE", QString(QChar(0xFFFE))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::Account account;
        account.uin = "12345";
        account.friendListForm = fixtures::FriendListForm::BinaryPlist;
        // The middle name holds the bad character, and the expected output shows it with only that
        // character dropped.
        const QStringList names{"张伟", "坏" + c.bad + "名", "李娜"};
        for (int i = 0; i < names.size(); ++i) {
            fixtures::Friend f;
            f.uin = QString::number(10001 + i);
            f.name = names[i];
            // Times fall by a minute from one friend to the next, and the expected order is that
            // of the names list.
            f.messages = {msg(1370000000 - i * 60, 0, 1, "hi", 11 + i)};
            account.friends.push_back(f);
        }
        fixtures::DataFolder folder;
        folder.accounts = {account};
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(fixtures::writeDataFolder(folder, dir.filePath("data"), &error)) << error.toStdString();

        // runCli is called directly here, so there is no digest check; the cache file is read
        // afterwards instead.
        const clitest::Run run =
            runCli({"friends", dir.filePath("data"), "12345", "--settings", dir.filePath("VeskWX.Dat")}, support);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList shown;
        for (const QString& line : run.lines())
            shown << line.section('\t', 0, 0) + "=" + line.section('\t', 2, 2);
        EXPECT_EQ(shown, (QStringList{"张伟=10001", "坏名=10002", "李娜=10003"}));
        QFile cache(dir.filePath("data/contents/12345/VeskQQList.xml"));
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(cache.readAll());
        EXPECT_TRUE(text.contains(">张伟<") && text.contains(">坏名<") && text.contains(">李娜<"))
            << text.toStdString();
    }
}

// The demo's later account through the program: names from QQFriendList_v3.plist and
// tb_userSummary, the discussion group after the groups and its messages, and the warning of
// a copy from QQ 9 or later on stderr (the output itself unchanged).
TEST(CliLater, NamesDiscussionGroupAndTheNtWarning)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    fixtures::DataFolder demo = fixtures::demoDataFolder();
    QString error;
    ASSERT_TRUE(fixtures::writeDataFolder(demo, data, &error)) << error.toStdString();
    const QString settings = dir.filePath("VeskWX.Dat");
    // Unlike CliBrowse::cli this lambda compares no digest; it only adds the settings option.
    auto cli = [&](QStringList args) { return runCli(args << "--settings" << settings); };
    const QString qq = QString::fromLatin1(fixtures::demo::LaterAccount);

    clitest::Run run = cli({"friends", data, qq});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList names;
    for (const QString& line : run.lines())
        names << line.section('\t', 0, 0);
    // Only the first two names are checked, one taken from each of the two name sources the test
    // is about.
    EXPECT_EQ(names.mid(0, 2), (QStringList{QString::fromUtf8("何磊-同事"), QString::fromUtf8("林晓（大学同学）")}));
    EXPECT_TRUE(run.err.isEmpty());

    run = cli({"groups", data, qq});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The discussion group comes after the ordinary group and is marked by its prefix.
    EXPECT_EQ(run.lines(), (QStringList{QString::fromUtf8("跑步爱好者\t\t591736284"),
                                        QString::fromUtf8("[讨论组] 周末爬山\t\t2087654321")}));
    run = cli({"messages", data, qq, "--discussion", "2087654321"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines().size(), 4);
    EXPECT_TRUE(run.lines()[1].startsWith(QString::fromUtf8("文字\t603918275\t何磊\t可以，几点集合\t")));
    EXPECT_TRUE(run.lines()[3].startsWith(QString::fromUtf8("图片\t385920174\t林晓\t@双击打开图片\t")));
    // --group and --discussion together are refused with exit code 1.
    run = cli({"messages", data, qq, "--group", "1", "--discussion", "2087654321"});
    EXPECT_EQ(run.exitCode, 1);

    // The same demo written again with the newer database folder; its messages must match the
    // plain copy exactly, and only stderr adds the warning.
    demo.qqnt = true;
    QTemporaryDir ntDir;
    const QString ntData = ntDir.filePath("data");
    ASSERT_TRUE(fixtures::writeDataFolder(demo, ntData, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(ntData + "/QQNT/DB/nt_db").isDir());
    const clitest::Run plain = cli({"messages", data, qq, "--friend", "385920174"});
    run = cli({"messages", ntData, qq, "--friend", "385920174"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(run.err.trimmed(), QString::fromUtf8("此记录来自新版QQ，近期的聊天在加密的新数据库中，无法读取"));
}
