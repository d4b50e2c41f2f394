/*
 * Tests reading an UpDate.ini-style file into UpdateInfo, and turning that info into an UpdatePlan
 * with planUpdate, which also takes the digest of the notice already shown and the temp folder
 * path. The parse helper writes the text to a temporary file first, because readUpdateFile takes a
 * path. The cases cover case-insensitive keys, defaults for missing or malformed values, the
 * version announcement, a notice shown only once by its MD5 digest, the button flags and the
 * banner file name.
 */
#include "online/UpdateFile.h"
#include "platform/Digest.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace online;

namespace {
UpdateInfo parse(const QByteArray& text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("UpDate.ini");
    // The temporary folder is removed when parse returns, after readUpdateFile has read the file.
    testsupport::writeFile(path, text);
    return readUpdateFile(path);
}
}  // namespace

TEST(UpdateFile, ReadsKeysWithoutRegardToCaseAndFallsBackToDefaults)
{
    // Starts with a UTF-8 byte order mark and a lowercase section name; the line without '=' is
    // skipped, and the spaces around the notice value are trimmed.
    const UpdateInfo info = parse("\xEF\xBB\xBF[updateinfo]\r\nAPPVERCODE=20140101\r\nadheight=abc\r\n"
                                  "alertnoticm=  你好  \r\nONEKEY=yes\r\ngarbage line\r\nSExbut=Yes\r\n");
    EXPECT_EQ(info.AppVerCode, 20140101);
    EXPECT_EQ(info.adheight, 45);  // not a number
    EXPECT_EQ(info.alertnoticm, QStringLiteral("你好"));
    EXPECT_EQ(info.onekey, "yes");
    EXPECT_EQ(info.SExbut, "Yes");
    // Quit is absent from the file, so it keeps its default of no.
    EXPECT_EQ(info.Quit, "no");

    const UpdateInfo none = parse("not an ini file at all\x01\x02");
    EXPECT_EQ(none.AppVerCode, 0);
    EXPECT_EQ(none.adheight, 45);
    // A missing file gives the same defaults as a file that is not an ini file.
    EXPECT_EQ(readUpdateFile("/nonexistent/UpDate.ini").adheight, 45);
}

TEST(UpdatePlan, AnnouncementRules)
{
    UpdateInfo info;
    info.AppVerCode = 20130608;
    info.Quit = "yes";
    // An AppVerCode equal to the current version 20130608 announces nothing.
    EXPECT_FALSE(planUpdate(info, "", "/t/").announce);
    EXPECT_FALSE(planUpdate(info, "", "/t/").quit);  // Quit alone has no effect

    info.AppVerCode = 20140101;
    info.Uptip = "x";
    info.upUrl = "http://example.invalid/dl";
    UpdatePlan plan = planUpdate(info, "", "/t/");
    EXPECT_TRUE(plan.announce);
    EXPECT_TRUE(plan.quit);
    // With Uptip x the text has no update-content line; with the Uptip below, one is appended
    // after a \r.
    EXPECT_EQ(plan.announceText,
              QStringLiteral("程序已有新版本，请下载升级！\r当前版本号：20130608\r新版本号：20140101"));
    EXPECT_EQ(plan.upUrl, info.upUrl);

    info.Uptip = "修复";
    info.upUrl = "javascript:alert(1)";  // only web addresses are opened
    plan = planUpdate(info, "", "/t/");
    EXPECT_TRUE(plan.announceText.endsWith(QStringLiteral("\r更新内容：修复")));
    EXPECT_TRUE(plan.upUrl.isEmpty());
}

TEST(UpdatePlan, NoticeIsShownOnceByDigest)
{
    UpdateInfo info;
    info.alertnoticm = QStringLiteral("新通知");
    info.alerturl = "http:";  // 5 characters: nothing opened
    UpdatePlan first = planUpdate(info, "", "/t/");
    ASSERT_TRUE(first.showNotice);
    EXPECT_TRUE(first.noticeUrl.isEmpty());
    EXPECT_EQ(first.noticeDigest, platform::digest(info.alertnoticm));
    // Passing the first plan's digest back in as the digest already shown suppresses the notice.
    EXPECT_FALSE(planUpdate(info, first.noticeDigest, "/t/").showNotice);

    // Differs only in characters from 128 up, at the same places: same digest, not shown.
    info.alertnoticm = QStringLiteral("旧通知");
    EXPECT_FALSE(planUpdate(info, first.noticeDigest, "/t/").showNotice);

    // A leading ASCII letter changes the digest, and an https address longer than five characters
    // is kept as the notice URL.
    info.alertnoticm = QStringLiteral("a新");
    info.alerturl = "https://example.invalid/n";
    const UpdatePlan changed = planUpdate(info, first.noticeDigest, "/t/");
    EXPECT_TRUE(changed.showNotice);
    EXPECT_EQ(changed.noticeUrl, info.alerturl);

    info.alertnoticm = "x";  // too short
    EXPECT_FALSE(planUpdate(info, "", "/t/").showNotice);
}

TEST(UpdatePlan, ButtonsAndBanner)
{
    UpdateInfo info;
    info.onekey = "Yes";
    info.SExbut = "yes";
    info.adurl = "http:";
    info.adpic = "http://host/img/banner.png";
    UpdatePlan plan = planUpdate(info, "", "/tmp/x/");
    EXPECT_FALSE(plan.showOneKey);  // compared exactly
    EXPECT_TRUE(plan.showGridExport);
    EXPECT_FALSE(plan.bannerHandCursor);
    EXPECT_TRUE(plan.wantBanner);
    EXPECT_EQ(plan.bannerFile, "/tmp/x/banner.png");

    info.adpic = "http://host/../..";  // never a name outside the temp folder
    EXPECT_FALSE(planUpdate(info, "", "/tmp/x/").wantBanner);
    info.adpic = "banner";  // whole adpic when it has no "/"
    EXPECT_EQ(planUpdate(info, "", "/tmp/x/").bannerFile, "/tmp/x/banner");
}

TEST(Digest, Md5OfOneBytePerCharacter)
{
    EXPECT_EQ(platform::digest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(platform::digest("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Each character becomes one byte, and a character at 128 or above becomes '?', so a中 has the
    // same digest as a?.
    EXPECT_EQ(platform::digest(QStringLiteral("a中")), platform::digest("a?"));
}
