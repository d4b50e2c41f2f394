// Aud2Wav writes nothing for a wrong access string, input that is not AMR, or a
// destination it cannot write; an earlier file at the destination stays as it was.
#include "AmrClips.h"
#include "AudFileTest.h"
#include "AudLibrary.h"

#include "aud/AudAccess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using namespace audtest;

namespace {

// goodClip is a valid 10-frame clip with the tone encoder's defaults, so each refusal comes from
// the case under test and not from the input.
class AudRefuses : public AudFileTest {
protected:
    QByteArray goodClip() const
    {
        ToneSpec spec;
        spec.frames = 10;
        return encodeTone(spec).bytes;
    }
};

}  // namespace

TEST_F(AudRefuses, AnyOtherAccessStringWritesNothing)
{
    ASSERT_TRUE(testsupport::writeFile(src, goodClip()));
    const std::string right = AUD_ACCESS_STRING;
    // The wrong strings below assume 16 characters: a 15-character prefix, and a 16-letter string
    // of the same length.
    ASSERT_EQ(right.size(), 16u);
    std::string lastDigitOff = right;
    // Changes only the last character: '9' wraps to '0' and any other character steps to the next
    // one, e.g. '4' becomes '5'.
    lastDigitOff.back() = right.back() == '9' ? '0' : char(right.back() + 1);
    const std::string wrong[] = {
        "", right.substr(0, 15), right + "0", lastDigitOff, right + " ", " " + right, right + "\n", "abcdefghijklmnop",
    };
    // Every wrong string must be denied and leave only the source, with no output and no temporary
    // file.
    for (const std::string& access : wrong) {
        EXPECT_EQ(aud.decodeWithAccess(src, dst, access.c_str()), AUD_ACCESS_DENIED) << '"' << access << '"';
        EXPECT_EQ(files(), QStringList({"voice.amr"})) << '"' << access << '"';
    }
    // A null access string is a bad argument, not a denial.
    EXPECT_EQ(aud.decodeWithAccess(src, dst, nullptr), AUD_BAD_ARGUMENT);
    EXPECT_EQ(files(), QStringList({"voice.amr"}));
}

TEST_F(AudRefuses, NullArgumentsAreRefused)
{
    ASSERT_TRUE(testsupport::writeFile(src, goodClip()));
    const QByteArray s = QFile::encodeName(src), d = QFile::encodeName(dst);
    // Calls the raw entry point so that each argument in turn can be null, which the QString
    // wrapper cannot pass.
    EXPECT_EQ(aud.entry()(nullptr, d.constData(), AUD_ACCESS_STRING), AUD_BAD_ARGUMENT);
    EXPECT_EQ(aud.entry()(s.constData(), nullptr, AUD_ACCESS_STRING), AUD_BAD_ARGUMENT);
    EXPECT_EQ(aud.entry()(s.constData(), d.constData(), nullptr), AUD_BAD_ARGUMENT);
    EXPECT_EQ(files(), QStringList({"voice.amr"}));
}

TEST_F(AudRefuses, InputThatIsNotAmrWritesNothing)
{
    // Takes 32 bytes after the first 6 of a valid narrow-band clip, 6 being the length of
    // "#!AMR\n", to append as a frame after each faulty head.
    const QByteArray narrowFrame = goodClip().mid(6, 32);
    struct Case {
        const char* what;
        QByteArray bytes;  // null: no file at all
        int result;
    };
    // A null QByteArray means no source file, while QByteArray("") is an empty file; a wrong or
    // missing magic gives AUD_NOT_AMR, and a right magic with no whole frame after it gives
    // AUD_NO_WHOLE_FRAME.
    const Case cases[] = {
        {"missing file", QByteArray(), AUD_SOURCE_UNREADABLE},
        {"empty file", QByteArray(""), AUD_NOT_AMR},
        {"a WAV file", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(40, '\0'), AUD_NOT_AMR},
        {"magic without its newline", QByteArray("#!AMR") + narrowFrame, AUD_NOT_AMR},
        {"wide-band magic without its newline", QByteArray("#!AMR-WB") + narrowFrame, AUD_NOT_AMR},
        {"lower-case magic", QByteArray("#!amr\n") + narrowFrame, AUD_NOT_AMR},
        {"multi-channel AMR", QByteArray("#!AMR_MC1.0\n") + QByteArray(4, '\0') + narrowFrame, AUD_NOT_AMR},
        {"narrow-band magic alone", QByteArray("#!AMR\n"), AUD_NO_WHOLE_FRAME},
        {"wide-band magic alone", QByteArray("#!AMR-WB\n"), AUD_NO_WHOLE_FRAME},
        {"a reserved frame type first", QByteArray("#!AMR\n") + char(12 << 3 | 4) + narrowFrame, AUD_NO_WHOLE_FRAME},
        {"a first frame cut short", QByteArray("#!AMR\n") + narrowFrame.left(20), AUD_NO_WHOLE_FRAME},
    };
    for (const Case& c : cases) {
        QFile::remove(src);
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(testsupport::writeFile(src, c.bytes)) << c.what;
        }
        EXPECT_EQ(aud.decode(src, dst), c.result) << c.what;
        EXPECT_FALSE(QFile::exists(dst)) << c.what;
        // Without a source file the folder must be empty; otherwise only the source may be left.
        EXPECT_EQ(files().size(), c.bytes.isNull() ? 0 : 1) << c.what;
    }
}

TEST_F(AudRefuses, FailureLeavesAnEarlierWavUntouched)
{
    // One failure comes from the input and one from the access string, and after both the earlier
    // WAV must still hold its bytes.
    ASSERT_TRUE(testsupport::writeFile(src, "#!AMR\n"));
    ASSERT_TRUE(testsupport::writeFile(dst, "earlier"));
    EXPECT_EQ(aud.decode(src, dst), AUD_NO_WHOLE_FRAME);
    EXPECT_EQ(aud.decodeWithAccess(src, dst, "0000000000000000"), AUD_ACCESS_DENIED);
    QFile f(dst);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    EXPECT_EQ(files(), QStringList({"voice.amr", "voice.wav"}));
}

TEST_F(AudRefuses, UnwritableDestinationLeavesNothingBehind)
{
    ASSERT_TRUE(testsupport::writeFile(src, goodClip()));
    // A missing parent folder and a destination that is itself a folder must both fail to write,
    // and the second must also leave nothing inside that folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(aud.decode(src, dir.filePath("no such folder/voice.wav")), AUD_WRITE_FAILED);
    EXPECT_EQ(aud.decode(src, dir.filePath("folder")), AUD_WRITE_FAILED);
    EXPECT_EQ(files(), QStringList({"voice.amr"}));
    EXPECT_TRUE(QDir(dir.filePath("folder")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AudRefuses, SourceThatIsAFolderWritesNothing)
{
    // Any failure will do here, and since the scratch folder has no files yet it must stay empty.
    EXPECT_NE(aud.decode(dir.path(), dst), AUD_OK);
    EXPECT_TRUE(files().isEmpty());
}
