// ExportPicture and ExportVoice: which file is copied, where, under which name, never out
// of their folders, and the voice failure codes with the real decoder and broken ones.
#include "HtmlExportFixture.h"

#include "export/ExportMedia.h"
#include "export/ExportWindow.h"
#include "media/MediaFiles.h"
#include "media/VoiceDecoder.h"
#include "platform/Digest.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"
#include "fixtures/Voice.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace htmlexporttest;

namespace {

// Builds the name ExportPicture is expected to give under the fixture run: the digest of the whole
// content, including any tags, then an underscore, the fixture stamp kStamp and ".png". Tests
// compare against it instead of fixed digests.
QString pictureName(const QString& content)
{
    return platform::digest(content) + QStringLiteral("_") + QLatin1String(kStamp) + QStringLiteral(".png");
}

class ExportPictureTest : public ::testing::Test {
protected:
    // Clears the recorded message boxes so that shownBoxes counts only the boxes shown during this
    // test.
    void SetUp() override { platform::test::clearBoxes(); }
    ExportFixture fx;
    // Pictures of the fixture run are expected under Img/20002/ in the export folder, the same
    // prefix that the returned addresses carry.
    QString pictureFolder() const { return fx.exportFolder() + QStringLiteral("Img/20002/"); }
};

TEST_F(ExportPictureTest, ImgContentPrefersTheOriginalPicture)
{
    const QString content = QStringLiteral("<img>photo1</img>");
    // Both the _Origin file and the plain file exist, so the copied bytes must be "original". The
    // name still comes from the digest of the tagged content.
    fx.putMedia(QStringLiteral("Image/photo1_Origin.png"), "original");
    fx.putMedia(QStringLiteral("Image/photo1.png"), "small");

    const QString address = exporting::ExportPicture(fx.run(), content);

    EXPECT_EQ(address, QStringLiteral("Img/20002/") + pictureName(content));
    EXPECT_EQ(readAll(pictureFolder() + pictureName(content)), QByteArray("original"));
}

// Up to 40 characters the content names a file under Image/; from 41 on, its part from
// the 37th character names a custom face (CustomFace/, then CustomFaceThumb/).
TEST_F(ExportPictureTest, FortyCharactersUnderImageFortyOneUnderCustomFace)
{
    // Forty is exactly 40 characters. fortyOne is 36 "b" characters plus "tail5", which is 41
    // characters, so its part from the 37th character is "tail5".
    const QString forty(40, QLatin1Char('a'));
    const QString fortyOne = QString(36, QLatin1Char('b')) + QStringLiteral("tail5");
    fx.putMedia(QStringLiteral("Image/") + forty + QStringLiteral(".png"), "forty");
    // Only the thumbnail exists for tail5, so the second lookup must fall back from CustomFace/ to
    // CustomFaceThumb/.
    fx.putMedia(QStringLiteral("CustomFaceThumb/tail5.png"), "thumb");

    // Returned addresses are relative to the export folder, so prefixing exportFolder reaches the
    // copied file.
    EXPECT_EQ(readAll(fx.exportFolder() + exporting::ExportPicture(fx.run(), forty)), QByteArray("forty"));
    EXPECT_EQ(readAll(fx.exportFolder() + exporting::ExportPicture(fx.run(), fortyOne)), QByteArray("thumb"));
}

TEST_F(ExportPictureTest, SameContentCopiedOnceAndAnExistingFileIsNeverOverwritten)
{
    const QString content = QStringLiteral("pic2");
    fx.putMedia(QStringLiteral("Image/pic2.png"), "new bytes");
    const QString first = exporting::ExportPicture(fx.run(), content);
    ASSERT_FALSE(first.isEmpty());
    // The first copy is overwritten with different bytes. A second call must return the same
    // address without copying again, leaving "kept" in place and one file in the folder.
    testsupport::writeFile(fx.exportFolder() + first, "kept");  // as left by an earlier export

    EXPECT_EQ(exporting::ExportPicture(fx.run(), content), first);
    EXPECT_EQ(readAll(fx.exportFolder() + first), QByteArray("kept"));
    EXPECT_EQ(QDir(pictureFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(ExportPictureTest, MissingOrEscapingPictureGivesNoAddressAndNoFolder)
{
    // Places a picture one level above the media folder. Both the plain "../secret" and the tagged
    // "../../secret" must be refused, just as an absent name is.
    testsupport::writeFile(fx.mediaFolder() + QStringLiteral("../secret.png"), "outside");
    EXPECT_EQ(exporting::ExportPicture(fx.run(), QStringLiteral("nothing")), QString());
    EXPECT_EQ(exporting::ExportPicture(fx.run(), QStringLiteral("../secret")), QString());
    EXPECT_EQ(exporting::ExportPicture(fx.run(), QStringLiteral("<img>../../secret</img>")), QString());
    // When nothing is copied, the picture folder must not be created.
    EXPECT_FALSE(QFileInfo::exists(pictureFolder()));
}

TEST_F(ExportPictureTest, FolderThatCannotBeCreatedIsReportedForEachPicture)
{
    fx.putMedia(QStringLiteral("Image/pic3.png"), "bytes");
    // A regular file named Img makes creating Img/20002/ impossible.
    testsupport::writeFile(fx.exportFolder() + QStringLiteral("Img"), "a file where the folder goes");

    exporting::ExportRun run = fx.run();
    // With the message box reporter, each failing call shows its own box. Two calls give two
    // boxes, so the failure is not remembered between calls.
    run.reportError = exporting::errorBoxReporter();
    EXPECT_EQ(exporting::ExportPicture(run, QStringLiteral("pic3")), QString());
    EXPECT_EQ(exporting::ExportPicture(run, QStringLiteral("pic3")), QString());

    const auto& boxes = platform::test::shownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("创建图片文件夹失败，您可以将错误信息截图发给作者\r")));
    // The text must be longer than the fixed prefix, so some error detail follows the "\r".
    EXPECT_GT(boxes[0].text.size(), QStringLiteral("创建图片文件夹失败，您可以将错误信息截图发给作者\r").size());
}

// Two runs alive at once (two conversations into two folders) each copy into their own
// folder under their own stamp and report to their own reporter.
TEST_F(ExportPictureTest, TwoRunsAtOnceKeepTheirOwnFoldersStampsAndReporters)
{
    fx.putMedia(QStringLiteral("Image/pic4.png"), "bytes");
    QStringList reportedFirst, reportedOther;
    exporting::ExportRun first = fx.run();
    first.reportError = [&reportedFirst](const QString& message) { reportedFirst << message; };
    // Builds a second run from its own page path other/o.html, id 30003 and stamp 1370000000, with
    // the same media folders and a reporter that only fills reportedOther.
    const exporting::ExportRun other{exporting::exportPathsFor(fx.exportFolder() + QStringLiteral("other/o.html"),
                                                               QStringLiteral("30003"), QStringLiteral("1370000000"),
                                                               false, fx.folders()),
                                     [&reportedOther](const QString& message) { reportedOther << message; }};
    // Blocks only the second run's Img folder. The first run keeps succeeding, and only the second
    // run's reporter hears about the failure.
    testsupport::writeFile(fx.exportFolder() + QStringLiteral("other/Img"), "a file where the folder goes");
    const QString firstAddress = QStringLiteral("Img/20002/") + pictureName(QStringLiteral("pic4"));

    EXPECT_EQ(exporting::ExportPicture(first, QStringLiteral("pic4")), firstAddress);
    EXPECT_EQ(exporting::ExportPicture(other, QStringLiteral("pic4")), QString());
    EXPECT_EQ(exporting::ExportPicture(first, QStringLiteral("pic4")), firstAddress);
    EXPECT_TRUE(reportedFirst.isEmpty());
    EXPECT_EQ(reportedOther.size(), 1);

    // Once the blocking file is removed, the second run copies into other/Img/30003/ under its own
    // stamp. The first run's folder still holds just its one picture.
    QFile::remove(fx.exportFolder() + QStringLiteral("other/Img"));
    const QString otherAddress =
        QStringLiteral("Img/30003/") + platform::digest(QStringLiteral("pic4")) + QStringLiteral("_1370000000.png");
    EXPECT_EQ(exporting::ExportPicture(other, QStringLiteral("pic4")), otherAddress);
    EXPECT_EQ(readAll(fx.exportFolder() + QStringLiteral("other/") + otherAddress), QByteArray("bytes"));
    EXPECT_EQ(QDir(pictureFolder()).entryList(QDir::Files), QStringList{pictureName(QStringLiteral("pic4"))});
}

class ExportVoiceTest : public ::testing::Test {
protected:
    // Voice tests load the real decoder from the test binary folder. TearDown clears the path so
    // that a library set by one case does not carry over into later tests.
    void SetUp() override { media::test::setDecoderLibraryPath(testsupport::binDir() + QStringLiteral("/libAud.so")); }
    void TearDown() override { media::test::setDecoderLibraryPath(QString()); }
    ExportFixture fx;
    QString voiceFolder() const { return fx.exportFolder() + QStringLiteral("Audio/20002/"); }
};

TEST_F(ExportVoiceTest, RealClipIsDecodedBesideThePages)
{
    fx.putMedia(QStringLiteral("Audio/clip1.amr"), fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, 800));
    const QString content = QStringLiteral("clip1+1");

    const QString address = exporting::ExportVoice(fx.run(), content);

    // The WAV name keeps the whole content, "+1" included, then adds the run stamp and ".wav". The
    // file is checked for a RIFF header and a size over 1000 bytes, so it holds decoded audio
    // rather than a copy of the AMR bytes.
    EXPECT_EQ(address, QStringLiteral("Audio/20002/clip1+1_1360000000.wav"));
    const QByteArray wav = readAll(fx.exportFolder() + address);
    EXPECT_TRUE(wav.startsWith("RIFF")) << wav.left(16).toStdString();
    EXPECT_GT(wav.size(), 1000);
}

// Another program (the player, a second export) decoding a clip of the same name holds the
// shared temporary WAV: the export neither removes nor reads it, and leaves no WAV of its own.
TEST_F(ExportVoiceTest, ADecodeOfTheSameClipElsewhereIsLeftAlone)
{
    // decodedWavPath gives the temporary WAV location shared by anyone decoding this clip. Filling
    // it with marker bytes shows whether the export touches it.
    const QString shared = media::decodedWavPath(
        fx.putMedia(QStringLiteral("Audio/clip1.amr"), fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, 800)));
    ASSERT_FALSE(shared.isEmpty());
    testsupport::writeFile(shared, QByteArray("someone else's"));
    const QStringList before = QDir(QFileInfo(shared).path()).entryList(QDir::Files);

    const QString address = exporting::ExportVoice(fx.run(), QStringLiteral("clip1+1"));

    EXPECT_EQ(address, QStringLiteral("Audio/20002/clip1+1_1360000000.wav"));
    EXPECT_TRUE(readAll(fx.exportFolder() + address).startsWith("RIFF"));
    EXPECT_EQ(readAll(shared), QByteArray("someone else's"));
    // An unchanged listing of the temporary folder shows that the export removed its own temporary
    // WAV.
    EXPECT_EQ(QDir(QFileInfo(shared).path()).entryList(QDir::Files), before);
    // Two calls on the same shared path give different private paths, so each decode writes to a
    // file of its own.
    EXPECT_NE(media::privateWavPath(shared), media::privateWavPath(shared));
    QFile::remove(shared);
}

// A content without "+" has no voice file; neither has a missing one. A clip name that
// is not a plain file name never leads out of the voice folder.
TEST_F(ExportVoiceTest, NoVoiceFileOrUnsafeClipNameGivesFaid0)
{
    const QByteArray amr = fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, 200);
    fx.putMedia(QStringLiteral("Audio/clip2.amr"), amr);
    fx.putMedia(QStringLiteral("Audio/clip2+1.amr"), amr);
    // "clip2" has no "+" even though clip2.amr exists, "absent+1" names no file, and the third
    // tries to climb out of the voice folder. All three must give Faid0.zh.
    for (const char* content : {"clip2", "absent+1", "clip2+/../../escaped"})
        EXPECT_EQ(exporting::ExportVoice(fx.run(), QString::fromUtf8(content)), QStringLiteral("Faid0.zh")) << content;
    // No escaped WAV may appear either in the export folder or directly under Audio/.
    EXPECT_FALSE(QFileInfo::exists(fx.exportFolder() + QStringLiteral("escaped_1360000000.wav")));
    EXPECT_FALSE(QFileInfo::exists(fx.exportFolder() + QStringLiteral("Audio/escaped_1360000000.wav")));
}

TEST_F(ExportVoiceTest, DecoderFailuresGiveTheirCodes)
{
    fx.putMedia(QStringLiteral("Audio/clip3.amr"), fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, 200));
    // Each case pairs a decoder library with the failure code ExportVoice must return when that
    // library is loaded. The fake libraries come from FAKE_AUD_DIR.
    const struct {
        QString library;
        const char* code;
    } cases[] = {
        {QStringLiteral("/nonexistent/libAud.so"), "Faid6.zh"},
        {QStringLiteral(FAKE_AUD_DIR "/libfakeaud_noentry.so"), "Faid7.zh"},
        {QStringLiteral(FAKE_AUD_DIR "/libfakeaud_throws.so"), "Faid10.zh"},
    };
    for (const auto& c : cases) {
        media::test::setDecoderLibraryPath(c.library);
        EXPECT_EQ(exporting::ExportVoice(fx.run(), QStringLiteral("clip3+1")), QLatin1String(c.code))
            << c.library.toStdString();
    }
    // Since every decode failed, the voice folder must not have been created.
    EXPECT_FALSE(QFileInfo::exists(voiceFolder()));
}

}  // namespace
