// The whole HTML export against the real chatvane-service: pages, names, bars, header
// title, the fallback to server 2, the built-in header when no server answers, a page that
// cannot be written, and the export window driving it behind the busy notice.
#include "ExportTestData.h"
#include "HtmlExportFixture.h"
#include "app/ServiceProcess.h"
#include "online/LoopbackServer.h"

#include "export/ExportWindow.h"
#include "export/HtmlExport.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"
#include "fixtures/Voice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace htmlexporttest;

namespace {

// Builds `count` plain text rows numbered 1 to `count`; odd numbers come from 对方 and even ones
// from 我, and each says "msg i". For example, textRows(3) gives msg 1 (对方), msg 2 (我) and msg 3
// (对方). All rows share one time, and the fifth field is i.
std::vector<exporttest::MessageRow> textRows(int count)
{
    std::vector<exporttest::MessageRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({QStringLiteral("文本"), i % 2 ? QStringLiteral("对方") : QStringLiteral("我"),
                        QStringLiteral("msg %1").arg(i), QStringLiteral("2013-06-08 10:00"), i, QString(), 0});
    return rows;
}

// A loopback address on deadPort(); these tests use it wherever a server must be down.
QString deadBase() { return QStringLiteral("http://127.0.0.1:%1/").arg(deadPort()); }

// Each test gets the real service and a fixture whose server 1 is that service and whose server 2
// is down. Tests that need another order set it again. `tables` is the temporary folder that holds
// each test's message table.
class HtmlExportRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A port of 0 means the service did not start, so the test stops here and prints the
        // service's start error.
        ASSERT_NE(service.port(), 0) << service.startError().toStdString();
        fx.setServers(service.base(), deadBase());
        // Empties the recorded message boxes, so that shownBoxes() later counts only what this
        // test showed.
        platform::test::clearBoxes();
    }
    // Builds a request for the file `fileName` inside the export folder, for the friend kFriend,
    // with the display name 小明, the fixture's stamp and its media folders. Tests change single
    // fields of the result as they need.
    exporting::HtmlExportRequest request(const QString& fileName) const
    {
        exporting::HtmlExportRequest r;
        r.chosenFile = fx.exportFolder() + fileName;
        r.friendQQ = QString::fromLatin1(kFriend);
        r.displayName = QStringLiteral("小明");
        r.stamp = QString::fromLatin1(kStamp);
        r.mediaFolders = fx.folders();
        return r;
    }
    // Lists only the files in the export folder, sorted by name, so a comparison proves no extra
    // page or leftover file exists.
    QStringList written() const { return QDir(fx.exportFolder()).entryList(QDir::Files, QDir::Name); }

    ServiceProcess service;
    ExportFixture fx;
    QTemporaryDir tables;
};

// Page 1 gets 700 rows and page 2 gets the one left over. The chosen name "chat.2013.html" gives
// pages named from the part before its first dot, as "chat_第N页.html".
TEST_F(HtmlExportRunTest, SevenHundredAndOneRowsMakeTwoLinkedPages)
{
    exporttest::MessageTable table(tables.path(), textRows(701));
    ASSERT_TRUE(table.ok()) << table.error().toStdString();

    const auto result = exporting::exportHtml(table.result(), request(QStringLiteral("chat.2013.html")));

    ASSERT_EQ(result.status, exporting::HtmlExportResult::Written) << result.message.toStdString();
    EXPECT_EQ(written(), (QStringList{QStringLiteral("chat_第1页.html"), QStringLiteral("chat_第2页.html")}));
    const QByteArray one = readAll(fx.exportFolder() + QStringLiteral("chat_第1页.html"));
    const QByteArray two = readAll(fx.exportFolder() + QStringLiteral("chat_第2页.html"));
    // The page starts with the UTF-8 byte order mark before the doctype and ends with every table
    // closed, so it is a complete document.
    EXPECT_TRUE(one.startsWith("\xEF\xBB\xBF<!DOCTYPE html>"));
    EXPECT_TRUE(one.endsWith("</table></div></body></html>"));
    // Each message row carries class t1tr1, so these counts are the rows per page: 700 + 1 = 701.
    EXPECT_EQ(countOf(one, "class=\"t1tr1\""), 700);
    EXPECT_EQ(countOf(two, "class=\"t1tr1\""), 1);
    EXPECT_TRUE(two.contains(">msg 701<"));
    // The header holds the marker twice; only the first (the document title) is replaced.
    EXPECT_TRUE(one.contains("<title>小明 第1页的记录</title>"));
    EXPECT_EQ(countOf(one, "{@title}"), 1);
    // The page bar sits both above and below the rows. The lower one has the extra class "nob" and
    // is followed by the table's end. The current page is a span and every other page is a link.
    EXPECT_TRUE(one.contains(
        "<tr><td class=\"page\"><span class=\"current\">1</span><a href=\"chat_第2页.html\">2</a></td></tr>"));
    EXPECT_TRUE(one.contains("<tr><td class=\"page nob\"><span class=\"current\">1</span><a "
                             "href=\"chat_第2页.html\">2</a></td></tr></table>"));
    EXPECT_TRUE(two.contains(
        "<tr><td class=\"page\"><a href=\"chat_第1页.html\">1</a><span class=\"current\">2</span></td></tr>"));
}

// Three rows fit on one page, so the file keeps the chosen name whole, with no page suffix, and no
// bar (class "page") is written.
TEST_F(HtmlExportRunTest, OnePageUnderTheChosenNameWithoutBars)
{
    exporttest::MessageTable table(tables.path(), textRows(3));
    auto r = request(QStringLiteral("chat.2013.html"));
    // The display name equals the number, so title and name cell show 20002. The single page has
    // no page part in its title, unlike "第1页的记录" on a split export.
    r.displayName = QString::fromLatin1(kFriend);  // a friend without a name
    const auto result = exporting::exportHtml(table.result(), r);

    ASSERT_EQ(result.status, exporting::HtmlExportResult::Written) << result.message.toStdString();
    EXPECT_EQ(written(), QStringList{QStringLiteral("chat.2013.html")});
    const QByteArray page = readAll(fx.exportFolder() + QStringLiteral("chat.2013.html"));
    EXPECT_TRUE(page.contains("<title>20002 的记录</title>"));
    EXPECT_TRUE(page.contains("<td class=\"t2td1\">20002&nbsp;"));
    EXPECT_FALSE(page.contains("class=\"page"));
}

TEST_F(HtmlExportRunTest, SecondServerAnswersWhenTheFirstIsDown)
{
    // Server 1 is now the down one and the service is server 2, so the export must fall back.
    fx.setServers(deadBase(), service.base());
    exporttest::MessageTable table(tables.path(), textRows(2));
    QStringList texts;
    exporting::HtmlExportProgress progress;
    // Records every busy notice in order: trying server 1, its failure and the switch to server 2,
    // then the export itself.
    progress.busyText = [&texts](const QString& t) { texts << t; };

    const auto result = exporting::exportHtml(table.result(), request(QStringLiteral("c.html")), progress);

    ASSERT_EQ(result.status, exporting::HtmlExportResult::Written) << result.message.toStdString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("正在与服务器 1 对接，请稍候..."),
                                  QStringLiteral("服务器 1 对接失败，正在尝试与服务器 2 对接..."),
                                  QStringLiteral("正在导出记录，请稍候...")}));
    // The header request reached the service as server 2, so the header came from the fallback and
    // not from a built-in copy.
    EXPECT_TRUE(service.requests().join('\n').contains(QStringLiteral("/ExportHtml/header_qq.php")));
}

// No server, or one whose answer is no header: the page is still written, with the program's
// own header; the emoticons it shows and the help page of its voice note are copied beside
// it, so it names no network address and every address it names is a file.
TEST_F(HtmlExportRunTest, WithoutAServerThePageHasItsOwnHeaderAndNeedsNoNetwork)
{
    // Puts a voice file under Audio in the media folders; the voice row below names it by "clip1".
    fx.putMedia(QStringLiteral("Audio/clip1.amr"), fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, 200));
    // 微笑 appears once in row 1 and twice in row 3, which gives the three Face/1.gif images checked
    // below. The one other face gives the single Face/90.gif. The voice row's last field is 3, as
    // is the anchor of its help link.
    exporttest::MessageTable table(
        tables.path(), {{QStringLiteral("文本"), QStringLiteral("对方"), QStringLiteral("早 /微笑 /ok"),
                         QStringLiteral("2013-06-08 10:00"), 1, QString(), 0},
                        {QStringLiteral("语音"), QStringLiteral("我"), QStringLiteral("[语音]"),
                         QStringLiteral("2013-06-08 10:01"), 2, QStringLiteral("clip1+1"), 3},
                        {QStringLiteral("文本"), QStringLiteral("我"), QStringLiteral("/微笑/微笑"),
                         QStringLiteral("2013-06-08 10:02"), 3, QString(), 0}});
    ASSERT_TRUE(table.ok()) << table.error().toStdString();
    // This server answers the header request with a fragment that has no title marker. The loop
    // expects the built-in header in that case too, just as when no server answers.
    LoopbackServer noTitle;
    noTitle.server.Get("/ExportHtml/header_qq.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><table>", "text/html");
    });
    noTitle.start();
    // Two rounds run with server 2 down in both: first server 1 is down too, then server 1 gives
    // the fragment. The folder is emptied each round, so the face listing and offlineFaults see
    // only that round's files.
    for (const QString& first : {deadBase(), noTitle.base()}) {
        fx.setServers(first, deadBase());
        QDir(fx.exportFolder()).removeRecursively();
        QDir().mkpath(fx.exportFolder());
        const auto result = exporting::exportHtml(table.result(), request(QStringLiteral("c.html")));
        ASSERT_EQ(result.status, exporting::HtmlExportResult::Written) << result.message.toStdString();
        const QByteArray page = readAll(fx.exportFolder() + QStringLiteral("c.html"));
        EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF<!DOCTYPE html>"));
        EXPECT_TRUE(page.contains("<title>小明 的记录</title>"));
        // With its own header the page marks the body with the style, here cv-s1 for a request
        // that sets no style; a later test sees cv-s5 after style 5 is picked.
        EXPECT_TRUE(page.contains("<body class=\"cv-s1\">"));
        EXPECT_EQ(countOf(page, "<img src=\"Face/1.gif\""), 3);
        EXPECT_EQ(countOf(page, "<img src=\"Face/90.gif\""), 1);
        EXPECT_TRUE(page.contains("<a href=\"Audio/qq-FaQ.html#3\" target=\"_blank\">"));
        // An empty fault list is required. The round's first server is printed on failure, so the
        // failing round can be told apart.
        EXPECT_EQ(offlineFaults(fx.exportFolder()), QStringList()) << first.toStdString();
        // Only the faces the page shows are copied, and they are the service's images.
        EXPECT_EQ(QDir(fx.exportFolder() + QStringLiteral("Face")).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("1.gif"), QStringLiteral("90.gif")}));
        // "GIF8" is the start of every GIF file, so the copied face is a real image and not an
        // empty file.
        EXPECT_TRUE(readAll(fx.exportFolder() + QStringLiteral("Face/90.gif")).startsWith("GIF8"));
    }
}

// A server that answers with a header supplies it; the faces still come from beside the page.
TEST_F(HtmlExportRunTest, AServerThatAnswersSuppliesTheHeader)
{
    // This server's header keeps the title marker and writes the requested style into the body
    // attribute. That shows which style the export asked for.
    LoopbackServer newer;
    newer.server.Get("/ExportHtml/header_qq.php", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><head><title>{@title}</title></head><body data-newer=\""
                            + req.get_param_value("style") + "\"><div><table>",
                        "text/html");
    });
    newer.start();
    fx.setServers(deadBase(), newer.base());
    exporttest::MessageTable table(tables.path(), {{QStringLiteral("文本"), QStringLiteral("对方"),
                                                    QStringLiteral("/微笑"), QStringLiteral("2013-06-08 10:00"), 1,
                                                    QString(), 0}});
    auto r = request(QStringLiteral("c.html"));
    // Style 6 reaches the server as the "style" parameter and comes back as data-newer="6".
    r.style = 6;
    const auto result = exporting::exportHtml(table.result(), r);

    ASSERT_EQ(result.status, exporting::HtmlExportResult::Written) << result.message.toStdString();
    const QByteArray page = readAll(fx.exportFolder() + QStringLiteral("c.html"));
    // The server's header is followed directly by the first row's "<tr", so nothing of the
    // built-in header is mixed in before the rows.
    EXPECT_TRUE(page.startsWith("\xEF\xBB\xBF<!DOCTYPE html><html><head><title>小明 的记录</title></head>"
                                "<body data-newer=\"6\"><div><table><tr"))
        << page.left(200).toStdString();
    // No cv-s class at all: the built-in header is left out entirely when a server supplies one.
    EXPECT_FALSE(page.contains("cv-s"));
    EXPECT_TRUE(page.contains("<img src=\"Face/1.gif\""));
    EXPECT_EQ(offlineFaults(fx.exportFolder()), QStringList());
}

TEST_F(HtmlExportRunTest, PageThatCannotBeWrittenIsReportedAndEarlierPagesStay)
{
    exporttest::MessageTable table(tables.path(), textRows(701));
    // A folder under page 2's name makes writing that page fail after page 1 has been written.
    QDir().mkpath(fx.exportFolder() + QStringLiteral("chat_第2页.html"));  // a folder in the way

    const auto result = exporting::exportHtml(table.result(), request(QStringLiteral("chat.html")));

    // The result is WriteFailed, the message names the page that failed, and files lists only page
    // 1, which stays on disk.
    EXPECT_EQ(result.status, exporting::HtmlExportResult::WriteFailed);
    EXPECT_TRUE(result.message.contains(QStringLiteral("chat_第2页.html")));
    EXPECT_EQ(result.files, QStringList{fx.exportFolder() + QStringLiteral("chat_第1页.html")});
}

// A full disk: the page is reported as not written and an earlier file of its name stays
// (a page used to be committed empty and the export reported as done).
TEST_F(HtmlExportRunTest, APageOntoAFullDiskIsReportedAndTheEarlierFileKept)
{
    exporttest::MessageTable table(tables.path(), textRows(3));
    const QString page = fx.exportFolder() + QStringLiteral("c.html");
    // An earlier file of the same name, which must survive the failed write byte for byte.
    ASSERT_TRUE(testsupport::writeFile(page, "earlier page"));
    exporting::HtmlExportResult result;
    {
        // The size limit lives only inside the braces, so only the export runs under it, and the
        // checks after the block read files without it.
        testsupport::FileSizeLimit full(100);
        result = exporting::exportHtml(table.result(), request(QStringLiteral("c.html")));
    }
    EXPECT_EQ(result.status, exporting::HtmlExportResult::WriteFailed);
    EXPECT_TRUE(result.message.contains(page)) << result.message.toStdString();
    EXPECT_EQ(readAll(page), QByteArray("earlier page"));
    // Only c.html is in the folder, so the failed write left no other file beside it.
    EXPECT_EQ(written(), QStringList{QStringLiteral("c.html")});
}

// The busy notice as the window drives it, recorded.
struct RecordedBusy : exporting::ExportBusy {
    // Disables the calling window while the notice is up and logs its first text. The destructor
    // enables the window again and logs "hidden", and setText logs each change. The log therefore
    // shows the whole sequence and the test can check the window is usable afterwards.
    RecordedBusy(QWidget* caller, const QString& text, QStringList* log) : m_caller(caller), m_log(log)
    {
        m_caller->setEnabled(false);
        *m_log << text;
    }
    ~RecordedBusy() override
    {
        m_caller->setEnabled(true);
        *m_log << QStringLiteral("hidden");
    }
    void setText(const QString& text) override { *m_log << text; }
    QWidget* m_caller;
    QStringList* m_log;
};

TEST_F(HtmlExportRunTest, WindowExportsWithTheChosenStyleAndShowsFailures)
{
    exporttest::MessageTable table(tables.path(), textRows(1001));
    QStringList log;
    // The window changes this variable itself, as the check after Image8Click shows, so the style
    // picked there carries over to a later window.
    int pageStyle = 1;  // the main window's, kept across export windows
    // The last argument makes each busy notice a RecordedBusy that writes to `log`, in place of a
    // real notice.
    exporting::TForm11 form(nullptr, table.result(), exporting::friendSubject(fx.session(), QStringLiteral("小明")),
                            pageStyle,
                            [&log](QWidget* caller, const QString& text) -> std::unique_ptr<exporting::ExportBusy> {
                                return std::make_unique<RecordedBusy>(caller, text, &log);
                            });
    EXPECT_EQ(form.size(), QSize(600, 352));
    // The page size starts at 700.
    EXPECT_EQ(form.PageComboBox1->currentText(), QStringLiteral("700"));
    form.Image8Click();  // second row, first column: style 5
    EXPECT_EQ(pageStyle, 5);
    // Shape5's position marks the picked style, so the next check can compare a new window against
    // it.
    EXPECT_EQ(form.Shape5->geometry(), QRect(29, 158, 129, 79));
    // A later export window starts on the style picked here.
    EXPECT_EQ(exporting::TForm11(nullptr, table.result(), {}, pageStyle, {}).Shape5->geometry(),
              QRect(29, 158, 129, 79));
    // With 1000 per page, 1001 rows make two pages: 1000 on the first and 1 on the second.
    form.PageComboBox1->setCurrentText(QStringLiteral("1000"));

    // Queues w.html as the file the save dialog returns, so the click below exports there without
    // a real dialog.
    platform::test::pushSaveFile(fx.exportFolder() + QStringLiteral("w.html"));
    form.cxButton3Click();

    // The window's own notice comes first, then the export's notices, then "hidden" when it
    // closes. No fallback text appears because server 1 answered.
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("正在导出记录，请稍候..."), QStringLiteral("正在与服务器 1 对接，请稍候..."),
                           QStringLiteral("正在导出记录，请稍候..."), QStringLiteral("hidden")}));
    EXPECT_TRUE(form.isEnabled());
    // The bar ends at 2, matching the two pages written.
    EXPECT_EQ(form.cxProgressBar2->value(), 2);
    EXPECT_EQ(written(), (QStringList{QStringLiteral("w_第1页.html"), QStringLiteral("w_第2页.html")}));
    EXPECT_TRUE(readAll(fx.exportFolder() + QStringLiteral("w_第1页.html")).contains("<body class=\"cv-s5\""));

    // With no server the window exports all the same, with its own header and no message.
    fx.setServers(deadBase(), deadBase());
    log.clear();
    platform::test::pushSaveFile(fx.exportFolder() + QStringLiteral("x.html"));
    // With pages turned off the export writes the single file x.html under the chosen name.
    form.PageCheckBox1->setChecked(false);
    form.cxButton3Click();
    // No message box is shown: the failed servers only change the busy text, and the export goes
    // on with the built-in header.
    EXPECT_TRUE(platform::test::shownBoxes().empty());
    EXPECT_EQ(log, (QStringList{QStringLiteral("正在导出记录，请稍候..."),
                                QStringLiteral("正在与服务器 1 对接，请稍候..."),
                                QStringLiteral("服务器 1 对接失败，正在尝试与服务器 2 对接..."),
                                QStringLiteral("正在导出记录，请稍候..."), QStringLiteral("hidden")}));
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(readAll(fx.exportFolder() + QStringLiteral("x.html")).contains("<body class=\"cv-s5\""));
}

TEST(HtmlExportOpenTest, EmptyConversationIsRefusedAndNamesFollowTheHeaderLabels)
{
    QTemporaryDir dir;
    exporttest::MessageTable empty(dir.path(), std::vector<exporttest::MessageRow>{});
    platform::test::clearBoxes();
    int pageStyle = 1;
    // An empty conversation gets exactly one warning box, "没有东西可以导出！" with the caption "警告".
    exporting::openHtmlExport(nullptr, empty.result(),
                              exporting::ExportSubject{false, QString(), QStringLiteral("小明"), QString(), {}},
                              pageStyle);
    ASSERT_EQ(platform::test::shownBoxes().size(), 1u);
    EXPECT_EQ(platform::test::shownBoxes()[0].text, QStringLiteral("没有东西可以导出！"));
    EXPECT_EQ(platform::test::shownBoxes()[0].caption, QStringLiteral("警告"));

    // A name that is not blank is kept. A blank one, as "  ", falls back to the number from the
    // label with its "qq:" prefix removed, and the lower-case prefix is removed as well.
    EXPECT_EQ(exporting::htmlExportDisplayName(QStringLiteral("小明"), QStringLiteral("QQ:20002")),
              QStringLiteral("小明"));
    EXPECT_EQ(exporting::htmlExportDisplayName(QStringLiteral("  "), QStringLiteral("qq:20002")),
              QStringLiteral("20002"));
}

}  // namespace
