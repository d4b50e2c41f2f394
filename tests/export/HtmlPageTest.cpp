// The single web page of the grid export, read back as XML: every cell text comes back
// exactly, and nothing from a message turns into markup.
#include "ExportTestData.h"
#include "export/GridExport.h"
#include "export/HtmlGridWriter.h"
#include "export/HtmlText.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Each of & < > " ' becomes an entity. An existing entity is escaped again ("&amp;" becomes
// "&amp;amp;"), so text must be escaped exactly once. Empty text, other text and "/微笑" come back
// unchanged.
TEST(HtmlEscape, EscapesTheFiveMarkupCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain 文字", "plain 文字"},
        {"<script>", "&lt;script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
        {"&amp;", "&amp;amp;"},
        {"/微笑", "/微笑"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(exporting::htmlEscape(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Holds what readPage collects: the header cell texts, each body row's cell texts, every element
// and attribute name, and the parser's error.
struct Page {
    QStringList headers;
    std::vector<QStringList> rows;
    QStringList elements;    // every element name seen
    QStringList attributes;  // every attribute name seen
    QString error;
};

// Reads the page as XML, so anything that is not well-formed shows up as an error. `cell` points
// at the header or data cell being filled. It is set when a th or td opens and cleared at any end
// tag, so text between cells is dropped.
Page readPage(const QByteArray& bytes)
{
    Page page;
    QXmlStreamReader xml(bytes);
    QString* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            page.elements << name;
            for (const auto& a : xml.attributes())
                page.attributes << a.name().toString();
            if (name == QLatin1String("th")) {
                page.headers << QString();
                cell = &page.headers.last();
            } else if (name == QLatin1String("tr") && !page.headers.isEmpty()) {
                page.rows.emplace_back();
            } else if (name == QLatin1String("td")) {
                page.rows.back() << QString();
                cell = &page.rows.back().last();
            }
        } else if (xml.isEndElement()) {
            cell = nullptr;
        } else if (xml.isCharacters() && cell) {
            *cell += xml.text();
        }
    }
    // The error stays empty when the whole page parsed; every test requires that.
    if (xml.hasError())
        page.error = xml.errorString();
    return page;
}

// The rows carry a script, quotes with & and a bold tag, a line break, a null type and sender with
// a number as content, and an img with onerror. Each must be escaped in the file and come back
// from the XML reader exactly as written.
TEST(HtmlPage, EveryCellComesBackAsTextUnderTheCaptions)
{
    QTemporaryDir dir;
    const std::vector<MessageRow> rows{
        {QStringLiteral("文字"), QStringLiteral("我"), QStringLiteral("<script>document.title='x'</script>"),
         QStringLiteral("2013-06-08 10:00"), 1, QStringLiteral("c1"), 0},
        {QStringLiteral("文字"), QStringLiteral("对方"), QStringLiteral("\"双引号\" & 'single' <b>bold</b>"),
         QStringLiteral("2013-06-08 10:01"), 2, QString(), 0},
        {QStringLiteral("图片"), QStringLiteral("对方"), QStringLiteral("第一行\n第二行 /微笑"),
         QStringLiteral("2013-06-08 10:02"), 3, QString(), 1},
        {QVariant(), QVariant(), qint64(12345), QStringLiteral("2013-06-08 10:03"), 4, QString(), 5},
        {QStringLiteral("文字"), QStringLiteral("我"), QStringLiteral("<img src=x onerror=alert(1)>"),
         QStringLiteral("2013-06-08 10:04"), 5, QString(), 0},
    };
    MessageTable table(dir.path(), rows);
    ASSERT_TRUE(table.ok()) << table.error().toStdString();

    const QString file = dir.filePath(QStringLiteral("chat.htm"));
    QString error;
    ASSERT_TRUE(exporting::exportGrid(table.result(), file, exporting::GridFileKind::Htm, &error))
        << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\"/>"));
    // The raw bytes show the script escaped, the single quotes as &#39;.
    EXPECT_TRUE(bytes.contains("&lt;script&gt;document.title=&#39;x&#39;&lt;/script&gt;"));

    const Page page = readPage(bytes);
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    // The second caption is empty; the other three are 类型, 内容 and 发送时间.
    EXPECT_EQ(page.headers,
              (QStringList{QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间")}));
    ASSERT_EQ(page.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const MessageRow& m = rows[r];
        // The null QVariants read back as empty text and qint64 12345 as "12345", matching the
        // cells.
        EXPECT_EQ(page.rows[r],
                  (QStringList{m.type0.toString(), m.flag0.toString(), m.mes0.toString(), m.time0.toString()}))
            << "row " << r;
    }
    // Only the page's own elements, and no attribute that could load or run anything.
    for (const QString& e : page.elements) {
        // The allowed elements are only the page's own structure, with no script, img, link or any
        // other tag.
        EXPECT_TRUE(QStringList({"html", "head", "meta", "title", "style", "body", "table", "colgroup", "col", "thead",
                                 "tbody", "tr", "th", "td"})
                        .contains(e))
            << e.toStdString();
    }
    for (const QString& a : page.attributes)
        EXPECT_TRUE(a == QLatin1String("charset") || a == QLatin1String("style")) << a.toStdString();
    // No "http" anywhere, so the page refers to nothing outside itself.
    EXPECT_FALSE(bytes.contains("http")) << "the page loads nothing from elsewhere";
}

// Writes into a memory buffer with the title "<空>", which must come out escaped, and no rows: only
// the four captions.
TEST(HtmlPage, EmptyResultGivesTheHeaderRowOnly)
{
    QTemporaryDir dir;
    MessageTable table(dir.path(), std::vector<MessageRow>{});
    ASSERT_TRUE(table.ok());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Pairs the friend message columns with the empty result; the writer reads its rows from this.
    exporting::GridExportRows rows(friendMessageExportColumns(), table.result());
    ASSERT_TRUE(exporting::HtmlGridWriter().write(rows, QStringLiteral("<空>"), &buffer));
    const Page page = readPage(buffer.data());
    EXPECT_TRUE(page.error.isEmpty());
    EXPECT_EQ(page.headers.size(), 4);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_TRUE(buffer.data().contains("<title>&lt;空&gt;</title>"));
}

}  // namespace
