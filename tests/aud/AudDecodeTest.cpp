// Aud2Wav decodes real AMR-NB and AMR-WB files (made here with the encoders from a tone)
// into WAV files with the right rate, length and sound.
#include "AmrClips.h"
#include "AudLibrary.h"
#include "WavFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sndfile.h>

using namespace audtest;

namespace {

// One parameter set: the band, the codec mode and the frequency of the tone given to the encoder.
struct DecodeCase {
    Band band;
    int mode;
    double frequency;
};

// Found by gtest through argument lookup, so a failing case prints as band, mode and frequency
// instead of raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << (c.band == Band::Wide ? "AMR-WB" : "AMR-NB") << " mode " << c.mode << " at " << c.frequency << " Hz";
}

// Loads the library and makes a fresh scratch folder for each parameter without the shared
// fixture, so the load check and its error message run inside the test body.
class AudDecodes : public ::testing::TestWithParam<DecodeCase> {
protected:
    AudLibrary aud;
    QTemporaryDir dir;
};

TEST_P(AudDecodes, ToneComesOutAtItsRateLengthAndFrequency)
{
    ASSERT_TRUE(aud.loaded()) << aud.error().toStdString();
    const DecodeCase& c = GetParam();
    ToneSpec spec;
    spec.band = c.band;
    spec.mode = c.mode;
    spec.frequency = c.frequency;
    spec.frames = 50;
    const AmrClip clip = encodeTone(spec);
    // One frame end per frame shows the encoder produced every frame that was asked for.
    ASSERT_EQ(clip.frameEnds.size(), spec.frames);

    const QString src = dir.filePath("voice.amr"), dst = dir.filePath("voice.wav");
    ASSERT_TRUE(testsupport::writeFile(src, clip.bytes));
    EXPECT_EQ(aud.decode(src, dst), AUD_OK);

    const WavContents wav = readWav(dst);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.sampleRate, clip.sampleRate);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(wav.samples.size(), size_t(spec.frames * clip.samplesPerFrame));

    // Past the codec's start-up, 0.4 s of output: most of its power at the tone, none
    // at an unrelated frequency, and about the level that went in.
    const size_t from = size_t(10 * clip.samplesPerFrame), count = size_t(clip.sampleRate * 2 / 5);
    // The window skips 10 frames and takes rate × 2 / 5 samples, e.g. 6400 at 16000 Hz; the check
    // at 1.7 times the tone is at a frequency the encoder was never given.
    const double atTone = toneShare(wav.samples, from, count, clip.sampleRate, c.frequency);
    const double elsewhere = toneShare(wav.samples, from, count, clip.sampleRate, c.frequency * 1.7);
    EXPECT_GT(atTone, 0.8);
    EXPECT_LT(elsewhere, 0.05);
    // A sine of spec.amplitude has an RMS of amplitude / √2, and the decoded RMS must lie between
    // half and one and a half times that.
    const double level = rms(wav.samples, from, count) / (spec.amplitude / std::sqrt(2.0));
    EXPECT_GT(level, 0.5);
    EXPECT_LT(level, 1.5);
    // Only the source and the WAV may be in the folder, so no temporary file is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"voice.amr", "voice.wav"}));
}

// Narrow-band modes 0 to 7 and wide-band modes 0 to 8 at 1000 Hz, plus a 440 Hz narrow case and a
// 3000 Hz wide case: 8 + 9 + 2 = 19 cases.
std::vector<DecodeCase> allModes()
{
    std::vector<DecodeCase> cases;
    for (int mode = 0; mode <= 7; ++mode)
        cases.push_back({Band::Narrow, mode, 1000.0});
    for (int mode = 0; mode <= 8; ++mode)
        cases.push_back({Band::Wide, mode, 1000.0});
    cases.push_back({Band::Narrow, 7, 440.0});
    cases.push_back({Band::Wide, 8, 3000.0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, AudDecodes, ::testing::ValuesIn(allModes()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             // Builds names such as NB_mode3_1000Hz with the frequency cut to an
                             // int; gtest needs every name to be unique and made only of letters,
                             // digits and underscores.
                             return std::string(info.param.band == Band::Wide ? "WB" : "NB") + "_mode"
                                    + std::to_string(info.param.mode) + "_" + std::to_string(int(info.param.frequency))
                                    + "Hz";
                         });

}  // namespace

// A WAV already at the destination must be replaced, and paths with a space and non-ASCII letters
// must reach the library intact through QFile::encodeName.
TEST(AudDecode, ReplacesAnEarlierWavAndTakesPathsWithBlanksAndChinese)
{
    AudLibrary aud;
    ASSERT_TRUE(aud.loaded()) << aud.error().toStdString();
    QTemporaryDir dir;
    const QString src = dir.filePath(QString::fromUtf8("语音 消息.amr"));
    const QString dst = dir.filePath(QString::fromUtf8("语音 消息.wav"));
    ToneSpec spec;
    spec.frames = 12;
    ASSERT_TRUE(testsupport::writeFile(src, encodeTone(spec).bytes));
    ASSERT_TRUE(testsupport::writeFile(dst, "an earlier decode of a voice file with the same name"));

    EXPECT_EQ(aud.decode(src, dst), AUD_OK);
    const WavContents wav = readWav(dst);
    ASSERT_TRUE(wav.opened);
    // The 12 × 160 samples expected assume that the spec's default band has 160 samples per frame.
    EXPECT_EQ(wav.samples.size(), size_t(12 * 160));
    // Two files in the folder means the old WAV was overwritten in place and not kept beside a new
    // one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(AudDecode, SilenceWithComfortNoiseAndNoDataFramesKeepsItsLength)
{
    AudLibrary aud;
    ASSERT_TRUE(aud.loaded()) << aud.error().toStdString();
    QTemporaryDir dir;
    for (const Band band : {Band::Narrow, Band::Wide}) {
        ToneSpec spec;
        spec.band = band;
        spec.mode = band == Band::Wide ? 2 : 7;
        spec.frames = 20;
        // 20 tone frames and then 40 silent ones with DTX on make 60 frames, and the output must
        // still have 60 frames of samples.
        spec.silentFrames = 40;
        spec.dtx = true;
        const AmrClip clip = encodeTone(spec);
        ASSERT_EQ(clip.frameEnds.size(), 60);
        // The encoder really sent frames other than speech during the silence.
        const int lastFrameStart = clip.frameEnds[58];
        // The frame type is in bits 3 to 6 of a frame's first byte, and frameEnds[58] is where the
        // 60th frame begins.
        const int lastType = (uchar(clip.bytes[lastFrameStart]) >> 3) & 0x0F;
        EXPECT_GE(lastType, band == Band::Wide ? 9 : 8);

        const QString src = dir.filePath("dtx.amr"), dst = dir.filePath("dtx.wav");
        ASSERT_TRUE(testsupport::writeFile(src, clip.bytes));
        EXPECT_EQ(aud.decode(src, dst), AUD_OK);
        const WavContents wav = readWav(dst);
        EXPECT_EQ(wav.sampleRate, clip.sampleRate);
        EXPECT_EQ(wav.samples.size(), size_t(60 * clip.samplesPerFrame));
    }
}
