// Damaged, random and hostile files never crash plutil: it ends by itself with exit 1 and a
// message, or (for the rare damage that still leaves a valid list) with a valid XML list.
#include "PlistSamples.h"
#include "PlutilRun.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace plutiltest;

namespace {

// googletest builds a fresh fixture for each test, so dir and its files belong to one test alone.
// dir must stay declared before in and out, because members are built in declaration order and
// those two paths are taken from it.
class PlutilHostile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString in = dir.filePath("in.plist");
    QString out = dir.filePath("out.xml");

    ToolRun convertBytes(const QByteArray& bytes)
    {
        // Removes the previous output first, so a success from an earlier input cannot satisfy the
        // checks for this one. The new bytes then overwrite the same input path.
        QFile::remove(out);
        EXPECT_TRUE(testsupport::writeFile(in, bytes));
        return convert(in, out);
    }

    // Either a clean refusal with nothing written, or a valid XML list.
    void expectCleanOutcome(const ToolRun& run, const std::string& what)
    {
        // An ASSERT here returns only from this helper, so a loop that calls it goes on to the
        // next input.
        ASSERT_TRUE(run.finished) << what << " crashed or hung";
        // Exit 0 is accepted only if the written output parses again as a list.
        if (run.exitCode == 0) {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << what;
            EXPECT_FALSE(canonicalXml(f.readAll()).isEmpty()) << what;
        } else {
            EXPECT_EQ(run.exitCode, 1) << what;
            EXPECT_TRUE(run.err.startsWith("plutil: ")) << what;
            // A refusal must leave only the input in the folder.
            EXPECT_EQ(filesIn(dir.path()), QStringList({"in.plist"})) << what;
        }
    }
};

}  // namespace

TEST_F(PlutilHostile, EveryCutOfABinaryListIsRefused)
{
    const PlistPtr sample = friendListSample();
    const QByteArray whole = toBinary(sample.get());
    // Every cut through the trailer and offset table at the end; every fourth one before.
    for (int length = 1; length < whole.size(); length += length < whole.size() - 48 ? 4 : 1) {
        // For a 600-byte list the lengths run 1, 5, … 549, 553, then 554 through 599; the full
        // length is never tried.
        const ToolRun run = convertBytes(whole.left(length));
        expectCleanOutcome(run, "cut at " + std::to_string(length));
        // Unlike the XML test below, no cut binary list may succeed, because every cut loses at
        // least the last byte of the trailer.
        EXPECT_EQ(run.exitCode, 1) << "cut at " << length;
    }
}

TEST_F(PlutilHostile, ACutXmlListIsRefusedOrWasComplete)
{
    // A cut after the root element's end (in "</plist>" or the final newline) loses
    // nothing and may convert; any earlier cut must be refused, never half converted.
    const PlistPtr sample = friendListSample();
    const QByteArray whole = toXml(sample.get());
    const QByteArray complete = canonicalXml(whole);
    // The index just past the last "</dict>", which closes the root dictionary; every shorter
    // prefix lacks that closing tag.
    const int rootEnd = whole.lastIndexOf("</dict>") + int(strlen("</dict>"));
    // Steps of 11 until within 40 bytes of the end, then every length.
    for (int length = 1; length < whole.size(); length += length < whole.size() - 40 ? 11 : 1) {
        const ToolRun run = convertBytes(whole.left(length));
        expectCleanOutcome(run, "cut at " + std::to_string(length));
        if (length < rootEnd) {
            EXPECT_EQ(run.exitCode, 1) << "cut at " << length;
        } else if (run.exitCode == 0) {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(canonicalXml(f.readAll()), complete) << "cut at " << length;
        }
    }
}

TEST_F(PlutilHostile, RandomBytesNeverCrashIt)
{
    // A fixed seed gives the same buffers on every run, so a failure named by its index can be
    // reproduced.
    std::mt19937 random(20130608);
    const QByteArray prefixes[] = {"", "bplist00", "<?xml version=\"1.0\"?><plist version=\"1.0\">"};
    for (int i = 0; i < 120; ++i) {
        // The loop cycles through no prefix, the binary magic and an XML header with an open plist
        // element, so the random tails reach both parsers and not only format detection. Tails are
        // 0 to 599 bytes long.
        QByteArray bytes = prefixes[i % 3];
        const int length = int(random() % 600);
        for (int j = 0; j < length; ++j)
            bytes.append(char(random()));
        expectCleanOutcome(convertBytes(bytes), "random buffer " + std::to_string(i));
    }
}

TEST_F(PlutilHostile, DamagedValidListsNeverCrashIt)
{
    const PlistPtr sample = friendListSample();
    const QByteArray forms[] = {toBinary(sample.get()), toXml(sample.get())};
    std::mt19937 random(1370000000);
    for (int i = 0; i < 120; ++i) {
        QByteArray bytes = forms[i % 2];
        // Alternates the binary and XML forms of the sample and changes 1 to 6 random positions in
        // each. A position may be hit twice or get its old value back, so some results stay valid
        // and may convert.
        const int changes = 1 + int(random() % 6);
        for (int c = 0; c < changes; ++c)
            bytes[int(random() % unsigned(bytes.size()))] = char(random());
        expectCleanOutcome(convertBytes(bytes), "damaged list " + std::to_string(i));
    }
}

TEST_F(PlutilHostile, ListsThatWouldExhaustTheParserAreRefused)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // 100000 opening tags followed by 100000 closing tags: well-formed XML that only its depth
    // makes unacceptable.
    const QByteArray deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(100000)
                               + QByteArray("</array>").repeated(100000) + "</plist>";
    // Binary nesting is tried just past 512 and far past it. The 40 doubling levels are 41 objects
    // that expand to 2^40 leaves. The last file is 8 bytes over 32 MB (8 + 33554432 bytes).
    const Case cases[] = {
        {"513 nested binary arrays", nestedArraysBinary(513), "nested more than 512 levels"},
        {"100000 nested binary arrays", nestedArraysBinary(100000), "nested more than 512 levels"},
        {"100000 nested XML arrays", deepXml, "nested more than 512 levels"},
        {"arrays doubling 40 times", doublingArraysBinary(40), "expands to more than"},
        {"an array holding itself", selfContainingArrayBinary(), "contains itself"},
        {"a file over 32 MB", "bplist00" + QByteArray(32 << 20, '\0'), "larger than 32 MB"},
    };
    for (const Case& c : cases) {
        const ToolRun run = convertBytes(c.bytes);
        ASSERT_TRUE(run.finished) << c.what;
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.contains(c.message)) << c.what << ": " << run.err.toStdString();
        // No case may leave an output or temporary file behind.
        EXPECT_EQ(filesIn(dir.path()), QStringList({"in.plist"})) << c.what;
    }
}
