// chatvane-cli on the demo's account in the layout of later QQ versions (one table per
// friend, tb_message beside them, group names in tb_troop_new): the lists, a conversation,
// search of one and of all conversations, the date jump and every export form, with the
// real chatvane-service behind the settings file's server list.
#include "app/ServiceProcess.h"
#include "cli/CliRun.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using clitest::runCli;

namespace {

// Each test gets a temporary folder, the running service and the demo data built by
// chatvane-fixtures. The test fails if that takes over 60 s or exits with an error. The cache is
// redirected into the folder, and a settings file names the service as both servers.
class LaterLayoutCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        // Points XDG_CACHE_HOME at the temporary folder, so the cache stays inside it.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        data = dir.filePath("data");
        QProcess fixtures;
        fixtures.start(testsupport::binDir() + QStringLiteral("/chatvane-fixtures"), {QStringLiteral("demo"), data});
        ASSERT_TRUE(fixtures.waitForFinished(60000) && fixtures.exitCode() == 0);
        // Server1 and Server2 both name the service, so either one answers.
        testsupport::writeFile(settings(),
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(service.base()).toUtf8());
    }
    QString settings() const { return dir.filePath("VeskWX.Dat"); }
    // Appends --settings to every run, so each command reads the settings file written in SetUp.
    clitest::Run cli(QStringList args)
    {
        args << "--settings" << settings();
        return runCli(args);
    }
    // Every file under `folder` whose name ends in `suffix`, read as UTF-8.
    QStringList filesEndingIn(const QString& folder, const QString& suffix) const
    {
        QStringList texts;
        // Walks subfolders too. Files that cannot be opened are skipped without notice.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.fileName().endsWith(suffix) && f.open(QIODevice::ReadOnly))
                texts << QString::fromUtf8(f.readAll());
        }
        return texts;
    }

    ServiceProcess service;
    QTemporaryDir dir;
    QString data;
    const QString qq = QStringLiteral("730215864");  // the demo's account in the later layout
};

}  // namespace

TEST_F(LaterLayoutCli, FriendsGroupsAndAConversation)
{
    clitest::Run run = cli({"friends", data, qq});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList friends = run.lines();
    // Four entries, tab-separated, with the name first and then a date. The two system
    // conversations are told apart by the number at the end of their lines.
    ASSERT_EQ(friends.size(), 4);
    // Names from tb_userSummary (何磊) and QQFriendList_v3.plist (林晓).
    EXPECT_TRUE(friends[0].startsWith(QString::fromUtf8("何磊-同事\t2017-03-09")));
    EXPECT_TRUE(friends[1].startsWith(QString::fromUtf8("林晓（大学同学）\t2016-06-18")));
    EXPECT_TRUE(friends[2].startsWith(QString::fromUtf8("系统消息\t")) && friends[2].endsWith("\t2711679534"));
    EXPECT_TRUE(friends[3].startsWith(QString::fromUtf8("系统消息\t")) && friends[3].endsWith("\t10000"));

    run = cli({"groups", data, qq});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The exact output, one group and one discussion group, each with an empty middle field.
    EXPECT_EQ(run.out, QString::fromUtf8("跑步爱好者\t\t591736284\n[讨论组] 周末爬山\t\t2087654321\n"));
    run = cli({"messages", data, qq, "--group", "591736284"});
    ASSERT_EQ(run.lines().size(), 6);
    // Members without a name in the row, named from tb_TroopMem and from QQ_Group_CFG.db.
    EXPECT_TRUE(run.lines()[3].startsWith(QString::fromUtf8("文字\t520481736\t赵晨\t算我一个\t")));
    EXPECT_TRUE(run.lines()[4].startsWith(QString::fromUtf8("图片\t918273645\t孙悦\t@双击打开图片\t")));

    // The owner's nickname from QQAccountsManager beside the number.
    run = cli({"accounts", data, "--names"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.lines().contains(QString::fromUtf8("730215864\t小林"))) << run.out.toStdString();
    // The second account is listed with an empty name after the tab.
    EXPECT_TRUE(run.lines().contains(QString::fromUtf8("356812047\t"))) << run.out.toStdString();

    run = cli({"messages", data, qq, "--friend", "385920174"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList rows = run.lines();
    // Thirteen rows. Later checks find the file, short video and location kinds at rows 6, 8 and
    // 9.
    ASSERT_EQ(rows.size(), 13);
    EXPECT_TRUE(rows[0].startsWith(QString::fromUtf8("文字\t对方\t元旦有安排吗？\t2014-12-30 13:")));
    // Exactly one row with this text, so no message is listed twice.
    EXPECT_EQ(rows.filter(QString::fromUtf8("五一去哪了")).size(), 1);
    EXPECT_TRUE(rows[6].startsWith(QString::fromUtf8("文件\t对方\t旅行攻略.pdf\t")));
    EXPECT_TRUE(rows[8].startsWith(QString::fromUtf8("短视频\t对方\t[短视频] 4C7E2A9B1D3F5068.mp4\t")));
    EXPECT_TRUE(rows[9].startsWith(QString::fromUtf8("位置\t对方\t上海市徐汇区漕溪北路\t")));
}

TEST_F(LaterLayoutCli, SearchOneAllAndJumpToDate)
{
    clitest::Run run = cli({"search", data, qq, "--friend", "385920174", "--keyword", QString::fromUtf8("五一")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.lines().size(), 1);
    run = cli({"search", data, qq, "--friend", "385920174", "--keyword", QString::fromUtf8("元旦")});
    EXPECT_EQ(run.lines().size(), 1);  // a row only in tb_message

    // Runs search-all without and then with --scan; both must give the same single hit. args[4] is
    // the keyword's value (search-all, data, qq, --keyword, value), so swapping it reruns the same
    // search for 打卡.
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan);
        QStringList args{"search-all", data, qq, "--keyword", QString::fromUtf8("五一去哪")};
        if (scan)
            args << "--scan";
        run = cli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(run.lines().size(), 1);
        EXPECT_TRUE(run.lines()[0].startsWith(QString::fromUtf8("林晓\t"))) << run.out.toStdString();
        args[4] = QString::fromUtf8("打卡");
        run = cli(args);
        ASSERT_EQ(run.lines().size(), 1);
        EXPECT_TRUE(run.lines()[0].startsWith(QString::fromUtf8("跑步爱好者\t"))) << run.out.toStdString();
    }

    // Jumping to this date must show the row with the received file.
    run = cli({"jump-to-date", data, qq, "--friend", "385920174", "--date", "2016-05-03"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8("旅行攻略.pdf"))) << run.out.toStdString();
}

TEST_F(LaterLayoutCli, EveryExportForm)
{
    // export-grid picks its output by the file's extension: the .xls only needs to be non-empty,
    // and the .htm is read as text.
    const QString xls = dir.filePath("lin.xls");
    clitest::Run run = cli({"export-grid", data, qq, "--friend", "385920174", "--out", xls});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_GT(QFileInfo(xls).size(), 0);
    const QString htm = dir.filePath("lin.htm");
    run = cli({"export-grid", data, qq, "--friend", "385920174", "--out", htm});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile grid(htm);
    ASSERT_TRUE(grid.open(QIODevice::ReadOnly));
    const QString gridText = QString::fromUtf8(grid.readAll());
    EXPECT_TRUE(gridText.contains(QString::fromUtf8("元旦有安排吗？")));
    EXPECT_EQ(gridText.count(QString::fromUtf8("五一去哪了")), 1);

    const QString html = dir.filePath("he.html");
    run = cli({"export-html", data, qq, "--friend", "603918275", "--out", html, "--single-page"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The picture named only in picUrl is found by its md5 and copied beside the page.
    EXPECT_FALSE(filesEndingIn(dir.filePath("."), ".png").isEmpty());
    // Structured messages as their summary, escaped as any text.
    QFile page(html);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString pageText = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(pageText.contains(QString::fromUtf8("季度总结 &lt;草稿&gt; 请在周五前看完"))) << pageText.toStdString();
    EXPECT_TRUE(pageText.contains(QString::fromUtf8("[位置]科技园会议中心")));
    // The raw structured message does not leak into the page; only its summary does.
    EXPECT_FALSE(pageText.contains(QString::fromUtf8("serviceID")));

    // The received file and the short video are links to their copies beside the page.
    const QString linHtml = dir.filePath("lin.html");
    run = cli({"export-html", data, qq, "--friend", "385920174", "--out", linHtml, "--single-page"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile linPage(linHtml);
    ASSERT_TRUE(linPage.open(QIODevice::ReadOnly));
    const QString linText = QString::fromUtf8(linPage.readAll());
    // The links are relative, under Files/<friend number>/, and the video's copy exists at that
    // path.
    EXPECT_TRUE(linText.contains(QString::fromUtf8("<a href=\"Files/385920174/旅行攻略.pdf\" target=\"_blank\">旅行攻略.pdf</a>")))
        << linText.toStdString();
    EXPECT_TRUE(linText.contains(QString::fromUtf8("<a href=\"Files/385920174/4C7E2A9B1D3F5068.mp4\" target=\"_blank\">")));
    EXPECT_TRUE(QFileInfo(dir.filePath("Files/385920174/4C7E2A9B1D3F5068.mp4")).isFile());

    // "高级导出" of the discussion group: its own name, its md5 picture copied.
    const QString trip = dir.filePath("trip/trip.html");
    // The page goes into its own folder, so the picture count below sees only this export's
    // copies.
    QDir().mkpath(dir.filePath("trip"));
    run = cli({"export-html", data, qq, "--discussion", "2087654321", "--out", trip, "--single-page"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile tripPage(trip);
    ASSERT_TRUE(tripPage.open(QIODevice::ReadOnly));
    const QString tripText = QString::fromUtf8(tripPage.readAll());
    EXPECT_TRUE(tripText.contains(QString::fromUtf8("[讨论组] 周末爬山 的记录")));
    EXPECT_TRUE(tripText.contains(QString::fromUtf8("八点地铁站见")));
    EXPECT_EQ(filesEndingIn(dir.filePath("trip/Img/2087654321"), ".png").size(), 1);

    const QString all = dir.filePath("all");
    // Exports every conversation in three formats at once, each as a single page.
    run = cli({"export-all", data, qq, "--out", all, "--format", "html", "--format", "txt", "--format", "json",
               "--single-page"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList texts = filesEndingIn(all, ".txt");
    EXPECT_EQ(texts.size(), 6);  // two friends, two system conversations, one group, one discussion group
    const QString joined = texts.join(QLatin1Char('\n'));
    EXPECT_EQ(joined.count(QString::fromUtf8("五一去哪了")), 1);
    EXPECT_TRUE(joined.contains(QString::fromUtf8("今早十公里打卡")));
    EXPECT_TRUE(joined.contains(QString::fromUtf8("周六去香山怎么样")));
    bool voiceFound = false, pictureFound = false, videoFound = false, fileFound = false;
    // Each flag is set when some message of its kind number has a media path that matches. All
    // four must be found, and every message of kind 337 must carry the label 位置.
    for (const QString& json : filesEndingIn(all, ".json")) {
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        const QJsonArray messages = doc.object().value("messages").toArray();
        for (const QJsonValue& m : messages) {
            const QJsonObject o = m.toObject();
            if (o.value("kind").toInt() == 3 && o.value("media").isString())
                voiceFound = true;
            if (o.value("kind").toInt() == 1 && o.value("content").toString() == "<img>A3C5E7092B4D6F18</img>"
                && o.value("media").isString())
                pictureFound = true;
            if (o.value("kind").toInt() == 181 && o.value("media").toString().endsWith("4C7E2A9B1D3F5068.mp4"))
                videoFound = true;
            if (o.value("kind").toInt() == 4 && o.value("media").toString().endsWith(QString::fromUtf8("旅行攻略.pdf")))
                fileFound = true;
            if (o.value("kind").toInt() == 337) {
                EXPECT_EQ(o.value("kindLabel").toString(), QString::fromUtf8("位置"));
            }
        }
    }
    EXPECT_TRUE(voiceFound);
    EXPECT_TRUE(pictureFound);
    EXPECT_TRUE(videoFound);
    EXPECT_TRUE(fileFound);
}

// A group whose table is there but cannot be read is a failure, not an empty conversation;
// a group with no table at all stays an empty one.
TEST_F(LaterLayoutCli, AnUnreadableGroupTableFails)
{
    QString error;
    // Adds group 123456 with a table that lacks the expected columns, and group 654321 with no
    // table at all.
    ASSERT_TRUE(testsupport::execSql(data + "/contents/" + qq + "/QQ.db",
                                     "create table tb_TroopMsg_123456(blob0 blob);"
                                     "insert into tb_troop_new(groupCode,groupName) values(123456,'坏群'),(654321,'空群');",
                                     &error))
        << error.toStdString();
    clitest::Run run = cli({"messages", data, qq, "--group", "123456"});
    // The unreadable table ends with exit code 1, nothing on standard output and the database
    // error on standard error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("no such column")) << run.err.toStdString();
    run = cli({"export-html", data, qq, "--group", "123456", "--out", dir.filePath("bad.html")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no such column")) << run.err.toStdString();
    // The failed export leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad.html")));
    // A group with no table is just empty: exit code 0 and no output.
    run = cli({"messages", data, qq, "--group", "654321"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}
