// Cut, damaged and random AMR files: Aud2Wav keeps the whole frames before the damage and
// never crashes, and never leaves a temporary file behind.
#include "AmrClips.h"
#include "AudFileTest.h"
#include "AudLibrary.h"
#include "WavFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace audtest;

namespace {

// Adds a helper that runs one decode of in-memory bytes through the fixture's voice.amr and
// voice.wav pair, so a loop of cases in one test can reuse the scratch folder.
class AudDamaged : public AudFileTest {
protected:
    // Decodes `bytes`; the samples, or none when nothing was written.
    std::vector<short> decodeBytes(const QByteArray& bytes, int* result = nullptr)
    {
        // The last output is removed first so that an empty vector means nothing was written;
        // otherwise a voice.wav left by an earlier case would be read back as this decode's
        // samples.
        QFile::remove(dst);
        EXPECT_TRUE(testsupport::writeFile(src, bytes));
        const int r = aud.decode(src, dst);
        if (result)
            *result = r;
        return QFile::exists(dst) ? readWav(dst).samples : std::vector<short>();
    }
};

// Encodes a 700 Hz tone of `frames` frames, in mode 8 for wide band and mode 7 for narrow band,
// giving each test a known clip whose frame ends it can cut or insert at.
AmrClip clipOf(Band band, int frames)
{
    ToneSpec spec;
    spec.band = band;
    spec.mode = band == Band::Wide ? 8 : 7;
    spec.frames = frames;
    spec.frequency = 700.0;
    return encodeTone(spec);
}

// Builds a one-byte frame header with the type in bits 3 and up, bit 2 set and the low bits zero,
// e.g. type 9 gives 9 << 3 | 4 = 0x4C.
QByteArray frameTypeByte(int type) { return QByteArray(1, char(type << 3 | 0x04)); }

}  // namespace

TEST_F(AudDamaged, ACutFileDecodesItsWholeFrames)
{
    for (const Band band : {Band::Narrow, Band::Wide}) {
        const AmrClip clip = clipOf(band, 30);
        const std::vector<short> full = decodeBytes(clip.bytes);
        // The uncut decode is the reference: 30 frames must give exactly 30 frames of samples, and
        // every cut is compared with its start.
        ASSERT_EQ(full.size(), size_t(30 * clip.samplesPerFrame));
        struct Cut {
            int length;
            int wholeFrames;
        };
        // frameEnds[k] is the offset just past frame k, so a cut at frameEnds[k] keeps k + 1 whole
        // frames, and any length after that but short of frameEnds[k + 1] still keeps k + 1, e.g.
        // frameEnds[11] + 9 keeps 12.
        const Cut cuts[] = {
            {clip.frameEnds[0], 1},       {clip.frameEnds[16], 17},
            {clip.frameEnds[11] + 1, 12},  // only the next frame's first byte
            {clip.frameEnds[11] + 9, 12},  // the next frame half there
            {clip.frameEnds[29] - 1, 29},  // one byte short of the end
        };
        for (const Cut& cut : cuts) {
            int result = 0;
            const std::vector<short> part = decodeBytes(clip.bytes.left(cut.length), &result);
            EXPECT_EQ(result, AUD_OK) << cut.length;
            ASSERT_EQ(part.size(), size_t(cut.wholeFrames * clip.samplesPerFrame)) << cut.length;
            // The kept frames must have the same samples as in the full decode, not just the same
            // count.
            EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin())) << "cut at " << cut.length;
            EXPECT_EQ(files(), QStringList({"voice.amr", "voice.wav"}));
        }
    }
}

TEST_F(AudDamaged, AReservedFrameTypeEndsTheSound)
{
    struct Case {
        Band band;
        int type;
    };
    // Each reserved type goes in after the tenth frame with 40 filler bytes, so the output must be
    // exactly the 10 frames before it, with the 10 valid frames after it dropped.
    const Case cases[] = {
        {Band::Narrow, 9}, {Band::Narrow, 11}, {Band::Narrow, 14}, {Band::Wide, 10}, {Band::Wide, 13}};
    for (const Case& c : cases) {
        const AmrClip clip = clipOf(c.band, 20);
        QByteArray damaged = clip.bytes;
        damaged.insert(clip.frameEnds[9], frameTypeByte(c.type) + QByteArray(40, '\x55'));
        const std::vector<short> samples = decodeBytes(damaged);
        EXPECT_EQ(samples.size(), size_t(10 * clip.samplesPerFrame)) << "frame type " << c.type;
    }
}

TEST_F(AudDamaged, NoDataAndLostFramesCountAsFrames)
{
    struct Case {
        Band band;
        int type;
    };
    // Three headers of each of these types after frame ten must make 20 + 3 = 23 frames of output,
    // so each one yields a frame of samples and is not skipped.
    const Case cases[] = {{Band::Narrow, 15}, {Band::Wide, 14}, {Band::Wide, 15}};
    for (const Case& c : cases) {
        const AmrClip clip = clipOf(c.band, 20);
        QByteArray withGaps = clip.bytes;
        // A lone header byte with no payload counts as a whole frame of these types, and
        // repeated(3) puts three of them in a row.
        withGaps.insert(clip.frameEnds[9], frameTypeByte(c.type).repeated(3));
        const std::vector<short> samples = decodeBytes(withGaps);
        EXPECT_EQ(samples.size(), size_t(23 * clip.samplesPerFrame)) << "frame type " << c.type;
    }
}

TEST_F(AudDamaged, RandomBytesAfterTheMagicNeverCrashIt)
{
    // With a fixed seed the 300 buffers are the same on every run, so a failing buffer number can
    // be reproduced.
    std::mt19937 random(20130608);
    for (int i = 0; i < 300; ++i) {
        const Band band = i % 2 ? Band::Wide : Band::Narrow;
        // Only the magic is valid; after it come up to 2999 random bytes, and the band alternates
        // with the loop index.
        QByteArray bytes = magicOf(band);
        const int length = int(random() % 3000);
        for (int j = 0; j < length; ++j)
            bytes.append(char(random()));
        int result = 0;
        const std::vector<short> samples = decodeBytes(bytes, &result);
        const size_t perFrame = band == Band::Wide ? 320 : 160;
        // On success the output must be whole frames of 160 or 320 samples and no more frames than
        // there are bytes, since each frame takes at least its header byte; on failure the only
        // reason allowed is no whole frame, and only the source may remain.
        if (result == AUD_OK) {
            EXPECT_FALSE(samples.empty()) << "buffer " << i;
            EXPECT_EQ(samples.size() % perFrame, 0u) << "buffer " << i;
            EXPECT_LE(samples.size(), size_t(length) * perFrame) << "buffer " << i;
            EXPECT_EQ(files(), QStringList({"voice.amr", "voice.wav"})) << "buffer " << i;
        } else {
            EXPECT_EQ(result, AUD_NO_WHOLE_FRAME) << "buffer " << i;
            EXPECT_EQ(files(), QStringList({"voice.amr"})) << "buffer " << i;
        }
    }
}

TEST_F(AudDamaged, FramesWithRandomContentsAllDecode)
{
    // Valid frame headers of every defined type, with random bits as the speech data and
    // the quality flag set at random.
    const int narrowTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15};
    // Each size is a whole frame in bytes with its header, paired by index with the type list, so
    // the inner loop writes size - 1 payload bytes after the header.
    const int narrowBytes[] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1};
    const int wideTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15};
    const int wideBytes[] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1};
    std::mt19937 random(1370000000);
    for (int i = 0; i < 100; ++i) {
        const bool wide = i % 2;
        QByteArray bytes = magicOf(wide ? Band::Wide : Band::Narrow);
        // Each clip has 1 to 150 frames, all whole and of a defined type, so whatever the payload
        // bits the decode must succeed with exactly frames × 160 or 320 samples.
        const int frames = 1 + int(random() % 150);
        for (int f = 0; f < frames; ++f) {
            const int pick = int(random() % (wide ? 12 : 10));
            const int type = wide ? wideTypes[pick] : narrowTypes[pick];
            const int size = wide ? wideBytes[pick] : narrowBytes[pick];
            bytes.append(char(type << 3 | (random() % 2) << 2));
            for (int b = 1; b < size; ++b)
                bytes.append(char(random()));
        }
        int result = 0;
        const std::vector<short> samples = decodeBytes(bytes, &result);
        EXPECT_EQ(result, AUD_OK) << "clip " << i;
        EXPECT_EQ(samples.size(), size_t(frames) * (wide ? 320u : 160u)) << "clip " << i;
    }
}
