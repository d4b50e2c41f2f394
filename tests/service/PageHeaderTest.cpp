// The page header of each style, as the HTML export uses it: the title marker twice, every
// class the rows use, nothing fetched from elsewhere, and a well-formed page once the rows and
// the footer are added.
#include "HtmlTagCheck.h"
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <set>

using namespace servicetest;

namespace {

// Closes, innermost first, the four elements that the header is expected to leave open (html,
// body, div, table).
const char* const kFooter = "</table></div></body></html>";

// The style is appended as raw text, so values such as "01" or "1.0" reach the service unchanged.
std::string headerPath(const std::string& style) { return "/ExportHtml/header_qq.php?vcode=20130608&style=" + style; }

// Builds one message row. The inner table is "cg" for one's own messages and "cr" otherwise. Every
// element the row opens is also closed, so a row leaves the open stack as it found it.
std::string row(bool mine, const std::string& body)
{
    return std::string(
               "<tr onmouseover=\"$(this).addClass('a1')\" onmouseout=\"$(this).removeClass('a1')\" class=\"t1tr1\">")
           + "<td class=\"t1td1\">" + (mine ? "<table class=\"t2 cg\">" : "<table class=\"t2 cr\">")
           + "<tr><td class=\"t2td1\">" + (mine ? "我" : "小明")
           + "&nbsp;&nbsp;&nbsp;&nbsp;<span class=\"time\">2013-06-08 09:12:03</span></td></tr>"
           + "<tr><td class=\"t2td2\">" + body + "</td></tr></table></td></tr>";
}

// Rows of every kind the export writes, with a page bar above and below.
std::string sampleBody()
{
    const std::string bar =
        "<tr><td class=\"page\"><a href=\"chat_第1页.html\">1</a><span class=\"current\">2</span></td></tr>";
    std::string bottom = bar;
    // Twelve is the length of class="page", so only the lower bar becomes "page nob".
    bottom.replace(bottom.find("class=\"page\""), 12, "class=\"page nob\"");
    // Covers three kinds of row: a face image with an absolute URL, an image link for the gallery,
    // and an audio element whose fallback text links to help section 3.
    return bar
           + row(false, "早上好<img src=\"http://127.0.0.1:18263/ExportHtml/face/1.gif\" alt=\"/微笑\" title=\"/微笑\" "
                        "class=\"face\"/>")
           + row(true, "<a href=\"Img/10001/0cc175b9c0f1b6a831c399e269772661_1370650000.png\" rel=\"gallery\" "
                       "class=\"pirobox_gall\">"
                       "<img src=\"Img/10001/0cc175b9c0f1b6a831c399e269772661_1370650000.png\" class=\"pic\" /></a>")
           + row(false, "<audio src=\"Audio/10001/Voice_1_1370650000.wav\" controls=\"audioplayer_Voice_1+1\">"
                        "<span class=\"nojs\">您的浏览器不支持音频播放&nbsp;>>&nbsp;<a "
                        "href=\"http://127.0.0.1:18263/qq-FaQ.html#3\" "
                        "target=\"_blank\">解决方法</a></span></audio>")
           + bottom;
}

// Returns the text between the first `open` and the next `close` after it, or empty if either is
// absent. For example, "<title>x</title>" with "<title>" and "</title>" gives "x".
std::string between(const std::string& text, const std::string& open, const std::string& close)
{
    const auto start = text.find(open);
    if (start == std::string::npos)
        return {};
    const auto end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

// A single service is started once in SetUpTestSuite and shared by every style case of this suite.
class PageHeaderTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { service_ = new RunningService(); }
    static void TearDownTestSuite() { delete service_; }
    static RunningService* service_;
};
RunningService* PageHeaderTest::service_ = nullptr;

}  // namespace

TEST_P(PageHeaderTest, OpensTheDocumentWithTheTitleMarkerInTitleAndHeading)
{
    // GetParam is the style number from the Range below, 1 to 8.
    const auto reply = service_->get(headerPath(std::to_string(GetParam())));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& header = reply->body;

    // UTF-8 without its own byte order mark: the export writes one before the header.
    EXPECT_EQ(header.rfind("<!DOCTYPE html>", 0), 0u);
    // fromUtf8 replaces invalid sequences, so encoding again gives different bytes whenever the
    // header is not valid UTF-8.
    const QString decoded = QString::fromUtf8(header.data(), static_cast<int>(header.size()));
    EXPECT_EQ(decoded.toUtf8().toStdString(), header) << "not valid UTF-8";

    // The export replaces only the first marker (any case), so it must be the document title.
    EXPECT_EQ(countIgnoringCase(header, "{@title}"), 2);
    EXPECT_EQ(between(header, "<title>", "</title>"), "{@title}");
    // Searching from "<h1" instead of "<h1>" allows the heading tag to carry attributes.
    EXPECT_NE(between(header, "<h1", "</h1>").find("{@title}"), std::string::npos);
    // With the title first, replacing only the first marker fills in the document title.
    EXPECT_LT(header.find("<title>"), header.find("<h1"));

    // Left open for the rows: html, body, div, table, which the footer closes.
    const TagCheck open = checkTags(header);
    EXPECT_EQ(open.error, "");
    // The header alone should leave exactly these four open, in this outer-to-inner order, for the
    // rows and kFooter to finish.
    EXPECT_EQ(open.open, (std::vector<std::string>{"html", "body", "div", "table"}));
}

TEST_P(PageHeaderTest, RowsAndFooterMakeAWellFormedPage)
{
    const auto reply = service_->get(headerPath(std::to_string(GetParam())));
    ASSERT_TRUE(reply);
    std::string page = reply->body;
    const auto title = page.find("{@title}");
    // Eight is the length of "{@title}". Only the first marker is replaced, as the export does,
    // and the heading's marker stays as plain text.
    page.replace(title, 8, "小明 的记录");
    page += sampleBody() + kFooter;

    const TagCheck check = checkTags(page);
    EXPECT_EQ(check.error, "");
    // Reports the stack size so a failure shows how many elements the page left open.
    EXPECT_TRUE(check.open.empty()) << "left open: " << check.open.size();
}

TEST_P(PageHeaderTest, DefinesEveryRowClassAndTheScriptHooks)
{
    const auto reply = service_->get(headerPath(std::to_string(GetParam())));
    ASSERT_TRUE(reply);
    const QString css = QString::fromStdString(between(reply->body, "<style>", "</style>"));
    for (const char* name : {"t1tr1", "t1td1", "t2", "cg", "cr", "t2td1", "t2td2", "time", "pic", "face", "noex",
                             "nojs", "page", "current", "nob", "a1"}) {
        // The lookahead stops a longer name from satisfying a shorter one: ".t2" is not matched
        // inside ".t2td1", and ".page" is not matched inside ".pager".
        const QRegularExpression selector(QStringLiteral("\\.%1(?![\\w-])").arg(QLatin1String(name)));
        EXPECT_TRUE(selector.match(css).hasMatch()) << "no rule for class " << name;
    }
    // The rows call $(this).addClass / removeClass and rely on the gallery and player hooks.
    const std::string script = between(reply->body, "<script>", "</script>");
    // The row handlers call $(this), so the inline script must define window.$ itself, because no
    // script is loaded from outside.
    EXPECT_NE(script.find("window.$ ="), std::string::npos);
    EXPECT_NE(script.find("addClass"), std::string::npos);
    EXPECT_NE(script.find("removeClass"), std::string::npos);
    EXPECT_NE(script.find("a.pirobox_gall[rel=\"gallery\"]"), std::string::npos);
    EXPECT_NE(script.find("audio[controls^=\"audioplayer_\"]"), std::string::npos);
}

TEST_P(PageHeaderTest, FetchesNothingFromElsewhere)
{
    const auto reply = service_->get(headerPath(std::to_string(GetParam())));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(hasOutsideReference(reply->body));
    // Any absolute URL fails here, even one pointing at the local service, so the header cannot
    // depend on the service running.
    EXPECT_EQ(reply->body.find("http:"), std::string::npos);
    EXPECT_EQ(reply->body.find("https:"), std::string::npos);
    EXPECT_EQ(reply->body.find("<link"), std::string::npos);
    EXPECT_EQ(reply->body.find("<script src"), std::string::npos);
}

// Range is half-open, so the styles tested are 1 through 8.
INSTANTIATE_TEST_SUITE_P(EveryStyle, PageHeaderTest, ::testing::Range(1, 9));

TEST(PageHeaderStyles, EachStyleIsItsOwn)
{
    RunningService service;
    std::set<std::string> styleSheets;
    for (int style = 1; style <= 8; ++style) {
        const auto reply = service.get(headerPath(std::to_string(style)));
        ASSERT_TRUE(reply);
        styleSheets.insert(between(reply->body, "<style>", "</style>"));
    }
    // Eight distinct style sheets mean no two styles share identical CSS.
    EXPECT_EQ(styleSheets.size(), 8u);
}

TEST(PageHeaderStyles, AnUnknownStyleIsAnErrorInTheViewersConvention)
{
    RunningService service;
    // Covers out-of-range numbers, a leading zero, a sign, a decimal, an empty value, a missing
    // style parameter and an empty query.
    for (const std::string query : {"vcode=20130608&style=0", "vcode=20130608&style=9", "vcode=20130608&style=10",
                                    "vcode=20130608&style=01", "vcode=20130608&style=-1", "vcode=20130608&style=1.0",
                                    "vcode=20130608&style=", "vcode=20130608&style=abc", "vcode=20130608", ""}) {
        const auto reply = service.get("/ExportHtml/header_qq.php?" + query);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << query;
        // An error body must start with "{@Error}" and carry no title marker for an export to fill
        // in.
        EXPECT_EQ(reply->body.rfind("{@Error}", 0), 0u) << query;
        EXPECT_EQ(countIgnoringCase(reply->body, "{@title}"), 0) << query;
    }
}
