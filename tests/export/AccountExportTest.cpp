// Group conversations, date ranges and the whole-account export (HTML, text, JSON) on the
// demo data, through chatvane-cli and through the windows, against the real
// chatvane-service: counts per conversation, index links, re-export, stop, safe names.
#include "app/ServiceProcess.h"
#include "cli/CliRun.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "support/TestSupport.h"

#include "core/Settings.h"
#include "export/AccountExport.h"
#include "export/AccountExportFiles.h"
#include "export/AccountExportWindow.h"
#include "export/ExportWindow.h"
#include "export/PlainExport.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "store/Account.h"
#include "store/Conversations.h"
#include "store/RecordStore.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QDateEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const QString kAccount = QString::fromLatin1(fixtures::demo::FirstAccount);
// This group code is both the --group argument and the name of the group's own media folders under
// Img/ and Audio/.
const QString kClassmates = QStringLiteral("204857361");  // 大学同学群: a picture and a clip

using testsupport::readAll;

// Each message row of an exported page carries this class once, so the count is the number of
// message rows on the page.
int rowsIn(const QByteArray& page) { return int(page.count("class=\"t1tr1\"")); }

// Each test gets a fresh temporary folder holding the demo data folder, a settings file and an
// out/ folder, and talks to a service process started for the fixture.
class AccountExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service must be listening before anything else runs, because the settings written
        // next point both online servers at its address.
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        writeData(fixtures::demoDataFolder());
        testsupport::writeFile(settings(),
                               QStringLiteral("[Online]\nServer1=%1\nServer2=%1\n").arg(service.base()).toUtf8());
    }
    // Writing the demo data again resets the database, which the unreadable-database test relies
    // on for each of its cases.
    void writeData(const fixtures::DataFolder& demo)
    {
        QString error;
        ASSERT_TRUE(fixtures::writeDataFolder(demo, data(), &error)) << error.toStdString();
    }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString settings() const { return dir.path() + QStringLiteral("/VeskWX.Dat"); }
    // The trailing slash lets callers append a file or folder name directly, so the CLI's answer
    // is compared after cleanPath.
    QString out() const { return dir.path() + QStringLiteral("/out/"); }
    QString database() const { return data() + QStringLiteral("/contents/") + kAccount + QStringLiteral("/QQ.db"); }
    // Every CLI call gets the fixture's settings file, so it uses the test's service and not a
    // user's settings.
    clitest::Run run(QStringList args) const
    {
        args << QStringLiteral("--settings") << settings();
        return clitest::runCli(args);
    }
    clitest::Run exportAll(const QStringList& extra) const
    {
        return run(QStringList{QStringLiteral("export-all"), data(), kAccount, QStringLiteral("--out"), out()} + extra);
    }
    // Message counts per conversation as the message views show them (the messages command).
    QMap<QString, int> viewCounts() const
    {
        QMap<QString, int> counts;
        for (const QString& line : run({QStringLiteral("friends"), data(), kAccount}).lines()) {
            const QString qq = line.split(QLatin1Char('\t')).value(2);
            counts.insert(
                QStringLiteral("friend:") + qq,
                run({QStringLiteral("messages"), data(), kAccount, QStringLiteral("--friend"), qq}).lines().size());
        }
        for (const QString& line : run({QStringLiteral("groups"), data(), kAccount}).lines()) {
            const QString code = line.split(QLatin1Char('\t')).last();
            const int n =
                run({QStringLiteral("messages"), data(), kAccount, QStringLiteral("--group"), code}).lines().size();
            if (n > 0)
                counts.insert(QStringLiteral("group:") + code, n);
        }
        return counts;
    }
    void execSql(const QString& sql) const
    {
        // An ASSERT here only returns from this helper, so a test calling execSql goes on even if
        // the database could not be opened.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database().toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        // The engine's error text, if any, is printed with the failed check; sqlite3_free accepts
        // a null pointer.
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    ServiceProcess service;
    QTemporaryDir dir;
};

TEST_F(AccountExportTest, GroupExportShowsSendersAndCopiesMediaByTheGroupRules)
{
    QDir().mkpath(out());
    const clitest::Run r = run({QStringLiteral("export-html"), data(), kAccount, QStringLiteral("--group"), kClassmates,
                                QStringLiteral("--out"), out() + QStringLiteral("g.html")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString page = QString::fromUtf8(readAll(out() + QStringLiteral("g.html")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>大学同学群 的记录</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("李娜(294417653)&nbsp;")));
    EXPECT_TRUE(page.contains(QStringLiteral("张伟(517836204)&nbsp;")));
    // The group wrote 4 messages on 2013-01-26 and 5 on 2013-02-10, so the whole-range page has 4
    // + 5 = 9 rows.
    EXPECT_EQ(rowsIn(page.toUtf8()), 9);
    // Every picture and clip address names a file in the group's own folders.
    static const QRegularExpression media(QStringLiteral("<(?:img|audio) src=\"((?:Img|Audio)/[^\"]+)\""));
    QStringList addresses;
    for (auto it = media.globalMatch(page); it.hasNext();)
        addresses << it.next().captured(1);
    // The group has one picture and one clip, so exactly two addresses are expected.
    ASSERT_EQ(addresses.size(), 2);
    for (const QString& a : addresses) {
        EXPECT_TRUE(a.startsWith(QStringLiteral("Img/") + kClassmates + QLatin1Char('/'))
                    || a.startsWith(QStringLiteral("Audio/") + kClassmates + QLatin1Char('/')))
            << a.toStdString();
        // Addresses are relative to the page, which lies in out(), so the copied file must exist
        // under out().
        EXPECT_TRUE(QFileInfo(out() + a).isFile()) << a.toStdString();
    }
}

// Without the charts nothing is counted or drawn; asking for them again rewrites every
// conversation, since the pages now differ.
TEST_F(AccountExportTest, NoStatsLeavesTheChartsOutAndAChangeOfMindRewritesThePages)
{
    ASSERT_EQ(exportAll({QStringLiteral("--no-stats")}).exitCode, 0);
    // Counts HTML files anywhere below out() that contain an inline chart.
    auto pagesWithCharts = [this] {
        int n = 0;
        QDirIterator it(out(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            n += readAll(it.next()).contains("<svg") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(pagesWithCharts(), 0);
    const clitest::Run again = exportAll({});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // With charts back on, every conversation's first page and the index carry one; for example 6
    // conversations give 7 pages.
    EXPECT_EQ(pagesWithCharts(), viewCounts().size() + 1);  // each conversation's first page and the index
}

TEST_F(AccountExportTest, DateRangesIncludeBothEndsAndAreNamedInTheTitle)
{
    QDir().mkpath(out());
    struct Case {
        const char* from;
        const char* to;
        // A row count of -1 marks a case the CLI must refuse with exactly the refusal text.
        int rows;  // -1: refused
        const char* refusal;
    };
    // The group wrote 4 messages on 2013-01-26 and 5 on 2013-02-10.
    const Case cases[] = {
        {"2013-01-26", "2013-01-26", 4, ""},
        {"2013-02-10", "2013-02-10", 5, ""},
        {"2013-01-26", "2013-02-10", 9, ""},
        {"", "2013-01-31", 4, ""},
        {"2013-02-01", "", 5, ""},
        {"2013-01-27", "2013-02-09", -1, "所选日期范围内没有记录！"},
        {"2013-02-10", "2013-01-26", -1, "开始日期不能晚于结束日期！"},
        {"2013-02-30", "", -1, "日期格式应为 YYYY-MM-DD：“2013-02-30”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
        const QString file = out() + QStringLiteral("r.html");
        // The output file is removed before each case, so a refused case cannot pass its no-file
        // check on a page left by the case before it.
        QFile::remove(file);
        QStringList args{QStringLiteral("export-html"),
                         data(),
                         kAccount,
                         QStringLiteral("--group"),
                         kClassmates,
                         QStringLiteral("--out"),
                         file,
                         QStringLiteral("--no-pictures"),
                         QStringLiteral("--no-voice")};
        // An empty bound is left off the command line, so the range stays open on that side.
        if (*c.from)
            args << QStringLiteral("--from") << QString::fromLatin1(c.from);
        if (*c.to)
            args << QStringLiteral("--to") << QString::fromLatin1(c.to);
        const clitest::Run r = run(args);
        if (c.rows < 0) {
            // A refusal exits with code 1, prints only the refusal text on stderr and writes no
            // file.
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err.trimmed(), QString::fromUtf8(c.refusal));
            EXPECT_FALSE(QFileInfo::exists(file));
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray page = readAll(file);
        EXPECT_EQ(rowsIn(page), c.rows);
        store::DateRange range;
        QString error;
        // The expected title is built from the same parse the export uses, so this checks that the
        // range's label appears in the title without fixing its format here; two empty bounds must
        // also parse.
        ASSERT_TRUE(store::parseDateRange(QString::fromLatin1(c.from), QString::fromLatin1(c.to), &range, &error));
        EXPECT_TRUE(
            page.contains((QStringLiteral("大学同学群 的记录（") + range.label() + QStringLiteral("）")).toUtf8()));
    }
}

// Every conversation with its exact count in all three forms, index links to written files.
TEST_F(AccountExportTest, WholeAccountInThreeFormsHoldsEveryMessage)
{
    // With a page size of 5, larger conversations span several HTML pages, which exercises the
    // page loop below.
    const clitest::Run r = exportAll({QStringLiteral("--format"), QStringLiteral("html"), QStringLiteral("--format"),
                                      QStringLiteral("txt"), QStringLiteral("--format"), QStringLiteral("json"),
                                      QStringLiteral("--page-size"), QStringLiteral("5")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The CLI prints only the index path on stdout.
    EXPECT_EQ(r.lines(), QStringList{QDir::cleanPath(out()) + QStringLiteral("/index.html")});

    const QMap<QString, int> expected = viewCounts();
    ASSERT_GE(expected.size(), 5);
    QMap<QString, int> found;
    // Every JSON file except the export record is one conversation's file.
    QDirIterator it(out(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("chatvane-export.json")))
            continue;
        QJsonParseError parseError;
        const QJsonObject root = QJsonDocument::fromJson(readAll(path), &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << path.toStdString();
        const QJsonObject who = root.value("conversation").toObject();
        // The key is built like the viewCounts keys, so a conversation's "kind" must read "friend"
        // or "group".
        const QString key = who.value("kind").toString() + QLatin1Char(':') + who.value("number").toString();
        const QJsonArray messages = root.value("messages").toArray();
        found.insert(key, messages.size());
        EXPECT_EQ(root.value("count").toInt(), messages.size());
        for (const QJsonValue& v : messages) {
            const QJsonObject m = v.toObject();
            const QDateTime t = QDateTime::fromString(m.value("time").toString(), Qt::ISODate);
            // The ISO time string and the numeric timestamp must name the same second.
            EXPECT_EQ(t.toSecsSinceEpoch(), qint64(m.value("timestamp").toDouble()))
                << m.value("time").toString().toStdString();
            // A media reference is relative to the folder of the JSON file that names it.
            const QString ref = m.value("media").toString();
            if (!ref.isEmpty()) {
                EXPECT_TRUE(QFileInfo(QFileInfo(path).dir().filePath(ref)).isFile()) << ref.toStdString();
            }
        }
        // The text form beside it: a head of three lines and a blank one, then a line per message.
        const QString text = QString::fromUtf8(readAll(path.chopped(5) + QStringLiteral(".txt")));
        EXPECT_EQ(text.count(QLatin1Char('\n')), 4 + messages.size()) << path.toStdString();
    }
    // Equal maps mean every conversation was exported exactly once with its exact count, and
    // nothing extra was written.
    EXPECT_EQ(found, expected);

    // Each link of the index leads to a written file; each conversation's pages hold its rows.
    const QString index = QString::fromUtf8(readAll(out() + QStringLiteral("index.html")));
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">"));
    int pageLinks = 0;
    for (auto m = link.globalMatch(index); m.hasNext();) {
        // Links are percent-encoded, so they are decoded before being looked up as files.
        const QString target = QUrl::fromPercentEncoding(m.next().captured(1).toUtf8());
        EXPECT_TRUE(QFileInfo(out() + target).isFile()) << target.toStdString();
        // An HTML link points at a conversation's first page; all pages in that folder are summed
        // for its row total.
        if (target.endsWith(QStringLiteral(".html"))) {
            ++pageLinks;
            int rows = 0;
            for (const QFileInfo& f : QFileInfo(out() + target).dir().entryInfoList({QStringLiteral("*.html")})) {
                const QByteArray page = readAll(f.filePath());
                rows += rowsIn(page);
                // The conversation's own charts head its first page only.
                const bool first = f.absoluteFilePath() == QFileInfo(out() + target).absoluteFilePath();
                EXPECT_EQ(page.contains("<svg"), first) << f.filePath().toStdString();
                EXPECT_EQ(page.contains("聊天统计"), first) << f.filePath().toStdString();
            }
            // Totals are matched against the set of counts, since a page link does not carry the
            // conversation's key.
            EXPECT_TRUE(expected.values().contains(rows)) << target.toStdString();
        }
    }
    // One HTML link per conversation, no more and no fewer.
    EXPECT_EQ(pageLinks, expected.size());
    EXPECT_TRUE(index.contains(QStringLiteral("<svg")));
    for (auto e = expected.begin(); e != expected.end(); ++e)
        EXPECT_TRUE(index.contains(QStringLiteral("<td class=\"n\">%1</td>").arg(e.value())));
    EXPECT_TRUE(index.contains(QStringLiteral("导出范围：全部记录")));
}

TEST_F(AccountExportTest, ReExportKeepsUnchangedConversationsAndRewritesAChangedOne)
{
    // Both forms are written, so each conversation has files of two kinds to check for freshness.
    const QStringList args{QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--format"),
                           QStringLiteral("html")};
    ASSERT_EQ(exportAll(args).exitCode, 0);
    // Age every file, then add a message to one friend.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    QStringList files;
    QDirIterator it(out(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".json")) || path.endsWith(QStringLiteral(".html"))) {
            QFile f(path);
            // The file is opened for writing because setting its modification time needs an open
            // handle.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
            files << path;
        }
    }
    const QString changed = QString::fromLatin1(fixtures::demo::FriendWithPictures);
    // One new message for a single friend changes that conversation's count and its last time.
    execSql(QStringLiteral("insert into tb_message(uin,time,type,flag,content,msgId,read,msgSeq) "
                           "values(%1,1400000000,0,0,'又一条',999999,1,999999)")
                .arg(changed));

    const clitest::Run again = exportAll(args);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const int conversations = viewCounts().size();
    // The summary on stderr must report one conversation written and all the others kept.
    EXPECT_TRUE(again.err.contains(QStringLiteral("本次写出 1 个，%1 个未变化，沿用上次导出").arg(conversations - 1)))
        << again.err.toStdString();
    int rewritten = 0;
    for (const QString& path : files) {
        const bool fresh = QFileInfo(path).lastModified() > old.addSecs(60);
        // The changed friend's folder is its name (here its number) with its number.
        if (path.contains(changed + QLatin1Char('/'))) {
            EXPECT_TRUE(fresh) << path.toStdString();
        } else if (!path.endsWith(QStringLiteral("index.html"))
                   && !path.endsWith(QStringLiteral("chatvane-export.json"))) {
            EXPECT_FALSE(fresh) << path.toStdString();
        }
        rewritten += fresh;
    }
    // At least the changed friend's JSON and HTML files are fresh.
    EXPECT_GE(rewritten, 2);
}

// A second export into the same folder with other choices (page size, single page, style, form,
// range) writes every conversation in the new form, and no page or file of an earlier export
// stays behind unless the record still lists it.
TEST_F(AccountExportTest, ReExportWithOtherChoicesRewritesEverythingAndLeavesNoStaleFile)
{
    struct Step {
        QStringList args;
        bool wholeRange;
    };
    const QString html = QStringLiteral("html");
    const QString f = QStringLiteral("--format");
    // Each step differs from the one before in page size, single page, style, form or range, so no
    // conversation can be kept as it was.
    const Step steps[] = {
        {{f, html, QStringLiteral("--page-size"), QStringLiteral("5")}, true},
        {{f, html, QStringLiteral("--page-size"), QStringLiteral("1000")}, true},
        {{f, html, QStringLiteral("--single-page")}, true},
        {{f, html, QStringLiteral("--single-page"), QStringLiteral("--style"), QStringLiteral("3")}, true},
        {{f, QStringLiteral("txt")}, true},
        {{f, QStringLiteral("json")}, true},
        // One day on which only the group wrote: the others' files go with their entries.
        {{f, QStringLiteral("json"), QStringLiteral("--from"), QStringLiteral("2013-02-10"), QStringLiteral("--to"),
          QStringLiteral("2013-02-10")},
         false},
    };
    // Counted once before the loop, as the steps do not change the database.
    const int conversations = viewCounts().size();
    static const QRegularExpression summary(QStringLiteral("本次写出 (\\d+) 个，(\\d+) 个未变化"));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args.join(QLatin1Char(' ')).toStdString());
        const clitest::Run r = exportAll(step.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Capture 1 is the number written and capture 2 the number kept as unchanged.
        const QRegularExpressionMatch m = summary.match(r.err);
        ASSERT_TRUE(m.hasMatch()) << r.err.toStdString();
        EXPECT_EQ(m.captured(2).toInt(), 0);
        // A one-day range writes only the conversations that have messages that day, so the full
        // count is checked only for the whole-range steps.
        if (step.wholeRange) {
            EXPECT_EQ(m.captured(1).toInt(), conversations);
        }

        // Every step starts with --format and its value, so element 1 is the form being written.
        const QString format = step.args.value(1);
        const QJsonObject record =
            QJsonDocument::fromJson(readAll(out() + QStringLiteral("chatvane-export.json"))).object();
        QSet<QString> listed;
        const QJsonArray entries = record.value("conversations").toArray();
        // The record lists exactly the conversations written this time, each with at least one
        // file in the current form.
        EXPECT_EQ(entries.size(), m.captured(1).toInt());
        for (const QJsonValue& c : entries) {
            const QJsonArray files = c.toObject().value("files").toArray();
            EXPECT_FALSE(files.isEmpty());
            for (const QJsonValue& file : files) {
                EXPECT_TRUE(file.toString().endsWith(QLatin1Char('.') + format)) << file.toString().toStdString();
                listed.insert(file.toString());
            }
        }
        QSet<QString> onDisk;
        QDirIterator it(out(), {QStringLiteral("*.html"), QStringLiteral("*.txt"), QStringLiteral("*.json")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Paths are made relative to out() to match how the record lists files.
            const QString rel = QDir(out()).relativeFilePath(it.next());
            // The help pages copied beside the clips (for the voice note) are media, not forms.
            if (rel != QLatin1String("index.html") && rel != QLatin1String("chatvane-export.json")
                && !rel.contains(QStringLiteral("/Audio/")))
                onDisk.insert(rel);
        }
        QStringList disk = onDisk.values(), recorded = listed.values();
        disk.sort();
        recorded.sort();
        // Both lists are sorted and joined, so a stale or missing file shows up in the printed
        // difference.
        EXPECT_EQ(disk.join(QLatin1Char('\n')).toStdString(), recorded.join(QLatin1Char('\n')).toStdString());
    }
}

// Names made safe for every file system; a hostile group name stays inside the export folder.
TEST_F(AccountExportTest, HostileNamesBecomeSafeFolderNames)
{
    // The name is cut to 60 characters before the number is appended.
    const QString longName(300, QChar(0x7FA4));  // 300 × 群
    struct Case {
        QString name, number, expected;
    };
    // Path steps are dropped ("../x" becomes "x_1"), separators and other forbidden characters
    // become underscores, with a run of them giving one, and a device name such as "con" or "lpt1"
    // keeps a number or gains a leading underscore. A name left empty (" .. ") yields just the
    // number, and a name equal to its number is not repeated.
    const Case cases[] = {
        {QStringLiteral("../x"), QStringLiteral("1"), QStringLiteral("x_1")},
        {QStringLiteral("con"), QStringLiteral("2"), QStringLiteral("con_2")},
        {QStringLiteral("con"), QString(), QStringLiteral("_con")},
        {QStringLiteral("a/b"), QStringLiteral("3"), QStringLiteral("a_b_3")},
        {QStringLiteral("a\\b:c*?\"<>|"), QStringLiteral("4"), QStringLiteral("a_b_c_4")},
        {QStringLiteral(" .. "), QStringLiteral("5"), QStringLiteral("5")},
        {QStringLiteral("LPT1"), QStringLiteral("6"), QStringLiteral("LPT1_6")},
        {QStringLiteral("lpt1"), QString(), QStringLiteral("_lpt1")},
        {longName, QStringLiteral("7"), QString(60, QChar(0x7FA4)) + QStringLiteral("_7")},
        {QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exporting::safeConversationName(c.name, c.number), c.expected) << c.name.left(20).toStdString();
    QSet<QString> taken;
    // Names already taken are compared without case, so "a_1" after "A_1" gets the suffix _2.
    EXPECT_EQ(exporting::uniqueName(QStringLiteral("A_1"), &taken), QStringLiteral("A_1"));
    EXPECT_EQ(exporting::uniqueName(QStringLiteral("a_1"), &taken), QStringLiteral("a_1_2"));

    // Three demo groups get names that would climb out of, or split, the export folder.
    execSql(QStringLiteral("update tb_troop set GroupName='../x' where GroupCode=204857361;"
                           "update tb_troop set GroupName='con' where GroupCode=318640927;"
                           "update tb_troop set GroupName='a/b' where GroupCode=125093846;"));
    const clitest::Run r = exportAll({QStringLiteral("--format"), QStringLiteral("txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList folders = QDir(out()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_TRUE(folders.contains(QStringLiteral("x_204857361")));
    EXPECT_TRUE(folders.contains(QStringLiteral("con_318640927")));
    EXPECT_TRUE(folders.contains(QStringLiteral("a_b_125093846")));
    // The group named "../x" was written inside out(), not beside it.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/x_204857361")));
    // Only the folder name changes; the text head still shows the group's real name.
    EXPECT_TRUE(readAll(out() + QStringLiteral("x_204857361/x_204857361.txt")).contains("群：../x(204857361)"));
}

// The record in the export folder is outside input: entries that climb out, name an absolute
// file or a file the export never writes are not trusted, so a re-export (same choices, then
// a range that empties most conversations) writes and deletes nothing outside the folder and
// leaves the foreign file inside alone.
TEST_F(AccountExportTest, TamperedRecordTouchesNothingOutsideTheExportFolder)
{
    const QStringList json{QStringLiteral("--format"), QStringLiteral("json")};
    ASSERT_EQ(exportAll(json).exitCode, 0);
    // These two files lie outside out(), where the tampered record points.
    const QString victim = dir.path() + QStringLiteral("/victim.json");
    const QString absolute = dir.path() + QStringLiteral("/absolute.json");
    testsupport::writeFile(victim, "victim");
    testsupport::writeFile(absolute, "absolute");
    QJsonObject root = QJsonDocument::fromJson(readAll(out() + QStringLiteral("chatvane-export.json"))).object();
    QJsonArray entries = root.value("conversations").toArray();
    ASSERT_GE(entries.size(), 3);
    // A file in the third conversation's folder that the export never wrote; the record is edited
    // to claim it.
    const QString foreign = entries[2].toObject().value("folder").toString() + QStringLiteral("/notes.json");
    testsupport::writeFile(out() + foreign, "mine");
    // Entry 0 climbs to the victim, entry 1 names an absolute file, entry 2 claims the foreign
    // file, and entry 3 points at a folder beside out().
    const QJsonObject edits[] = {
        {{"folder", ".."}, {"files", QJsonArray{QStringLiteral("../victim.json")}}},
        {{"files", QJsonArray{absolute}}},
        {{"files", QJsonArray{foreign}}},
        {{"folder", "../escape"}, {"count", 1}, {"files", QJsonArray{QStringLiteral("../escape/x.json")}}},
    };
    // The size check above only ensures three entries, so the fourth edit is skipped when there is
    // no fourth conversation.
    for (int i = 0; i < 4 && i < entries.size(); ++i) {
        QJsonObject e = entries[i].toObject();
        for (auto it = edits[i].begin(); it != edits[i].end(); ++it)
            e.insert(it.key(), it.value());
        entries[i] = e;
    }
    root.insert("conversations", entries);
    // Each export writes a new record, so the tampered record is written again before every run.
    const auto tamper = [&] {
        testsupport::writeFile(out() + QStringLiteral("chatvane-export.json"), QJsonDocument(root).toJson());
    };
    // Lists every path in the temporary folder outside out() and the data folder, with its size,
    // so a created, deleted or changed file shows up as a difference.
    const auto outside = [&] {
        QStringList all;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(QDir::cleanPath(out())) && !path.startsWith(data()))
                all << path + QLatin1Char(' ') + QString::number(QFileInfo(path).size());
        }
        all.sort();
        return all;
    };
    const QStringList before = outside();
    // The second run's one-day range empties most conversations, which drives the path that
    // removes a conversation's earlier files.
    const QStringList ranges[] = {json, json + QStringList{QStringLiteral("--from"), QStringLiteral("2013-02-10"),
                                                           QStringLiteral("--to"), QStringLiteral("2013-02-10")}};
    for (const QStringList& args : ranges) {
        tamper();
        const clitest::Run r = exportAll(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(outside(), before);
        EXPECT_EQ(readAll(victim), "victim");
        EXPECT_EQ(readAll(absolute), "absolute");
        EXPECT_EQ(readAll(out() + foreign), "mine");
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/escape")));
    }
}

// A database whose pages cannot be read fails the export with the engine's text, as the
// messages command does, instead of a summary that calls it done.
TEST_F(AccountExportTest, UnreadableDatabaseFailsTheExportWithTheEnginesText)
{
    struct Case {
        const char* table;  // whose first page is overwritten
        QStringList messagesArgs;
    };
    // The LIKE pattern matches the group message tables; ordering by name picks the first one.
    const Case cases[] = {
        {"tb_message", {QStringLiteral("--friend"), QString::fromLatin1(fixtures::demo::FriendWithPictures)}},
        {"tb_TroopMsg%", {QStringLiteral("--group")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        writeData(fixtures::demoDataFolder());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // rootpage is the database page that holds the table's first page.
        sqlite3_prepare_v2(db,
                           "select rootpage, name from sqlite_master where type='table' and name like ?1 order by "
                           "name limit 1",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, c.table, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const int root = sqlite3_column_int(st, 0);
        const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        QStringList messagesArgs = c.messagesArgs;
        // A group table is named tb_TroopMsg_ followed by the code (12 characters before it), so
        // the code is taken from the name for the messages command.
        if (messagesArgs.size() == 1)  // the group whose table it is
            messagesArgs << (table.startsWith(QStringLiteral("tb_TroopMsg_")) ? table.mid(12) : kClassmates);
        sqlite3_finalize(st);
        const int pageSize = [&] {
            sqlite3_stmt* p = nullptr;
            sqlite3_prepare_v2(db, "pragma page_size", -1, &p, nullptr);
            sqlite3_step(p);
            const int n = sqlite3_column_int(p, 0);
            sqlite3_finalize(p);
            return n;
        }();
        sqlite3_close(db);
        // Page 1 holds the schema; overwriting it would stop the database from opening at all, not
        // just the table's reads.
        ASSERT_GT(root, 1);
        QFile file(database());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page n starts at (n - 1) × page size; root 5 with
        // 4096-byte pages starts at 16384.
        ASSERT_TRUE(file.seek(qint64(root - 1) * pageSize));
        file.write(QByteArray(pageSize, '\xEE'));
        file.close();

        // The export must fail with exit code 1, must not report completion, and must carry the
        // engine's "malformed" text.
        const clitest::Run r = exportAll({QStringLiteral("--format"), QStringLiteral("txt")});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("导出完成"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("malformed"))) << r.err.toStdString();
        // The friend's view fails with the same text (a group's view still shows such a table as empty).
        if (c.messagesArgs.size() == 2) {
            const clitest::Run viewed = run(QStringList{QStringLiteral("messages"), data(), kAccount} + messagesArgs);
            EXPECT_NE(viewed.exitCode, 0);
            EXPECT_EQ(r.err.trimmed(), viewed.err.trimmed());
        }
    }
}

// An edited message keeps the conversation's count and last time: the re-export still
// writes it again, and only it.
TEST_F(AccountExportTest, AnEditedMessageIsExportedAgain)
{
    const QStringList json{QStringLiteral("--format"), QStringLiteral("json")};
    ASSERT_EQ(exportAll(json).exitCode, 0);
    const QString changed = QString::fromLatin1(fixtures::demo::FriendWithPictures);
    // Only the content of the friend's earliest text message changes, so its count and last time
    // stay the same.
    execSql(QStringLiteral("update tb_message set content='改过的消息' where rowid=(select min(rowid) from tb_message "
                           "where uin=%1 and type=0)")
                .arg(changed));
    const clitest::Run again = exportAll(json);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("本次写出 1 个"))) << again.err.toStdString();
    const QString file = out() + changed + QLatin1Char('/') + changed + QStringLiteral(".json");
    EXPECT_TRUE(QString::fromUtf8(readAll(file)).contains(QStringLiteral("改过的消息")));
    // Nothing changed since: everything is kept.
    const clitest::Run third = exportAll(json);
    EXPECT_TRUE(third.err.contains(QStringLiteral("本次写出 0 个"))) << third.err.toStdString();
}

// A stop while an earlier export is written again with other choices: each conversation is
// either exactly as before or complete in the new form, and the index lists every one.
TEST_F(AccountExportTest, StopDuringAReExportKeepsEachConversationWhole)
{
    // The library is called directly here, so the settings are opened first and closed after the
    // export.
    core::openSettings(settings());
    exporting::AccountExportRequest request;
    request.dataFolder = data();
    request.account = kAccount;
    request.folder = out();
    request.formats = exporting::FormatHtml | exporting::FormatJson;
    request.pageSize = 3;
    request.voice = false;
    // The first export, with three messages per page, is the state the stopped re-export must
    // either keep or replace whole.
    ASSERT_EQ(exporting::exportAccount(request).status, exporting::AccountExportResult::Done);
    // Hidden files are included so that leftover temporary entries would also show up.
    const auto snapshot = [&] {
        QMap<QString, QByteArray> files;
        QDirIterator it(out(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(out()).relativeFilePath(path), readAll(path));
        }
        return files;
    };
    const QMap<QString, QByteArray> before = snapshot();
    const QStringList folders = QDir(out()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    // Two messages per page changes every conversation with more than two messages, so those must
    // be rewritten.
    request.pageSize = 2;
    int conversation = 0;
    QString stoppedIn;
    exporting::AccountExportProgress progress;
    progress.conversationStarted = [&](int index, int, const QString& name) {
        conversation = index;
        stoppedIn = name;
    };
    bool stop = false;
    // The flag is set after page 1 of the first conversation from index 3 on that has more than
    // one page; the exporter then reads it through cancelled.
    progress.pageWritten = [&](int page, int pages) { stop = stop || (conversation >= 3 && page == 1 && pages > 1); };
    progress.cancelled = [&] { return stop; };
    const exporting::AccountExportResult result = exporting::exportAccount(request, progress);
    core::closeSettings();
    ASSERT_EQ(result.status, exporting::AccountExportResult::Stopped) << result.message.toStdString();

    const QMap<QString, QByteArray> after = snapshot();
    // The stop neither adds nor removes a conversation folder and leaves no .chatvane-* entry
    // behind.
    EXPECT_EQ(QDir(out()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    EXPECT_TRUE(QDir(out()).entryList({QStringLiteral(".chatvane-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    QString stoppedFolder;
    // The stopped conversation's folder is found through the record, by the name reported when it
    // started.
    for (const QJsonValue& v :
         QJsonDocument::fromJson(readAll(out() + QStringLiteral("chatvane-export.json"))).object().value("conversations").toArray())
        if (v.toObject().value("name").toString() == stoppedIn)
            stoppedFolder = v.toObject().value("folder").toString();
    ASSERT_FALSE(stoppedFolder.isEmpty()) << stoppedIn.toStdString();
    int renewed = 0;
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        QMap<QString, QByteArray> was, is;
        for (auto it = before.begin(); it != before.end(); ++it)
            if (it.key().startsWith(folder + QLatin1Char('/')))
                was.insert(it.key(), it.value());
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.key().startsWith(folder + QLatin1Char('/')))
                is.insert(it.key(), it.value());
        if (folder == stoppedFolder) {
            EXPECT_TRUE(was == is);  // the conversation the stop came in is as it was
        }
        // A changed folder must be a whole conversation in the new form: a single JSON file and
        // ceil(count / 2) pages, e.g. 5 messages give 3 pages, each ending with the closing tags.
        if (was == is)
            continue;
        ++renewed;
        const QDir sub(out() + folder);
        const QStringList json = sub.entryList({QStringLiteral("*.json")});
        ASSERT_EQ(json.size(), 1);
        const int count = QJsonDocument::fromJson(readAll(sub.filePath(json[0]))).object().value("count").toInt();
        const QStringList pages = sub.entryList({QStringLiteral("*.html")});
        EXPECT_EQ(pages.size(), (count + 1) / 2);
        for (const QString& p : pages)
            EXPECT_TRUE(readAll(sub.filePath(p)).endsWith("</table></div></body></html>")) << p.toStdString();
    }
    // A conversation of one page may come out byte for byte as before.
    EXPECT_GE(renewed, 1);
    // Only conversations written by this run can differ from before.
    EXPECT_LE(renewed, result.written);
    // The stopped conversation is one of those as before, and the index still lists it.
    const QString index = QString::fromUtf8(readAll(out() + QStringLiteral("index.html")));
    EXPECT_TRUE(index.contains(QStringLiteral("\">") + stoppedIn + QStringLiteral("</td>"))) << stoppedIn.toStdString();
    // The number of JSON links in the index must equal the number of conversation folders, and
    // each link must lead to a file.
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\\.json\">"));
    int listed = 0;
    for (auto m = link.globalMatch(index); m.hasNext(); ++listed)
        EXPECT_TRUE(QFileInfo(out() + QUrl::fromPercentEncoding(m.next().captured(1).toUtf8()) + ".json").isFile());
    EXPECT_EQ(listed, folders.size());
}

// Stopped during a conversation's pages: what is listed is complete, the rest is not there.
TEST_F(AccountExportTest, StopInTheMiddleLeavesCompleteFilesAndSaysSo)
{
    core::openSettings(settings());
    exporting::AccountExportRequest request;
    request.dataFolder = data();
    request.account = kAccount;
    request.folder = out();
    request.formats = exporting::FormatHtml | exporting::FormatJson;
    request.pageSize = 2;
    request.voice = false;
    int conversation = 0;
    QString stoppedIn;
    exporting::AccountExportProgress progress;
    progress.conversationStarted = [&](int index, int, const QString& name) {
        conversation = index;
        stoppedIn = name;
    };
    bool stop = false;
    // Stops after the first page of the first conversation from the third on that has more.
    progress.pageWritten = [&](int page, int pages) { stop = stop || (conversation >= 3 && page == 1 && pages > 1); };
    progress.cancelled = [&] { return stop; };
    const exporting::AccountExportResult result = exporting::exportAccount(request, progress);
    core::closeSettings();

    ASSERT_EQ(result.status, exporting::AccountExportResult::Stopped) << result.message.toStdString();
    // Conversations 1 and 2 are finished before the stop can be set.
    EXPECT_GE(result.written, 2);
    const QString index = QString::fromUtf8(readAll(out() + QStringLiteral("index.html")));
    EXPECT_TRUE(index.contains(QStringLiteral("导出已停止")));
    // The stopped conversation's name cell is absent from the index, which also says the export
    // stopped.
    EXPECT_FALSE(index.contains(QStringLiteral("\">") + stoppedIn + QStringLiteral("</td>")));
    const QStringList folders = QDir(out()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int complete = 0;
    for (const QString& folder : folders) {
        const QDir sub(out() + folder);
        const QStringList json = sub.entryList({QStringLiteral("*.json")});
        const QStringList pages = sub.entryList({QStringLiteral("*.html")});
        // A folder without a JSON file is the stopped conversation, whose pages must also be gone.
        if (json.isEmpty()) {
            EXPECT_TRUE(pages.isEmpty()) << folder.toStdString();  // the stopped one left nothing
            continue;
        }
        ++complete;
        const QJsonObject root = QJsonDocument::fromJson(readAll(sub.filePath(json[0]))).object();
        const int count = root.value("messages").toArray().size();
        EXPECT_EQ(count, root.value("count").toInt());
        EXPECT_EQ(pages.size(), (count + 1) / 2) << folder.toStdString();
        for (const QString& p : pages)
            EXPECT_TRUE(readAll(sub.filePath(p)).endsWith("</table></div></body></html>")) << p.toStdString();
    }
    // Every complete folder was counted as written, and the written count has no others.
    EXPECT_EQ(complete, result.written);
}

// A stopped export whose index cannot be written says so beside the stop (an index that is a
// folder here).
TEST_F(AccountExportTest, AStopWhoseIndexCannotBeWrittenSaysSo)
{
    // A folder named index.html makes writing the index fail.
    ASSERT_TRUE(QDir().mkpath(out() + QStringLiteral("index.html/x")));
    core::openSettings(settings());
    exporting::AccountExportRequest request;
    request.dataFolder = data();
    request.account = kAccount;
    request.folder = out();
    request.formats = exporting::FormatJson;
    exporting::AccountExportProgress progress;
    int started = 0;
    progress.conversationStarted = [&](int, int, const QString&) { ++started; };
    // The stop is seen once the second conversation has started.
    progress.cancelled = [&] { return started >= 2; };
    const exporting::AccountExportResult result = exporting::exportAccount(request, progress);
    core::closeSettings();

    ASSERT_EQ(result.status, exporting::AccountExportResult::Stopped) << result.message.toStdString();
    // The message begins with the usual summary and then adds the save error naming index.html.
    EXPECT_TRUE(result.message.startsWith(exporting::accountExportSummary(result))) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("无法保存文件："))) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("index.html"))) << result.message.toStdString();
}

// The groups tab: the export window writes the group's pages; "导出全部记录" beside it.
TEST_F(AccountExportTest, WindowsExportAGroupAndTheWholeAccount)
{
    core::openSettings(settings());
    store::RecordStore records;
    QString error;
    // The export window takes the group conversation loaded here as its source.
    ASSERT_EQ(store::openAccount(records, data(), kAccount, &error), store::OpenResult::Ok);
    ASSERT_TRUE(store::showGroupConversation(records, records.account.generation, kClassmates));
    // Boxes are cleared so the refusal below is the first box shown.
    platform::test::clearBoxes();

    int pageStyle = 1;
    exporting::TForm11 form(
        nullptr, records.UniQ5.result(),
        exporting::ExportSubject{true, kClassmates, QStringLiteral("大学同学群"), QString(), records.account},
        pageStyle, {});
    QDir().mkpath(out());
    // The queued path answers the window's save dialog.
    platform::test::pushSaveFile(out() + QStringLiteral("w.html"));
    form.cxButton3Click();
    const QString page = QString::fromUtf8(readAll(out() + QStringLiteral("w.html")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>大学同学群 的记录</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("王芳(402958117)")));
    // The group's picture was copied beside the page.
    EXPECT_FALSE(QDir(out() + QStringLiteral("Img/") + kClassmates).isEmpty());

    // A range from after to is refused in the window too.
    form.RangeCheckBox1->setChecked(true);
    form.FromDateEdit1->setDate(QDate(2013, 3, 1));
    form.ToDateEdit1->setDate(QDate(2013, 2, 1));
    form.cxButton3Click();
    // A reversed range shows exactly one box with the refusal.
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].text, QStringLiteral("开始日期不能晚于结束日期！"));

    exporting::AccountExportRequest base;
    base.dataFolder = data();
    base.account = kAccount;
    exporting::AccountExportWindow all(&form, base);
    all.FolderEdit->setText(out() + QStringLiteral("all"));
    all.JsonCheckBox->setChecked(true);
    // StartButtonClick returns only when the export is over, so the result and the buttons can be
    // checked right after it.
    all.StartButtonClick();
    EXPECT_EQ(all.lastResult().status, exporting::AccountExportResult::Done) << all.lastResult().message.toStdString();
    EXPECT_TRUE(QFileInfo(out() + QStringLiteral("all/index.html")).isFile());
    EXPECT_TRUE(all.StartButton->isEnabled());
    EXPECT_FALSE(all.StopButton->isEnabled());
    // The last box is the completion notice.
    EXPECT_EQ(platform::test::shownBoxes().back().caption, QStringLiteral("提示"));

    // "停止导出" pressed while the third conversation is written: the export stops there, and
    // the window is ready again.
    exporting::AccountExportWindow stopped(&form, base);
    stopped.FolderEdit->setText(out() + QStringLiteral("stopped"));
    QTimer press;
    // The zero-interval timer runs while the export processes events and presses Stop once the
    // status shows the third conversation.
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (stopped.StopButton->isEnabled() && stopped.StatusLabel->text().startsWith(QStringLiteral("第 3/"))) {
            stopped.StopButton->click();
            press.stop();
        }
    });
    press.start(0);
    stopped.StartButtonClick();
    // The timer stops itself when it presses, so a still active timer means Stop was never
    // pressed.
    EXPECT_FALSE(press.isActive()) << "the button was never pressed during the export";
    EXPECT_EQ(stopped.lastResult().status, exporting::AccountExportResult::Stopped)
        << stopped.lastResult().message.toStdString();
    // The first two are written; the third, small, may be finished before the stop is seen.
    EXPECT_GE(stopped.lastResult().written, 2);
    // The stopped run wrote fewer conversations than the full export.
    EXPECT_LT(stopped.lastResult().written, all.lastResult().written);
    EXPECT_TRUE(readAll(out() + QStringLiteral("stopped/index.html")).contains(QByteArray("导出已停止")));
    EXPECT_TRUE(stopped.StartButton->isEnabled());
    EXPECT_FALSE(stopped.StopButton->isEnabled());
    core::closeSettings();
}

// A bare carriage return is a line break too: the text form keeps one line per message.
TEST(PlainExportTest, CarriageReturnsNeverBreakTheOneLinePerMessageRule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.txt"));
    // Bare CR, CR LF, leading and trailing CR, and LF followed by CR.
    const QStringList texts{QStringLiteral("一\r二"), QStringLiteral("三\r\n四"), QStringLiteral("\r五\r"),
                            QStringLiteral("六\n\r七")};
    exporting::TextConversationWriter writer(path, {false, QStringLiteral("10001"), QStringLiteral("友\r人"), kAccount},
                                             store::DateRange{}, int(texts.size()));
    ASSERT_TRUE(writer.open());
    for (const QString& t : texts) {
        exporting::MessageFields m;
        m.flag0 = QStringLiteral("我");
        m.mes0 = t;
        m.time0 = QStringLiteral("2013-02-10 08:00:00");
        writer.add(m);
    }
    QString error;
    ASSERT_TRUE(writer.commit(&error)) << error.toStdString();
    const QByteArray bytes = readAll(path);
    // No raw CR is left, in the head or in the lines.
    EXPECT_FALSE(bytes.contains('\r'));
    // The head's three lines and a blank one, then exactly one line per message.
    EXPECT_EQ(bytes.count('\n'), 4 + texts.size());
    // LF then CR is written as two escaped breaks, so every break character counts as one break.
    EXPECT_TRUE(bytes.contains("\\n\\n七")) << bytes.constData();
}

// A line break and a backslash followed by n read differently, in the head and in the lines;
// a message without a time has null times in JSON, not 1970.
TEST(PlainExportTest, EscapesStayDistinguishableAndANullTimeIsNull)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("c.txt"));
    const exporting::ConversationIdentity who{false, QStringLiteral("10001"), QStringLiteral("甲\n乙\\n丙"), kAccount};
    exporting::TextConversationWriter writer(text, who, store::DateRange{}, 1);
    ASSERT_TRUE(writer.open());
    exporting::MessageFields m;
    m.flag0 = QStringLiteral("我");
    m.mes0 = QStringLiteral("一\n二\\n三\\");
    m.time0 = QStringLiteral("2013-02-10 08:00");
    writer.add(m);
    QString error;
    ASSERT_TRUE(writer.commit(&error)) << error.toStdString();
    const QStringList lines = QString::fromUtf8(readAll(text)).split(QLatin1Char('\n'));
    // 3 head lines, a blank line, the message line and the empty text after the final newline make
    // 6 parts.
    ASSERT_EQ(lines.size(), 6);
    // A newline becomes \n and a backslash becomes \\, so the name's real break and its literal
    // backslash-n read differently.
    EXPECT_EQ(lines[0], QStringLiteral("好友：甲\\n乙\\\\n丙(10001)"));
    EXPECT_EQ(lines[4], QStringLiteral("2013-02-10 08:00  我: 一\\n二\\\\n三\\\\"));

    const QString json = dir.filePath(QStringLiteral("c.json"));
    exporting::JsonConversationWriter jsonWriter(json, who, store::DateRange{}, 2);
    ASSERT_TRUE(jsonWriter.open());
    exporting::MessageFields timed = m, untimed = m;
    timed.time = 1360454400;
    // hasTime false marks the message as untimed; time 0 alone would otherwise read as 1970.
    untimed.time = 0;
    untimed.hasTime = false;
    jsonWriter.add(timed);
    jsonWriter.add(untimed);
    ASSERT_TRUE(jsonWriter.commit(&error)) << error.toStdString();
    QByteArray bytes = readAll(json);
    // A leading UTF-8 byte order mark is removed before parsing.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.mid(3);
    const QJsonArray messages = QJsonDocument::fromJson(bytes).object().value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(qint64(messages[0].toObject().value("timestamp").toDouble()), 1360454400);
    // Both time fields of the untimed message are JSON null.
    EXPECT_TRUE(messages[1].toObject().value("time").isNull());
    EXPECT_TRUE(messages[1].toObject().value("timestamp").isNull());
}

// A name of 300 characters without a space wraps in its cell and keeps its whole text in the
// cell's title.
TEST(AccountIndexPageTest, ALongNameWrapsAndKeepsItsWholeTextInTheTitle)
{
    exporting::IndexPage page;
    page.account = kAccount;
    exporting::ExportedConversation c;
    c.name = QString(300, QChar(0x7FA4)) + QStringLiteral("<&\">");
    c.number = QStringLiteral("7");
    c.count = 1;
    c.files = QStringList{QStringLiteral("a/a.html")};
    page.rows << c;
    const QString html = QString::fromUtf8(exporting::indexHtml(page));
    // The name column may break anywhere, so an unbroken 300-character name wraps within 30em.
    EXPECT_TRUE(html.contains(QStringLiteral("td.name{max-width:30em;overflow-wrap:anywhere;word-break:break-all}")));
    const QString escaped = QString(300, QChar(0x7FA4)) + QStringLiteral("&lt;&amp;&quot;&gt;");
    // The name is HTML-escaped the same way in the title attribute and in the cell text.
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"name\" title=\"") + escaped + QStringLiteral("\">") + escaped
                              + QStringLiteral("</td>")));
}

TEST(PlainExportTest, IsoTimeCarriesTheOffsetAndJsonStringsAreEscaped)
{
    // The local ISO time carries its offset, so parsing it gives back the same epoch second.
    const QDateTime t = QDateTime::fromString(exporting::isoLocalTime(1360500000), Qt::ISODate);
    EXPECT_EQ(t.toSecsSinceEpoch(), 1360500000);
    EXPECT_EQ(exporting::jsonString(QStringLiteral("a\"b\\c\nd\x01")), QByteArray("\"a\\\"b\\\\c\\nd\\u0001\""));
}

}  // namespace
