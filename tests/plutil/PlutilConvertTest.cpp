// plutil turns binary and XML property lists into XML lists with the same contents.
#include "PlistSamples.h"
#include "PlutilRun.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plutiltest;

namespace {

using testsupport::readAll;

// Converts `input` (written under `inName`) and checks the result is an XML list with
// the same contents.
void expectSameContentsAsXml(const QByteArray& input, const QString& inName = QStringLiteral("in.plist"))
{
    // Each call gets its own temporary folder, so the leftover-file check below sees only this
    // run.
    QTemporaryDir dir;
    const QString in = dir.filePath(inName), out = dir.filePath("out.xms");
    ASSERT_TRUE(testsupport::writeFile(in, input));
    const ToolRun run = convert(in, out);
    // The ASSERT stops the helper on a crash or hang, because the reads below need a finished run.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << "-s must keep a successful run quiet";
    const QByteArray xml = readAll(out);
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(80).toStdString();
    // Besides starting with an XML declaration, the output must not be detected as binary by
    // libplist.
    EXPECT_FALSE(plist_is_binary(xml.constData(), uint32_t(xml.size())));
    // The expected text comes from the input itself; if the input fails to parse, the assertion
    // stops here, since two empty texts would otherwise compare equal.
    const QByteArray expected = canonicalXml(input);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(canonicalXml(xml), expected);
    QStringList expectedFiles{inName, "out.xms"};
    // The comparison is order-sensitive, so the expected names are sorted: "in.plist" sorts before
    // "out.xms", while "好友 列表.plist" sorts after it.
    expectedFiles.sort();
    EXPECT_EQ(filesIn(dir.path()), expectedFiles) << "no temporary file may be left";
}

}  // namespace

TEST(PlutilConvert, ToolIsInTheSupportFolderWhereTheViewerLooks)
{
    EXPECT_TRUE(QFileInfo(plutilPath()).isExecutable()) << plutilPath().toStdString();
}

TEST(PlutilConvert, BinaryListBecomesXmlWithTheSameContents)
{
    const PlistPtr sample = friendListSample();
    // Binary input exercises a real format change; the next test feeds XML to XML.
    expectSameContentsAsXml(toBinary(sample.get()));
}

TEST(PlutilConvert, XmlListStaysXmlWithTheSameContents)
{
    const PlistPtr sample = friendListSample();
    expectSameContentsAsXml(toXml(sample.get()));
}

TEST(PlutilConvert, AcceptsAppleStyleXmlWithDoctypeAndComments)
{
    // Hand-written XML in the Apple layout: a DOCTYPE, a comment containing "<array>" text, tab
    // indentation, an empty array element and escaped entities.
    const QByteArray apple = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<!-- friends <array> -->\n<array>\n\t<dict>\n"
                             "\t\t<key>uin</key>\n\t\t<string>10001</string>\n"
                             "\t\t<key>name</key>\n\t\t<string>李四 &amp; &lt;x&gt;</string>\n"
                             "\t\t<key>flags</key>\n\t\t<array/>\n"
                             "\t</dict>\n</array>\n</plist>\n";
    expectSameContentsAsXml(apple);
}

TEST(PlutilConvert, PathsWithBlanksAndChineseCharacters)
{
    const PlistPtr sample = friendListSample();
    // The input name contains a blank and CJK characters, which must pass through the tool's
    // command line intact.
    expectSameContentsAsXml(toBinary(sample.get()), QString::fromUtf8("好友 列表.plist"));
}

// 512 arrays around a true leaf; one level more is refused in the hostile-input tests.
TEST(PlutilConvert, NestingUpToTheLimitConverts) { expectSameContentsAsXml(nestedArraysBinary(512)); }

TEST(PlutilConvert, ReplacesAnExistingOutputFile)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("QQFriendList.plist"), out = dir.filePath("QQFriendList.xms");
    const PlistPtr sample = friendListSample();
    ASSERT_TRUE(testsupport::writeFile(in, toBinary(sample.get())));
    // The output path already exists and holds unrelated text.
    ASSERT_TRUE(testsupport::writeFile(out, "an older conversion"));
    const ToolRun run = convert(in, out);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Reparsing and rewriting the output must give exactly libplist's XML of the sample, so none
    // of the older text may survive.
    EXPECT_EQ(canonicalXml(readAll(out)), toXml(sample.get()));
}

TEST(PlutilConvert, WithoutSilentOptionReportsOnStandardOutput)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.plist"), out = dir.filePath("out.xml");
    const PlistPtr sample = friendListSample();
    ASSERT_TRUE(testsupport::writeFile(in, toXml(sample.get())));
    // The same conversion without -s; the tool is then expected to name the output path on stdout.
    const ToolRun run = runPlutil({"-convert", "xml1", in, "-o", out});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(out.toUtf8())) << run.out.toStdString();
}
