// Every way plutil can fail: a non-zero exit, a message on stderr, and no output written.
#include "PlistSamples.h"
#include "PlutilRun.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

using namespace plutiltest;

namespace {

// One refusal scenario: what is on disk, the arguments, the expected exit code and a piece of
// stderr. Exit 1 covers missing or invalid input, and 2 covers bad command lines.
struct FailureCase {
    const char* name;
    // A null QByteArray means no file is written; QByteArray("") is empty but not null, so the
    // "empty file" case writes a zero-byte file.
    QByteArray input;       // written to in.plist unless null
    QStringList arguments;  // "IN" and "OUT" stand for the two paths
    int exitCode;
    const char* message;  // part of stderr
};

// googletest calls PrintTo to show a parameter in failure output, so only the case name appears,
// not the raw input bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The usual silent command line; the usage-error cases change one part of it.
const QStringList kUsual{"-convert", "xml1", "IN", "-s", "-o", "OUT"};

// A well-formed input, so that in the usage-error cases the failure comes from the arguments
// alone.
QByteArray validBinary()
{
    const PlistPtr sample = friendListSample();
    return toBinary(sample.get());
}

class PlutilFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PlutilFails, ExitsNonZeroWithAMessageAndWritesNothing)
{
    const FailureCase& c = GetParam();
    QTemporaryDir dir;
    const QString in = dir.filePath("in.plist"), out = dir.filePath("out.xml");
    if (!c.input.isNull()) {
        ASSERT_TRUE(testsupport::writeFile(in, c.input));
    }
    QStringList arguments;
    // Replaces the IN and OUT placeholders with the real paths; every other argument passes
    // through unchanged.
    for (const QString& a : c.arguments)
        arguments << (a == "IN" ? in : a == "OUT" ? out : a);
    // The listing is taken after the input is written but before the run, so equal listings
    // afterwards mean the tool created or removed no file.
    const QStringList before = filesIn(dir.path());

    const ToolRun run = runPlutil(arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Every failure message starts with the "plutil: " prefix, whatever the cause.
    EXPECT_TRUE(run.err.startsWith("plutil: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    // stdout must stay empty even in the cases that omit -s, such as "unknown option" and "two
    // inputs".
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(filesIn(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlutilFails,
    ::testing::Values(
        FailureCase{"missing input", QByteArray(), kUsual, 1, "in.plist: file does not exist"},
        FailureCase{"empty file", QByteArray(""), kUsual, 1, "file is empty"},
        FailureCase{"plain text", QByteArray("hello, not a list\n"), kUsual, 1, "not a property list"},
        FailureCase{"html", QByteArray("<html><body><p>x</body></html>"), kUsual, 1, "not a property list"},
        FailureCase{"xml of another kind", QByteArray("<?xml version=\"1.0\"?><root><item/></root>"), kUsual, 1,
                    "not a property list"},
        FailureCase{"binary magic only", QByteArray("bplist00"), kUsual, 1, "damaged binary property list"},
        FailureCase{
            "unknown option", validBinary(), {"-convert", "xml1", "IN", "-x", "-o", "OUT"}, 2, "unknown option -x"},
        FailureCase{"other format",
                    validBinary(),
                    {"-convert", "binary1", "IN", "-s", "-o", "OUT"},
                    2,
                    "unsupported format binary1"},
        FailureCase{"no command", validBinary(), {"IN", "-s", "-o", "OUT"}, 2, "no command"},
        FailureCase{"no output", validBinary(), {"-convert", "xml1", "IN", "-s"}, 2, "no output file"},
        FailureCase{"no input", validBinary(), {"-convert", "xml1", "-s", "-o", "OUT"}, 2, "no input file"},
        FailureCase{"two inputs", validBinary(), {"-convert", "xml1", "IN", "IN", "-o", "OUT"}, 2, "only one input"},
        FailureCase{"-o without value", validBinary(), {"-convert", "xml1", "IN", "-o"}, 2, "-o needs a value"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // googletest parameter names may hold only letters, digits and underscores, so every other
        // character becomes "_": "-o without value" becomes "_o_without_value". The names must
        // also stay distinct after this mapping.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

}  // namespace

TEST(PlutilErrors, InputThatIsAFolder)
{
    QTemporaryDir dir;
    // The temporary folder itself is the input, and it is also the parent of the output path.
    const ToolRun run = convert(dir.path(), dir.filePath("out.xml"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("not a regular file")) << run.err.toStdString();
    // The folder must stay empty: no out.xml and no temporary file.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

TEST(PlutilErrors, UnwritableOutputLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.plist");
    ASSERT_TRUE(testsupport::writeFile(in, validBinary()));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));

    // Two unwritable targets: a path under a folder that does not exist, and an existing folder
    // used as the output path.
    for (const QString& out : {dir.filePath("no such folder/out.xml"), dir.filePath("folder")}) {
        const ToolRun run = convert(in, out);
        EXPECT_EQ(run.exitCode, 1) << out.toStdString();
        EXPECT_TRUE(run.err.contains("cannot write")) << run.err.toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList({"in.plist"}));
        // Nothing may be created inside the folder that was given as the output.
        EXPECT_TRUE(filesIn(dir.filePath("folder")).isEmpty());
    }
}

TEST(PlutilErrors, FailedConversionLeavesAnEarlierOutputUntouched)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.plist"), out = dir.filePath("out.xml");
    const QByteArray good = validBinary();
    // Only the first half of a valid binary list is written, so the offset table and trailer at
    // the end are lost and parsing fails.
    ASSERT_TRUE(testsupport::writeFile(in, good.left(good.size() / 2)));
    ASSERT_TRUE(testsupport::writeFile(out, "the earlier conversion"));
    const ToolRun run = convert(in, out);
    EXPECT_EQ(run.exitCode, 1);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier output must keep its exact bytes.
    EXPECT_EQ(f.readAll(), QByteArray("the earlier conversion"));
    // No temporary file may remain next to the two files.
    EXPECT_EQ(filesIn(dir.path()), QStringList({"in.plist", "out.xml"}));
}
