// The emoticon table and ReplaceFaces: names in their fixed order, the image element, and
// the replacement in message texts that were HTML-escaped first.
#include "export/FaceTable.h"
#include "export/HtmlText.h"

#include <gtest/gtest.h>

#include <set>

using exporting::faceImageElement;
using exporting::faceName;
using exporting::ReplaceFaces;

namespace {

const QString kBase = QStringLiteral("http://127.0.0.1:18080/ExportHtml/face/");

QString element(int n, const char* name)
{
    return QStringLiteral("<img src=\"%1%2.gif\" alt=\"%3\" title=\"%3\" class=\"face\"/>")
        .arg(kBase)
        .arg(n)
        .arg(QString::fromUtf8(name));
}

TEST(FaceTable, NamesStandInTheirFixedOrder)
{
    const std::pair<int, const char*> known[] = {
        {1, "/微笑"}, {2, "/撇嘴"}, {22, "/愉快"}, {44, "/糗大了"},  {56, "/菜刀"},
        {80, "/强"},  {89, "/NO"},  {90, "/OK"},   {104, "/左太极"}, {105, "/右太极"},
    };
    for (const auto& [n, name] : known)
        EXPECT_EQ(faceName(n), QString::fromUtf8(name)) << n;
    EXPECT_TRUE(faceName(0).isEmpty());
    EXPECT_TRUE(faceName(106).isEmpty());

    // Every name is "/" + a word without "/", and none is contained in another: the
    // replacement relies on both.
    std::set<QString> seen;
    for (int i = 1; i <= exporting::kFaceCount; ++i) {
        const QString a = faceName(i);
        EXPECT_TRUE(a.startsWith(QLatin1Char('/')) && a.count(QLatin1Char('/')) == 1) << i;
        EXPECT_TRUE(seen.insert(a.toCaseFolded()).second) << "duplicate " << i;
        for (int j = 1; j <= exporting::kFaceCount; ++j) {
            if (i == j)
                continue;
            EXPECT_FALSE(a.contains(faceName(j), Qt::CaseInsensitive)) << i << " holds " << j;
        }
    }
}

TEST(FaceTable, ImageElementIsWrittenExactly)
{
    EXPECT_EQ(faceImageElement(1, kBase),
              QStringLiteral("<img src=\"http://127.0.0.1:18080/ExportHtml/face/1.gif\" alt=\"/微笑\" "
                             "title=\"/微笑\" class=\"face\"/>"));
    EXPECT_EQ(faceImageElement(105, kBase), element(105, "/右太极"));
}

struct ReplaceCase {
    const char* label;
    const char* text;
    QString expected;
};

TEST(FaceTable, ReplaceFacesInMessageTexts)
{
    const ReplaceCase cases[] = {
        {"smile", "/微笑", element(1, "/微笑")},
        {"NO", "/NO", element(89, "/NO")},
        {"OK", "/OK", element(90, "/OK")},
        {"last name", "/右太极", element(105, "/右太极")},
        {"lower case keeps the table's spelling", "/ok", element(90, "/OK")},
        {"mixed case", "好的/Ok了", QStringLiteral("好的") + element(90, "/OK") + QStringLiteral("了")},
        {"text before a final face", "你好/微笑", QStringLiteral("你好") + element(1, "/微笑")},
        {"several, repeated, out of table order", "/右太极a/微笑b/NO/微笑",
         element(105, "/右太极") + QStringLiteral("a") + element(1, "/微笑") + QStringLiteral("b") + element(89, "/NO")
             + element(1, "/微笑")},
        {"adjacent names", "/色/色", element(3, "/色") + element(3, "/色")},
        {"a slash but no name", "a/b", QStringLiteral("a/b")},
        {"no slash", "没有表情", QStringLiteral("没有表情")},
        {"a lone slash at the end", "结尾/", QStringLiteral("结尾/")},
        {"name cut short", "/右太", QStringLiteral("/右太")},
        {"address in a text", "http://x.cn/ok.htm",
         QStringLiteral("http://x.cn") + element(90, "/OK") + QStringLiteral(".htm")},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(ReplaceFaces(QString::fromUtf8(c.text), kBase), c.expected) << c.label;
}

TEST(FaceTable, EscapedTextStaysEscaped)
{
    // The export escapes a message first, then puts the faces in: the markup of the
    // message stays text, the faces become images.
    const QString message = QStringLiteral("<script>alert('x')</script>/微笑 & \"/NO\"");
    const QString escaped = exporting::htmlEscape(message);
    const QString page = ReplaceFaces(escaped, kBase);
    EXPECT_EQ(page, QStringLiteral("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;") + element(1, "/微笑")
                        + QStringLiteral(" &amp; &quot;") + element(89, "/NO") + QStringLiteral("&quot;"));
    EXPECT_FALSE(page.contains(QLatin1String("<script")));
}

TEST(FaceTable, ElementsAlreadyPutInAreNeverRewritten)
{
    // A base address with "/no…" or "/ok…" in it must not be replaced inside an element
    // that is already in the text.
    const QString base = QStringLiteral("http://host/okfaces/nobase/");
    const QString out = ReplaceFaces(QStringLiteral("/微笑/OK"), base);
    EXPECT_EQ(out, faceImageElement(1, base) + faceImageElement(90, base));
    EXPECT_EQ(out.count(QLatin1String("<img")), 2);
}

}  // namespace
