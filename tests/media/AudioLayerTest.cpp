// The audio layer on SDL's dummy driver: lengths, the level scan and its picture, play,
// pause and resume, and the syncs at the start and the end.
#include "MediaTestData.h"

#include "media/AudioLayer.h"
#include "media/LevelCurve.h"

#include <QColor>
#include <QImage>

#include <atomic>

#include <gtest/gtest.h>

namespace audio = media::audio;

namespace {

// Each test gets a fresh data folder. TearDown frees the audio layer after every test, so a device
// opened by one test's init never carries into the next; FailsQuietlyWithoutADeviceOrAFile relies
// on starting uninitialised.
class AudioLayer : public ::testing::Test {
protected:
    void TearDown() override { audio::free(); }
    // A write failure here is only an EXPECT, so the test goes on and normally stops at the next
    // ASSERT on the stream handle.
    QString wav(const char* name, int channels, int rate, int frames,
                const std::function<std::int16_t(int, int)>& sample)
    {
        const QString path = data.root() + "/" + name;
        EXPECT_TRUE(mediatest::writeWav(path, channels, rate, frames, sample));
        return path;
    }
    mediatest::DataFolder data;
};

// Holds -amplitude for frames 0-9, +amplitude for frames 10-19, and so on. Any block of at least
// 20 frames therefore peaks at exactly amplitude; a 20 ms block at 8000 Hz holds 160 frames.
std::int16_t square(int frame, int amplitude) { return std::int16_t((frame / 10) % 2 ? amplitude : -amplitude); }

}  // namespace

// 24000 mono frames at 8000 Hz make 3 s. The length 48000 is 24000 frames times 2 bytes per 16-bit
// sample. 3 s in 20 ms steps gives 150 levels plus one ended answer, and the picture draws one
// column per level.
TEST_F(AudioLayer, ThreeSecondClipGives151Levels)
{
    const QString path = wav("three.wav", 1, 8000, 24000, [](int f, int) { return square(f, 1000); });
    const audio::Handle play = audio::streamCreateFile(path, 0);
    ASSERT_NE(play, 0u);
    EXPECT_EQ(audio::channelGetLength(play), 48000u);
    const std::vector<std::uint32_t> levels = media::scanLevels(path, audio::channelGetLength(play));
    EXPECT_EQ(levels.size(), 151u);
    EXPECT_EQ(levels.back(), 0xFFFFFFFFu);  // the 151st call finds the stream ended
    EXPECT_EQ(media::drawLevelPicture(levels, 57).width(), 151);
}

// Each level keeps the left peak in the low 16 bits and the right peak in the high 16. 66150
// frames at 44100 Hz make 1.5 s: 50 loud blocks, then 25 silent ones, then the ended marker.
TEST_F(AudioLayer, LevelsArePeaksPer20msLeftLowRightHigh)
{
    // One second: left loud, right quiet; then half a second of silence.
    const QString path = wav("stereo.wav", 2, 44100, 66150, [](int f, int c) {
        if (f >= 44100)
            return std::int16_t(0);
        return square(f, c == 0 ? 20000 : 3000);
    });
    const audio::Handle decoder = audio::streamCreateFile(path, audio::StreamDecode);
    ASSERT_NE(decoder, 0u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(audio::channelGetLevel(decoder), 20000u | (3000u << 16)) << i;
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(audio::channelGetLevel(decoder), 0u) << i;
    EXPECT_EQ(audio::channelGetLevel(decoder), 0xFFFFFFFFu);

    // One 20 ms block whose lowest sample is -32768. The peak is its magnitude, 32768, which an
    // int16 cannot hold, and a mono clip reports it in both halves.
    const QString mono = wav("mono.wav", 1, 8000, 160, [](int f, int) { return std::int16_t(f == 7 ? -32768 : 5); });
    const audio::Handle monoDecoder = audio::streamCreateFile(mono, audio::StreamDecode);
    EXPECT_EQ(audio::channelGetLevel(monoDecoder), 32768u | (32768u << 16));
}

// With height 57 and middle row 28, column 0 is lit from 28 - int(0.610 * 28) = 11 down to 28 +
// int(0.092 * 28) = 30. Column 1 has a full left peak and a silent right; column 2 is the ended
// marker. Lit means pure green.
TEST_F(AudioLayer, LevelPictureDrawsLeftAboveAndRightBelowTheMiddle)
{
    const int height = 57, mid = 28;
    const QImage picture = media::drawLevelPicture({20000u | (3000u << 16), 32768u, 0xFFFFFFFFu}, height);
    ASSERT_EQ(picture.size(), QSize(3, height));
    auto lit = [&](int x, int y) { return picture.pixelColor(x, y) == QColor(0, 255, 0); };
    const int up = mid - int(20000.0 / 32768 * mid), down = mid + int(3000.0 / 32768 * mid);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(lit(0, y), y >= up && y <= down) << "column 0, row " << y;
    EXPECT_TRUE(lit(1, 0));           // a full-scale peak reaches the top
    EXPECT_FALSE(lit(1, mid + 1));    // and nothing below for a silent right channel
    for (int y = 0; y < height; ++y)  // the "ended" answer draws only the middle point
        EXPECT_EQ(lit(2, y), y == mid) << "column 2, row " << y;
}

TEST_F(AudioLayer, PauseKeepsThePositionAndPlayResumesFromIt)
{
    // Playing needs init. On the dummy driver the position still advances, so waiting for it to
    // leave 0 shows that playback began.
    ASSERT_TRUE(audio::init(-1, 44100)) << audio::lastError().toStdString();
    const QString path = wav("long.wav", 1, 8000, 80000, [](int f, int) { return square(f, 800); });
    const audio::Handle play = audio::streamCreateFile(path, 0);
    ASSERT_TRUE(audio::channelPlay(play, false));
    ASSERT_TRUE(mediatest::waitUntil([&] { return audio::channelGetPosition(play) > 0; }));
    ASSERT_TRUE(audio::channelPause(play));
    EXPECT_EQ(audio::channelIsActive(play), audio::Paused);
    const std::uint64_t paused = audio::channelGetPosition(play);
    // A predicate that never holds turns waitUntil into a 150 ms pause that keeps events running;
    // its false result is ignored.
    mediatest::waitUntil([] { return false; }, 150);
    EXPECT_EQ(audio::channelGetPosition(play), paused);

    // Play after a pause resumes from the paused position rather than from 0.
    ASSERT_TRUE(audio::channelPlay(play, false));
    EXPECT_EQ(audio::channelIsActive(play), audio::Playing);
    EXPECT_GE(audio::channelGetPosition(play), paused);
    EXPECT_TRUE(mediatest::waitUntil([&] { return audio::channelGetPosition(play) > paused; }));
}

TEST_F(AudioLayer, SyncsArriveAtTheStartAndTheEndAndPlayAfterTheEndStartsOver)
{
    ASSERT_TRUE(audio::init(-1, 44100));
    // 1600 frames at 8000 Hz make 0.2 s. The counters are atomics so the test thread can read them
    // whatever thread runs the sync callbacks.
    const QString path = wav("short.wav", 1, 8000, 1600, [](int f, int) { return square(f, 800); });
    const audio::Handle play = audio::streamCreateFile(path, 0);
    std::atomic<int> starts{0}, ends{0};
    ASSERT_NE(audio::channelSetSync(play, audio::SyncPos, 0, [&](audio::Handle) { ++starts; }), 0u);
    ASSERT_NE(audio::channelSetSync(play, audio::SyncEnd, 0, [&](audio::Handle) { ++ends; }), 0u);
    ASSERT_TRUE(audio::channelPlay(play, false));
    ASSERT_TRUE(mediatest::waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(audio::channelIsActive(play), audio::Stopped);
    EXPECT_EQ(audio::channelGetPosition(play), audio::channelGetLength(play));

    // Playing again after the end starts over, so the sync at position 0 fires a second time.
    ASSERT_TRUE(audio::channelPlay(play, false));
    ASSERT_TRUE(mediatest::waitUntil([&] { return ends == 2; }));
    EXPECT_EQ(starts, 2);
}

TEST_F(AudioLayer, FailsQuietlyWithoutADeviceOrAFile)
{
    const QString notSound = data.put("x.wav", "not a sound file");
    EXPECT_EQ(audio::streamCreateFile(notSound, 0), 0u);
    EXPECT_EQ(audio::streamCreateFile(data.root() + "/missing.wav", 0), 0u);

    // Without init a stream can still be read and scanned, but not played.
    const QString path = wav("quiet.wav", 1, 8000, 800, [](int f, int) { return square(f, 100); });
    // Even without init the stream is created and scanned. 800 frames at 8000 Hz make 0.1 s, which
    // gives five 20 ms levels plus the ended answer: six.
    const audio::Handle play = audio::streamCreateFile(path, 0);
    ASSERT_NE(play, 0u);
    EXPECT_FALSE(audio::channelPlay(play, false));
    EXPECT_EQ(audio::channelIsActive(play), audio::Stopped);
    EXPECT_EQ(media::scanLevels(path, audio::channelGetLength(play)).size(), 6u);
}
