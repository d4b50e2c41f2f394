// AudToWav through the real libAud.so and stand-ins that fail in one way each.
#include "MediaTestData.h"

#include "media/MediaFiles.h"
#include "media/VoiceDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Returns -1 when libsndfile cannot open the path; otherwise it closes the file and returns the
// frame count from the SF_INFO filled at open.
sf_count_t wavFrames(const QString& path)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!sf)
        return -1;
    sf_close(sf);
    return info.frames;
}

class VoiceDecoder : public ::testing::Test {
protected:
    // The hook is cleared so the deletion from one case cannot run in a later test.
    void TearDown() override { media::test::setBetweenChecksHook(nullptr); }
    mediatest::DataFolder data;
};

}  // namespace

TEST_F(VoiceDecoder, ReturnsEachCode)
{
    const QString amr = data.put("10001/Audio/v1.amr", mediatest::amrClip(400));
    const QString notAmr = data.put("10001/Audio/v2.amr", "RIFF but not an AMR file");
    struct Case {
        const char* what;
        QString voice;
        QString library;
        bool deleteBetweenChecks;
        const char* code;
    } cases[] = {
        {"voice file missing", data.root() + "/10001/Audio/none.amr", mediatest::realDecoder(), false, "0"},
        {"no WAV afterwards", notAmr, mediatest::realDecoder(), false, "1"},
        {"voice file gone between the checks", amr, mediatest::realDecoder(), true, "2"},
        {"library not loadable", amr, data.root() + "/no/libAud.so", false, "6"},
        {"library is no library", amr, notAmr, false, "6"},
        {"no Aud2Wav entry", amr, mediatest::fakeDecoder("fakeaud_noentry"), false, "7"},
    };
    for (const Case& c : cases) {
        // v1.amr is re-created on every pass because the between-checks case deletes it.
        QFile::remove(amr);
        data.put("10001/Audio/v1.amr", mediatest::amrClip(400));
        // Only the deleteBetweenChecks case installs a hook that removes the voice; every other
        // case installs an empty function.
        media::test::setBetweenChecksHook(c.deleteBetweenChecks ? std::function<void()>([&] { QFile::remove(amr); })
                                                                : std::function<void()>());
        const QString result = media::AudToWav(c.voice, c.library);
        EXPECT_EQ(result, QString::fromLatin1(c.code)) << c.what;
        // Every code returned must be recognised by isDecoderCode and must have a message, so no
        // failure can pass as a WAV path.
        EXPECT_TRUE(media::isDecoderCode(result)) << c.what;
        EXPECT_FALSE(media::decoderCodeMessage(result).isEmpty()) << c.what;
    }
}

TEST_F(VoiceDecoder, DecodesARealClipToTheTemporaryWav)
{
    const QString amr = data.put("10001/Audio/clip.amr", mediatest::amrClip(1000));
    // On success the result is a path, not a code, and it equals decodedWavPath(amr).
    const QString result = media::AudToWav(amr, mediatest::realDecoder());
    ASSERT_FALSE(media::isDecoderCode(result)) << result.toStdString();
    EXPECT_EQ(result, media::decodedWavPath(amr));
    EXPECT_EQ(wavFrames(result), 8000);  // 50 AMR-NB frames of 160 samples
}

TEST_F(VoiceDecoder, SameNameInAnotherConversationReplacesTheEarlierWav)
{
    // At 8000 frames a second, 400 ms gives 3200 frames and 800 ms gives 6400. Equal paths a and b
    // show that the WAV path depends on the voice's file name and not its folder, so the second
    // decode overwrites the first.
    const QString first = data.put("10001/Audio/same.amr", mediatest::amrClip(400));
    const QString second = data.put("other/Audio/same.amr", mediatest::amrClip(800));
    const QString a = media::AudToWav(first, mediatest::realDecoder());
    ASSERT_EQ(wavFrames(a), 3200);
    const QString b = media::AudToWav(second, mediatest::realDecoder());
    EXPECT_EQ(a, b);
    EXPECT_EQ(wavFrames(b), 6400);
}

TEST_F(VoiceDecoder, FailedDecodeIsNotTakenForAnEarlierWav)
{
    const QString good = data.put("10001/Audio/name.amr", mediatest::amrClip(400));
    const QString stale = media::AudToWav(good, mediatest::realDecoder());
    ASSERT_TRUE(QFileInfo::exists(stale));
    const QString broken = data.put("other/Audio/name.amr", "garbage");
    // The broken file has the same name, so it maps to the earlier WAV. The call returns "1" and
    // removes that WAV rather than returning it as though it were fresh.
    EXPECT_EQ(media::AudToWav(broken, mediatest::realDecoder()), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(stale));
}

TEST_F(VoiceDecoder, ReportsACallThatThrows)
{
    const QString amr = data.put("10001/Audio/t.amr", mediatest::amrClip(200));
    const QString wav = media::decodedWavPath(amr);
    // callAud2Wav reports Threw for a library whose call throws and Called for the real one, which
    // then leaves the WAV at the given path.
    EXPECT_EQ(media::callAud2Wav(mediatest::fakeDecoder("fakeaud_throws"), amr, wav), media::DecoderCall::Threw);
    EXPECT_EQ(media::callAud2Wav(mediatest::realDecoder(), amr, wav), media::DecoderCall::Called);
    EXPECT_TRUE(QFileInfo::exists(wav));
}
