// Later kinds and the NT boundary: structured XML and JSON messages shown as their readable
// summary, the labels of the later kinds, and a copy with a QQNT folder recognised.
#include "StoreTestData.h"

#include "store/Conversations.h"
#include "store/NtBoundary.h"
#include "store/StructuredText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace store;

namespace {

// The brief attribute comes first, then an item's title and summary joined by a blank, then for
// JSON the map address, the prompt, or a red packet's title and content. Otherwise the content is
// returned unchanged. Entities are decoded, and broken XML keeps what was read before the break.
TEST(StructuredSummary, ReadableTextOfCardsAndJson)
{
    struct Case {
        const char* what;
        const char* content;
        const char* shown;
    } cases[] = {
        {"brief first", R"(<msg serviceID="32" brief="[位置]科技园"><item><title>t</title></item></msg>)", "[位置]科技园"},
        {"declaration before the root",
         R"(<?xml version="1.0"?><msg brief="[分享]歌"><item/></msg>)", "[分享]歌"},
        {"title and summary", R"(<msg><item><title>季度总结 &lt;草稿&gt;</title><summary>周五前</summary></item></msg>)",
         "季度总结 <草稿> 周五前"},
        {"title only", R"(<msg brief=" "><item><title>标题</title></item></msg>)", "标题"},
        {"nothing readable", R"(<msg><item><picture cover="x"/></item></msg>)",
         R"(<msg><item><picture cover="x"/></item></msg>)"},
        {"broken XML keeps what it read", R"(<msg brief="[链接]"><item>)", "[链接]"},
        {"map location",
         R"({"app":"com.tencent.map","meta":{"Location.Search":{"address":"漕溪北路","lat":"31.19"}}})", "漕溪北路"},
        {"ark prompt", R"({"app":"com.tencent.structmsg","prompt":"[分享]文章","meta":{}})", "[分享]文章"},
        {"red packet", R"({"redtype":1,"title":"恭喜发财","content":"大吉大利"})", "恭喜发财 大吉大利"},
        {"plain text", "你好 <msg>", "你好 <msg>"},
        {"JSON that is not an object", "[1,2]", "[1,2]"},
        {"script stays text", R"(<msg brief="&lt;script&gt;x"/>)", "<script>x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(structuredSummary(QString::fromUtf8(c.content)), QString::fromUtf8(c.shown));
    }
}

// Per-friend table tb_c2cMsg_10001 with a picUrl column. Each row is one later kind, in time order
// 1 to 8.
TEST(LaterKinds, LabelsAndSummariesInTheFriendView)
{
    storetest::Account account(QStringLiteral(
        "create table tb_c2cTables(uin text);"
        "create table tb_c2cMsg_10001(uin integer, time integer, type integer, flag integer, content text, msgId "
        "integer, picUrl text);"
        "insert into tb_c2cMsg_10001 values"
        "(10001,1,141,1,'<msg brief=\"[位置]科技园\"/>',1,null),"
        "(10001,2,4,1,'a.pdf|12|||',2,null),"
        "(10001,3,181,1,'[视频]',3,'[{\"videoMD5\":\"4C7E\"}]'),"
        "(10001,4,147,0,'通话',4,null),"
        "(10001,5,133,1,'[动画表情]',5,null),"
        "(10001,6,0,1,'<msg brief=\"[QQ钱包]\">转账</msg>',6,null),"
        "(10001,7,1,1,'',7,'[{\"md5\":\"A3C5\",\"name\":\"<img>other</img>\"}]'),"
        "(10001,8,311,1,'{\"redtype\":1,\"title\":\"恭喜发财\"}',8,null);"));
    RecordStore& s = account.store;
    ASSERT_TRUE(showFriendConversation(s, QStringLiteral("10001")).ok);
    const ResultTable& t = s.UniQ1.result();
    QStringList kinds, shown;
    for (int r = 0; r < t.rowCount(); ++r) {
        kinds << t.text(r, t.columnIndex(QStringLiteral("type0")));
        shown << t.text(r, t.columnIndex(QStringLiteral("mes0")));
    }
    // Type 311 has no label, yet its JSON is still summarised. Type 0 keeps its text label while
    // its XML content shows as the brief.
    EXPECT_EQ(kinds, (QStringList{"卡片", "文件", "短视频", "通话", "动图", "文字", "图片", ""}));
    // The file row shows the text before the first bar. The video row shows the videoMD5 from
    // picUrl plus .mp4.
    EXPECT_EQ(shown, (QStringList{"[位置]科技园", "a.pdf", "[短视频] 4C7E.mp4", "通话", "[动画表情]", "[QQ钱包]",
                                  "@双击打开图片", "恭喜发财"}));
    // A picture found by the md5 in picUrl.
    EXPECT_EQ(t.text(6, t.columnIndex(QStringLiteral("content"))), QStringLiteral("<img>A3C5</img>"));
    s.UniC1.close();
}

// Only a directory named QQNT inside the data folder counts. A plain file of that name does not,
// and neither does an empty path.
TEST(NtBoundary, AQQNTFolderBesideContentsIsRecognised)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/contents"));
    EXPECT_FALSE(ntEraDataFolder(data));
    testsupport::writeFile(data + QStringLiteral("/QQNT"), "a file, not the folder");
    EXPECT_FALSE(ntEraDataFolder(data));
    QFile::remove(data + QStringLiteral("/QQNT"));
    QDir().mkpath(data + QStringLiteral("/QQNT/DB"));
    EXPECT_TRUE(ntEraDataFolder(data));
    EXPECT_FALSE(ntEraDataFolder(QString()));
    EXPECT_EQ(ntEraWarning(), QStringLiteral("此记录来自新版QQ，近期的聊天在加密的新数据库中，无法读取"));
}

}  // namespace
