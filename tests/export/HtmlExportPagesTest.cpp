// The pieces of an exported page: page count and rows, titles, file names, page bars, the
// header title, and message rows with every record text escaped before the emoticons.
#include "HtmlExportFixture.h"

#include "export/HtmlExportPage.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace exporting;

namespace {

// Each case traces htmlPageCount and the rows of its last page. 701 rows at 700 per page need 2
// pages, the second holding only row 701. Unpaged, the same rows make one page of rows 1 to 701.
// 3000 rows at 1000 make exactly 3 pages, not an empty fourth.
TEST(HtmlPagePlanTest, PageCountAndRowsOfEachPage)
{
    const struct {
        int rows, pageSize;
        bool paged;
        int pages;
        PageRows lastPage;
    } cases[] = {
        {700, 700, true, 1, {1, 700}},       {701, 700, true, 2, {701, 701}},     {701, 700, false, 1, {1, 701}},
        {2500, 1000, true, 3, {2001, 2500}}, {3000, 1000, true, 3, {2001, 3000}}, {1, 700, true, 1, {1, 1}},
    };
    for (const auto& c : cases) {
        const int pages = htmlPageCount(c.rows, c.pageSize, c.paged);
        EXPECT_EQ(pages, c.pages) << c.rows << "/" << c.pageSize;
        // Row numbers are 1-based and inclusive. With one unpaged page, the last row is the row
        // count even when it exceeds pageSize.
        const PageRows last = htmlPageRows(pages, pages, c.rows, c.pageSize);
        EXPECT_EQ(last.first, c.lastPage.first) << c.rows;
        EXPECT_EQ(last.last, c.lastPage.last) << c.rows;
    }
    // The first of two pages stops at the page size.
    const PageRows first = htmlPageRows(1, 2, 701, 700);
    EXPECT_EQ(first.first, 1);
    EXPECT_EQ(first.last, 700);
}

// One page gets the plain title and later pages add their number. The base is the file name up to
// its first dot, ignoring dots in folder names. Page file names append _第N页.html to it.
TEST(HtmlPagePlanTest, TitlesAndFileNames)
{
    EXPECT_EQ(htmlPageTitle(QStringLiteral("小明"), 1, 1), QStringLiteral("小明 的记录"));
    EXPECT_EQ(htmlPageTitle(QStringLiteral("小明"), 2, 3), QStringLiteral("小明 第2页的记录"));
    EXPECT_EQ(htmlPageBase(QStringLiteral("/tmp/x.y/chat.2013.html")), QStringLiteral("chat"));
    EXPECT_EQ(htmlPageFileName(QStringLiteral("chat"), 1), QStringLiteral("chat_第1页.html"));
}

TEST(HtmlPagePlanTest, BarsLinkOtherPagesAndMarkTheCurrentOne)
{
    // A single page has no bar at all.
    EXPECT_EQ(htmlPageBar(QStringLiteral("chat"), 1, 1, false), QString());
    // The current page is a span and every other page is a link to its file. The last argument
    // adds the nob class.
    EXPECT_EQ(htmlPageBar(QStringLiteral("chat"), 1, 2, false),
              QStringLiteral("<tr><td class=\"page\"><span class=\"current\">1</span>"
                             "<a href=\"chat_第2页.html\">2</a></td></tr>"));
    EXPECT_EQ(htmlPageBar(QStringLiteral("chat"), 2, 2, true),
              QStringLiteral("<tr><td class=\"page nob\"><a href=\"chat_第1页.html\">1</a>"
                             "<span class=\"current\">2</span></td></tr>"));
    // A base name with markup characters stays inside its attribute.
    EXPECT_TRUE(htmlPageBar(QStringLiteral("a\"b"), 2, 2, false).contains(QStringLiteral("a&quot;b_第1页.html")));
}

// The marker is matched in any case but only once, so the second {@title} stays. The title is
// HTML-escaped on insertion.
TEST(HtmlPagePlanTest, OnlyTheFirstTitleMarkerIsReplacedAnyCase)
{
    EXPECT_EQ(htmlHeaderWithTitle(QStringLiteral("<title>{@TITLE}</title><h1>{@title}</h1>"), QStringLiteral("A&B")),
              QStringLiteral("<title>A&amp;B</title><h1>{@title}</h1>"));
}

// Each test gets a fresh ExportFixture, so its export and media folders start empty. faceBase is
// the address prefix of emoticon images.
class HtmlRowTest : public ::testing::Test {
protected:
    htmlexporttest::ExportFixture fx;
    const QString faceBase = QStringLiteral("http://svc/ExportHtml/face/");
};

// The writer takes the run, the friend's name, faceBase, the help address used by voice rows, and
// then two media switches. A "对方" row gets the cr class and the friend's name. "/ok" matches its
// emoticon in any case and keeps the canonical "/OK" as alt and title.
TEST_F(HtmlRowTest, TextRowByteForByte)
{
    const HtmlRowWriter writer(fx.run(), QStringLiteral("小明"), faceBase, QStringLiteral("http://svc/qq-FaQ.html#3"),
                               true, true);
    EXPECT_EQ(writer.row({QStringLiteral("对方"), QStringLiteral("你好/ok"), QStringLiteral("2013-06-08 10:00"),
                          QString(), 0}),
              QStringLiteral("<tr onmouseover=\"$(this).addClass('a1')\" onmouseout=\"$(this).removeClass('a1')\" "
                             "class=\"t1tr1\"><td class=\"t1td1\"><table class=\"t2 cr\"><tr><td class=\"t2td1\">小明"
                             "&nbsp;&nbsp;&nbsp;&nbsp;<span class=\"time\">2013-06-08 10:00</span></td></tr><tr>"
                             "<td class=\"t2td2\">你好<img src=\"http://svc/ExportHtml/face/90.gif\" alt=\"/OK\" "
                             "title=\"/OK\" class=\"face\"/></td></tr></table></td></tr>"));
    // A direction padded with spaces is trimmed, gets the cg class and shows as 我 instead of the
    // friend's name.
    EXPECT_TRUE(writer.row({QStringLiteral(" 我 "), QStringLiteral("x"), QString(), QString(), 0})
                    .contains(QStringLiteral("<table class=\"t2 cg\"><tr><td class=\"t2td1\">我&nbsp;")));
}

// Rows built straight from UTF-8 cells are the bytes of the rows built as text, whatever the
// direction label, the kind and the emoticon spelling (any case, the Kelvin sign folding to
// k as in the text comparison, names side by side or cut off at the end).
TEST_F(HtmlRowTest, RowsFromUtf8CellsAreTheTextRowsBytes)
{
    const QString kelvin = QString(QChar(0x212A));
    const QString texts[] = {QString(),
                             QStringLiteral("plain"),
                             QStringLiteral("你好/ok/OK/Ok/oK/o") + kelvin,
                             QStringLiteral("/微笑/微笑/撇嘴x/左太极/右太/"),
                             QStringLiteral("<a href='x'>&\"/NO</a>/no"),
                             QStringLiteral("/ /微 /🙂/色/"),
                             QStringLiteral("a/b//c///")};
    // The directions include a padded 我, an empty one, and 我们, which starts with 我 without being
    // it.
    const QString flags[] = {QStringLiteral("我"), QStringLiteral(" 我 "), QStringLiteral("对方"), QString(),
                             QStringLiteral("我们")};
    for (const bool media : {false, true}) {
        const HtmlRowWriter writer(fx.run(), QStringLiteral("小<明>"), faceBase,
                                   QStringLiteral("http://svc/qq-FaQ.html#3"), media, media);
        for (const QString& text : texts)
            for (const QString& flag : flags)
                for (const int type : {0, 1, 3, 47}) {
                    // The time holds angle brackets, so both paths must escape it the same way.
                    const QByteArray mes0 = text.toUtf8(), flag0 = flag.toUtf8(),
                                     time0 = QByteArray("2013-06-08 <10:00>");
                    // The cells only view the UTF-8 buffers above, which stay alive through the
                    // appendRow call.
                    const MessageBytes cells{std::string_view(flag0.constData(), std::size_t(flag0.size())),
                                             std::string_view(mes0.constData(), std::size_t(mes0.size())),
                                             std::string_view(time0.constData(), std::size_t(time0.size())), type};
                    // The prefix already in the buffer shows that appendRow appends after existing
                    // bytes instead of replacing them.
                    QByteArray out("before|");
                    const bool built = writer.appendRow(cells, out);
                    SCOPED_TRACE(mes0.toStdString() + " / " + flag0.toStdString() + " / " + std::to_string(type));
                    // With media on, appendRow refuses pictures (type 1) and voice (type 3) and
                    // leaves the buffer exactly as it was.
                    if (media && (type == 1 || type == 3)) {
                        EXPECT_FALSE(built);
                        EXPECT_EQ(out, QByteArray("before|"));
                        continue;
                    }
                    ASSERT_TRUE(built);
                    // row() also gets a content cell that the byte path lacks. Byte equality
                    // requires the kinds compared here to ignore it.
                    const QString row = writer.row({flag, text, QString::fromUtf8(time0), QStringLiteral("c"), type});
                    EXPECT_EQ(out, "before|" + row.toUtf8());
                }
    }
}

// Record texts reach the page as text: no element of theirs survives, emoticons still do.
TEST_F(HtmlRowTest, RecordTextsNeverBecomeMarkup)
{
    // The friend's name, text, time and content all carry markup. The text is escaped first, and
    // the /微笑 after it still becomes an image.
    const HtmlRowWriter writer(fx.run(), QStringLiteral("<script>alert('n')</script>"), faceBase, QString(), true,
                               true);
    const QString row = writer.row({QStringLiteral("对方"), QStringLiteral("<script>alert(1)</script>&/微笑"),
                                    QStringLiteral("<b>t</b>"), QStringLiteral("\"><script>x</script>+1"), 0});
    EXPECT_FALSE(row.contains(QStringLiteral("<script")));
    EXPECT_FALSE(row.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(row.contains(
        QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&amp;<img src=\"http://svc/ExportHtml/face/1.gif\"")));
    // Single quotes in the name become &#39;.
    EXPECT_TRUE(row.contains(QStringLiteral("&lt;script&gt;alert(&#39;n&#39;)&lt;/script&gt;&nbsp;")));

    // A voice row's content lands in the controls attribute, where its quotes are escaped so no
    // new attribute can start.
    const QString voice =
        writer.row({QStringLiteral("对方"), QString(), QString(), QStringLiteral("a\"onerror=\"x+1"), 3});
    EXPECT_TRUE(voice.contains(QStringLiteral("controls=\"audioplayer_a&quot;onerror=&quot;x+1\">")))
        << voice.toStdString();
}

TEST_F(HtmlRowTest, UncheckedPicturesAndVoiceGiveNotesAndCopyNothing)
{
    // A picture file exists, yet with both switches off nothing is copied.
    fx.putMedia(QStringLiteral("Image/p.png"), "png");
    const HtmlRowWriter writer(fx.run(), QStringLiteral("小明"), faceBase, QString(), false, false);
    EXPECT_TRUE(
        writer.row({QStringLiteral("对方"), QString(), QString(), QStringLiteral("p"), 1})
            .contains(QStringLiteral("<td class=\"t2td2\"><span class=\"noex\">您没有选择导出图片！</a></span></td>")));
    EXPECT_TRUE(
        writer.row({QStringLiteral("对方"), QString(), QString(), QStringLiteral("v+1"), 3})
            .contains(QStringLiteral("<td class=\"t2td2\"><span class=\"noex\">您没有选择导出语音！</a></span></td>")));
    // The export folder holds no entries at all, not even empty media folders.
    EXPECT_TRUE(QDir(fx.exportFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(HtmlRowTest, PictureAndVoiceRowsCarryTheirAddresses)
{
    fx.putMedia(QStringLiteral("Image/p.png"), "png");
    const HtmlRowWriter writer(fx.run(), QStringLiteral("小明"), faceBase, QStringLiteral("http://svc/qq-FaQ.html#3"),
                               true, true);
    const QString picture = writer.row({QStringLiteral("对方"), QString(), QString(), QStringLiteral("p"), 1});
    // The picture is copied under Img/ and the friend id, with a name ending in _ and the stamp
    // plus its extension, and it is linked relatively.
    EXPECT_TRUE(picture.contains(QStringLiteral("<a href=\"Img/20002/")));
    EXPECT_TRUE(picture.contains(QStringLiteral("_1360000000.png\" class=\"pic\" /></a></td>")));
    // The whole voice cell is compared, including the fallback text that links the help address
    // given to the writer.
    EXPECT_EQ(writer.row({QStringLiteral("对方"), QString(), QString(), QStringLiteral("v+1"), 3})
                  .section(QStringLiteral("<td class=\"t2td2\">"), 1),
              QStringLiteral("<audio src=\"Faid0.zh\" controls=\"audioplayer_v+1\"><span class=\"nojs\">"
                             "您的浏览器不支持音频播放&nbsp;>>&nbsp;<a href=\"http://svc/qq-FaQ.html#3\" "
                             "target=\"_blank\">解决方法</a></span></audio></td></tr></table></td></tr>"));
}

// A short video or file whose file is there becomes a link to its copy beside the page; two
// different files of one name get two copies; a missing one stays its text.
TEST_F(HtmlRowTest, ShortVideoAndFileRowsLinkTheirCopies)
{
    fx.putMedia(QStringLiteral("ShortVideo/V1.mp4"), "video");
    fx.putMedia(QStringLiteral("FileRecv/a&b.pdf"), "pdf one");
    const HtmlRowWriter writer(fx.run(), QStringLiteral("小明"), faceBase, QString(), false, false);
    // Returns only the message cell, which is the text between the t2td2 cell's opening tag and
    // its first closing tag.
    const auto body = [&](int type, const QString& mes0, const QString& content) {
        return writer.row({QStringLiteral("对方"), mes0, QString(), content, type})
            .section(QStringLiteral("<td class=\"t2td2\">"), 1)
            .section(QStringLiteral("</td>"), 0, 0);
    };
    // Type 181 is found by name in ShortVideo and copied to Files/20002/ beside the page.
    EXPECT_EQ(body(181, QStringLiteral("[短视频] V1.mp4"), QStringLiteral("V1.mp4")),
              QStringLiteral("<a href=\"Files/20002/V1.mp4\" target=\"_blank\">[短视频] V1.mp4</a>"));
    EXPECT_EQ(htmlexporttest::readAll(fx.exportFolder() + QStringLiteral("Files/20002/V1.mp4")), QByteArray("video"));
    // For type 4, the content starts with the file name and its size, 7 bytes for "pdf one". The &
    // is escaped in both the href and the link text.
    EXPECT_EQ(body(4, QStringLiteral("a&b.pdf"), QStringLiteral("a&b.pdf|7|||")),
              QStringLiteral("<a href=\"Files/20002/a&amp;b.pdf\" target=\"_blank\">a&amp;b.pdf</a>"));
    // A name with no file in the media folder gives just its text, with no link.
    EXPECT_EQ(body(4, QStringLiteral("gone.pdf"), QStringLiteral("gone.pdf|7|||")), QStringLiteral("gone.pdf"));

    // The same name again, another file: a second copy under a name of its own.
    fx.putMedia(QStringLiteral("FileRecv/a&b.pdf"), "pdf two, longer");
    // The size field now says 15, the length of "pdf two, longer".
    const QString second = body(4, QStringLiteral("a&b.pdf"), QStringLiteral("a&b.pdf|15|||"));
    // The first quoted value is the href. Turning &amp; back into & gives the path to read.
    const QString address = second.section(QLatin1Char('"'), 1, 1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    EXPECT_NE(address, QStringLiteral("Files/20002/a&b.pdf"));
    EXPECT_EQ(htmlexporttest::readAll(fx.exportFolder() + address), QByteArray("pdf two, longer"));
    // The first copy keeps its own bytes.
    EXPECT_EQ(htmlexporttest::readAll(fx.exportFolder() + QStringLiteral("Files/20002/a&b.pdf")), QByteArray("pdf one"));

    // Rows built straight from the cells leave these kinds to the row above.
    const QByteArray mes0("x");
    QByteArray out;
    // appendRow declines types 4 and 181 and writes nothing, so those rows need row().
    for (const int type : {4, 181})
        EXPECT_FALSE(writer.appendRow({std::string_view("对方"), std::string_view(mes0.constData(), 1), {}, type}, out));
    EXPECT_TRUE(out.isEmpty());
}

}  // namespace
