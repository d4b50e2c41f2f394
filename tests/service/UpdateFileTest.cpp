// The update file at qq/update/index.php: the default one and the operator's own.
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <map>

using namespace servicetest;

namespace {

// The keys of section UpdateInfo, read the way the viewer reads them (names in any case).
std::map<std::string, std::string> updateInfo(const std::string& text)
{
    // The text is split on '\n' and a trailing '\r' is dropped from each line. Blank lines and
    // lines starting with ';' are skipped, a line starting with '[' switches section, and
    // name=value pairs are kept only while inside UpdateInfo.
    std::map<std::string, std::string> keys;
    bool inSection = false;
    std::size_t from = 0;
    // The <= makes a last line without a newline count too; when the text ends in '\n', the final
    // pass takes an empty line, and then from passes the end.
    while (from <= text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // A header counts as UpdateInfo when it holds the bracketed name exactly once in any
            // letter case, so "[updateinfo]" matches; any other header turns collection off.
            inSection = countIgnoringCase(line, "[UpdateInfo]") == 1;
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos) {
            // Only the name is lowercased; the value after the first '=' is kept as it is, further
            // '=' signs included, and a repeated name keeps its last value.
            std::string name = line.substr(0, eq);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            keys[name] = line.substr(eq + 1);
        }
    }
    return keys;
}

bool writeText(const QString& path, const std::string& text)
{
    QFile file(path);
    // Truncate replaces the whole file, so a shorter rewrite leaves none of the old bytes behind.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// The request target each test uses to fetch the update file.
const char* const kUpdatePath = "/qq/update/index.php?20130608";

}  // namespace

TEST(UpdateFile, DefaultUnlocksTheButtonsAndAnnouncesNothing)
{
    // No update file is given, so the service answers with its built-in default.
    RunningService service;
    const auto reply = service.get(kUpdatePath);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    ASSERT_NE(reply->body.find("[UpdateInfo]"), std::string::npos);

    auto keys = updateInfo(reply->body);
    EXPECT_EQ(keys["onekey"], "yes");
    EXPECT_EQ(keys["sexbut"], "yes");
    // The announced version code must not be above the number in the request's query.
    EXPECT_LE(std::atoll(keys["appvercode"].c_str()), 20130608) << "announces a newer version";
    EXPECT_NE(keys["quit"], "yes");
    // The size limits allow only empty or very short values, so no download link, notice or alert
    // page is set.
    EXPECT_LE(keys["upurl"].size(), 2u);
    EXPECT_LT(keys["alertnoticm"].size(), 2u) << "shows a notice";
    EXPECT_LE(keys["alerturl"].size(), 5u);
    EXPECT_EQ(keys["adheight"], "45");
    // The banner and its link point at this very service, on the port it really listens on.
    EXPECT_EQ(keys["adpic"], service.baseUrl() + "qq/update/chatvane_banner.png");
    EXPECT_EQ(keys["adurl"], service.baseUrl() + "qq.html");
}

TEST(UpdateFile, TheBannerItNamesIsServedAndKeptByTheViewersDownload)
{
    RunningService service;
    const auto reply = service.get(kUpdatePath);
    ASSERT_TRUE(reply);
    auto keys = updateInfo(reply->body);
    // The banner URL must begin with the service's own base URL; the rest is then requested as a
    // path below the root.
    ASSERT_EQ(keys["adpic"].rfind(service.baseUrl(), 0), 0u);

    // Example: a base URL ending in "/" followed by "qq/update/chatvane_banner.png" gives the path
    // "/qq/update/chatvane_banner.png".
    const auto banner = service.get("/" + keys["adpic"].substr(service.baseUrl().size()));
    ASSERT_TRUE(banner);
    ASSERT_EQ(banner->status, 200);
    EXPECT_EQ(banner->get_header_value("Content-Type"), "image/png");
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(banner->body.data()),
                                   static_cast<int>(banner->body.size()), "PNG"));
    // The decoded height matches the adheight of 45 in the default file.
    EXPECT_EQ(image.size(), QSize(245, 45));
    // The viewer keeps a downloaded banner only when its bytes hold "[UpdateInfo]".
    EXPECT_NE(banner->body.find("[UpdateInfo]"), std::string::npos);

    const auto home = service.get("/" + keys["adurl"].substr(service.baseUrl().size()));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
}

TEST(UpdateFile, TheOperatorsFileIsServedAsItIsAndReadAgainForEachRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("update.ini"));
    // CRLF line ends, mixed-case names and non-ASCII values check that the file comes back byte
    // for byte apart from the placeholder.
    const std::string first = "[UpdateInfo]\r\nAppVerCode=20140101\r\nUptip=修复导出\r\nQuit=no\r\n"
                              "alertnoticm=新版本已发布\r\nadpic={@base}qq/update/chatvane_banner.png\r\n";
    ASSERT_TRUE(writeText(path, first));
    RunningService service(QFile::encodeName(path).toStdString());

    auto reply = service.get(kUpdatePath);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    std::string expected = first;
    // 7 is the length of "{@base}"; only the first occurrence is replaced, and the file holds just
    // one.
    expected.replace(expected.find("{@base}"), 7, service.baseUrl());
    EXPECT_EQ(reply->body, expected);

    const std::string second = "[UpdateInfo]\nonekey=no\n";
    // The rewritten file comes back on the next request without a restart, and a file without the
    // placeholder comes back unchanged.
    ASSERT_TRUE(writeText(path, second));
    reply = service.get(kUpdatePath);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, second);
}

TEST(UpdateFile, AMissingOrOversizedFileIsAServerErrorNotAnEmptyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("update.ini"));
    ASSERT_TRUE(writeText(path, "[UpdateInfo]\nonekey=yes\n"));
    RunningService service(QFile::encodeName(path).toStdString());

    // Removing the file after start-up shows that the file is checked on each request, not only at
    // start.
    ASSERT_TRUE(QFile::remove(path));
    auto reply = service.get(kUpdatePath);
    ASSERT_TRUE(reply);
    // A missing file must give 503 with no update content, never a 200 with an empty file.
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->body.find("[UpdateInfo]"), std::string::npos);

    // A value of 70 KiB makes the file oversized; it must also give 503 with no content.
    ASSERT_TRUE(writeText(path, "[UpdateInfo]\nUptip=" + std::string(70 * 1024, 'x') + "\n"));
    reply = service.get(kUpdatePath);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->body.find("[UpdateInfo]"), std::string::npos);
}
