// Aud2Wav on SILK v3 voice files as later QQ versions keep them, made here from a tone with
// the SILK SDK's own encoder: every head form decodes to 24 kHz WAV of the right length and
// pitch, the codec is told by content, and damaged or cut files fail with nothing written.
#include "AudFileTest.h"
#include "AudLibrary.h"
#include "WavFile.h"

#include "fixtures/SilkClip.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <random>

using namespace audtest;
using fixtures::SilkHead;

namespace {

// Every SILK clip here is encoded and decoded at 24000 Hz, so packet lengths and the expected WAV
// rate all come from these two constants.
constexpr int kRate = 24000;
constexpr int kPacket = 480;  // 20 ms at 24 kHz

// Builds a sine of `packets` × 480 samples at kRate, rounded to short; the level checks divide by
// the RMS of the default 8000 amplitude.
std::vector<short> tone(double frequency, int packets, double amplitude = 8000.0)
{
    std::vector<short> pcm(size_t(packets * kPacket));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short(std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * frequency * double(i) / kRate)));
    return pcm;
}

using testsupport::readAll;

// Upward zero crossings per second over `count` samples from `from`.
double crossingsPerSecond(const std::vector<short>& samples, size_t from, size_t count)
{
    // A crossing is a sample below 0 followed by one at or above 0; dividing by count / kRate
    // seconds gives a rate, e.g. 1000 crossings in 24000 samples is 1000 per second, which for a
    // clean tone is its frequency.
    int crossings = 0;
    for (size_t i = from + 1; i < from + count && i < samples.size(); ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    // The divisor is the requested count even when the samples run out first, so a short output
    // reads as a lower rate.
    return crossings * double(kRate) / double(count);
}

// Returns the result code and fills `wav` only when a WAV was written; the old output is removed
// first, so an empty WavContents means nothing was made.
class SilkDecode : public AudFileTest {
protected:
    int decodeBytes(const QByteArray& bytes, WavContents* wav = nullptr)
    {
        QFile::remove(dst);
        EXPECT_TRUE(testsupport::writeFile(src, bytes));
        const int result = aud.decode(src, dst);
        if (wav)
            *wav = QFile::exists(dst) ? readWav(dst) : WavContents();
        return result;
    }
};

}  // namespace

TEST_F(SilkDecode, EveryHeadFormGivesTheToneAtItsLengthAndPitch)
{
    struct Case {
        SilkHead head;
        bool endMark;
        double frequency;
        const char* name;
    };
    // One case for each head form, two with the end mark, each at its own pitch so that swapped
    // clips would show.
    const Case cases[] = {
        {SilkHead::Tencent, false, 440.0, "0x02 #!SILK_V3"},
        {SilkHead::Plain, true, 1000.0, "#!SILK_V3 with end mark"},
        {SilkHead::Plain, false, 300.0, "#!SILK_V3"},
        {SilkHead::AmrLine, false, 700.0, "#!AMR #!SILK_V3"},
        {SilkHead::AmrLineTencent, true, 1500.0, "#!AMR 0x02 #!SILK_V3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 75 packets of 480 samples, so the decode must give exactly 36000 samples.
        const int packets = 75;  // 1.5 s
        const fixtures::SilkClip clip = fixtures::encodeSilk(tone(c.frequency, packets), c.head, c.endMark);
        ASSERT_EQ(clip.packetEnds.size(), packets);
        // Checks that the encoder really wrote the head form named, so passing tells something
        // about that form.
        ASSERT_TRUE(clip.bytes.startsWith(fixtures::silkHeadBytes(c.head)));

        WavContents wav;
        ASSERT_EQ(decodeBytes(clip.bytes, &wav), AUD_OK);
        ASSERT_TRUE(wav.opened);
        EXPECT_EQ(wav.sampleRate, kRate);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(wav.samples.size(), size_t(packets * kPacket));

        // Past the codec's start-up, one second: the pitch by zero crossings and by the
        // share of power at the tone, nothing at an unrelated frequency, about the level.
        const size_t from = size_t(10 * kPacket), count = size_t(kRate);
        // The zero crossings must be within 2% of the tone, e.g. 980 to 1020 for 1000 Hz, and the
        // tone at 1.37 times the frequency must hold under 5% of the power.
        EXPECT_NEAR(crossingsPerSecond(wav.samples, from, count), c.frequency, c.frequency * 0.02);
        EXPECT_GT(toneShare(wav.samples, from, count, kRate, c.frequency), 0.8);
        EXPECT_LT(toneShare(wav.samples, from, count, kRate, c.frequency * 1.37), 0.05);
        // 8000 / √2 is the RMS of the input sine of amplitude 8000.
        const double level = rms(wav.samples, from, count) / (8000.0 / std::sqrt(2.0));
        EXPECT_GT(level, 0.5);
        EXPECT_LT(level, 1.5);
        EXPECT_EQ(files(), QStringList({"voice.amr", "voice.wav"}));
    }
}

TEST_F(SilkDecode, TheCodecIsToldByContentNotByName)
{
    const fixtures::SilkClip clip = fixtures::encodeSilk(tone(500.0, 20), SilkHead::Tencent, false);
    // Names that suggest SILK, WAV, nothing at all or AMR must all decode the same bytes, so the
    // codec comes from content; each round removes its files so the next one starts clean.
    for (const char* name : {"clip.slk", "clip.wav", "clip", "clip.amr.txt"}) {
        const QString path = dir.filePath(name), out = dir.filePath(QStringLiteral("out.wav"));
        ASSERT_TRUE(testsupport::writeFile(path, clip.bytes));
        EXPECT_EQ(aud.decode(path, out), AUD_OK) << name;
        EXPECT_EQ(readWav(out).samples.size(), size_t(20 * kPacket)) << name;
        QFile::remove(out);
        QFile::remove(path);
    }
}

TEST_F(SilkDecode, AnUnsentPacketIsConcealedAndTheEndMarkEndsTheSound)
{
    const fixtures::SilkClip clip = fixtures::encodeSilk(tone(600.0, 30), SilkHead::Tencent, false);
    WavContents whole;
    ASSERT_EQ(decodeBytes(clip.bytes, &whole), AUD_OK);

    QByteArray withGap = clip.bytes;
    // Inserts two zero two-byte counts after the 15th packet, each an empty packet that still
    // yields 480 samples, so 30 + 2 = 32 packets come out.
    withGap.insert(clip.packetEnds[14], QByteArray(4, '\0'));  // two packets of 0 bytes
    WavContents gap;
    ASSERT_EQ(decodeBytes(withGap, &gap), AUD_OK);
    EXPECT_EQ(gap.samples.size(), size_t(32 * kPacket));
    // Only the first 15 packets are compared with the whole decode, because concealment changes
    // the sound from the gap on.
    EXPECT_TRUE(std::equal(whole.samples.begin(), whole.samples.begin() + 15 * kPacket, gap.samples.begin()));

    // Whatever follows the end mark is not sound.
    QByteArray marked = clip.bytes.left(clip.packetEnds[19]) + QByteArray("\xff\xff", 2) + QByteArray(300, '\x5a');
    WavContents ended;
    ASSERT_EQ(decodeBytes(marked, &ended), AUD_OK);
    // The end mark after 20 packets must cut the output at exactly 20 packets, and those samples
    // must equal the start of the whole decode.
    ASSERT_EQ(ended.samples.size(), size_t(20 * kPacket));
    EXPECT_TRUE(std::equal(ended.samples.begin(), ended.samples.end(), whole.samples.begin()));
}

TEST_F(SilkDecode, DamagedCutAndEmptyFilesFailAndWriteNothing)
{
    const fixtures::SilkClip clip = fixtures::encodeSilk(tone(800.0, 30), SilkHead::Tencent, false);
    const QByteArray head = fixtures::silkHeadBytes(SilkHead::Tencent);
    const int at = clip.packetEnds[9];  // start of the eleventh packet
    // Overwrites the eleventh packet's two-byte little-endian count, e.g. 1025 becomes 0x01 then
    // 0x04, and -2 becomes 0xFE then 0xFF.
    auto withCount = [&](int count) {
        QByteArray bytes = clip.bytes;
        bytes[at] = char(count & 0xFF);
        bytes[at + 1] = char((count >> 8) & 0xFF);
        return bytes;
    };
    QByteArray garbled = clip.bytes;
    // Keeps the eleventh packet's count but fills its payload with 0xFF, from just after the count
    // to the packet's end.
    for (int i = at + 2; i < clip.packetEnds[10]; ++i)
        garbled[i] = char(0xFF);
    struct Case {
        const char* name;
        QByteArray bytes;
        int result;
    };
    // Unlike AMR, damage after a valid start is AUD_DAMAGED and not a partial success; a head with
    // no packet that decodes is AUD_NO_WHOLE_FRAME, and these heads that are off by a byte or cut
    // short are AUD_NOT_AMR.
    const Case cases[] = {
        {"cut inside a packet", clip.bytes.left(clip.packetEnds[19] - 5), AUD_DAMAGED},
        {"cut inside a count", clip.bytes.left(clip.packetEnds[19] + 1), AUD_DAMAGED},
        {"a count past the end of the file", withCount(0x7FFF), AUD_DAMAGED},
        {"a count larger than any packet", withCount(1025), AUD_DAMAGED},
        {"a negative count other than the end mark", withCount(-2), AUD_DAMAGED},
        {"a packet of bytes the decoder rejects", garbled, AUD_DAMAGED},
        {"the head alone", head, AUD_NO_WHOLE_FRAME},
        {"the head and the end mark", head + QByteArray("\xff\xff", 2), AUD_NO_WHOLE_FRAME},
        {"only unsent packets", head + QByteArray(6, '\0'), AUD_NO_WHOLE_FRAME},
        {"a head one letter off", QByteArray("\x02#!SILK_V2") + clip.bytes.mid(head.size()), AUD_NOT_AMR},
        {"another first byte", QByteArray("\x03#!SILK_V3") + clip.bytes.mid(head.size()), AUD_NOT_AMR},
        {"a cut head", QByteArray("\x02#!SILK_"), AUD_NOT_AMR},
    };
    // Each case starts with an earlier WAV at the destination, so a failed decode is also shown
    // not to overwrite it.
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::writeFile(dst, "an earlier decode"));
        ASSERT_TRUE(testsupport::writeFile(src, c.bytes));
        EXPECT_EQ(aud.decode(src, dst), c.result) << c.name;
        // The earlier WAV is left as it was and no temporary file stays behind.
        EXPECT_EQ(readAll(dst), QByteArray("an earlier decode")) << c.name;
        EXPECT_EQ(files(), QStringList({"voice.amr", "voice.wav"})) << c.name;
    }
}

TEST_F(SilkDecode, RandomPacketsNeverCrashIt)
{
    // Each buffer is the head and then 1 to 40 packets with correct counts below 120 and random
    // bytes, so the framing stays sound and only the content is random.
    std::mt19937 random(20130608);
    const QByteArray head = fixtures::silkHeadBytes(SilkHead::Tencent);
    int decoded = 0;
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = head;
        const int packets = 1 + int(random() % 40);
        for (int p = 0; p < packets; ++p) {
            const int count = int(random() % 120);
            bytes.append(char(count & 0xFF)).append(char(count >> 8));
            for (int j = 0; j < count; ++j)
                bytes.append(char(random()));
        }
        WavContents wav;
        const int result = decodeBytes(bytes, &wav);
        if (result == AUD_OK) {
            ++decoded;
            EXPECT_EQ(wav.sampleRate, kRate) << "buffer " << i;
            EXPECT_EQ(wav.samples.size() % kPacket, 0u) << "buffer " << i;
            // Allows up to 5 × 480 samples for each packet written, which only rules out runaway
            // output.
            EXPECT_LE(wav.samples.size(), size_t(packets * 5 * kPacket)) << "buffer " << i;
            EXPECT_EQ(files(), QStringList({"voice.amr", "voice.wav"})) << "buffer " << i;
        } else {
            // Random content may be damaged or give no whole frame; any other code, AUD_NOT_AMR
            // for one, would mean the valid head was misread.
            EXPECT_TRUE(result == AUD_DAMAGED || result == AUD_NO_WHOLE_FRAME) << "buffer " << i << ": " << result;
            EXPECT_EQ(files(), QStringList({"voice.amr"})) << "buffer " << i;
        }
    }
    // Stores how many of the 300 buffers decoded as a property in the test report, without
    // asserting on it.
    RecordProperty("decoded", decoded);
}
