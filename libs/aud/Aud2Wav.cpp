// The library's entry: checks the caller, recognises the codec by the file's head (SILK v3
// or an AMR flavour), decodes into a temporary WAV and renames it onto the destination.
#include "Aud.h"

#include "AmrDecoder.h"
#include "AmrFormat.h"
#include "AudAccess.h"
#include "SilkDecoder.h"
#include "SilkFormat.h"
#include "TempWav.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace aud {
namespace {

// A WAV data chunk must stay below 4 GiB; stop well before that.
constexpr long long kMaxSamples = 1LL << 30;

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// SILK packets after the head, up to the end of the file or the end mark. Unlike AMR,
// a packet cut short or one the SDK finds damaged fails the whole file: the counts that
// frame the packets can no longer be trusted.
int decodeSilk(std::FILE* in, const char* destination)
{
    SilkDecoder decoder;
    if (!decoder.ready())
        return AUD_INTERNAL_ERROR;
    TempWav wav;
    bool opened = false;
    bool decodedAny = false;
    unsigned char packet[kSilkMaxPacketBytes];
    short samples[kSilkMaxPacketSamples];
    long long written = 0;
    for (;;) {
        unsigned char countBytes[2];
        const std::size_t got = std::fread(countBytes, 1, 2, in);
        if (got == 0 && std::feof(in))
            break;
        if (got != 2)
            return std::ferror(in) ? AUD_SOURCE_UNREADABLE : AUD_DAMAGED;
        const int count = int(short(countBytes[0] | countBytes[1] << 8));
        if (count == -1)
            break;  // the end mark
        if (count < 0 || std::size_t(count) > kSilkMaxPacketBytes)
            return AUD_DAMAGED;
        if (std::fread(packet, 1, std::size_t(count), in) != std::size_t(count))
            return std::ferror(in) ? AUD_SOURCE_UNREADABLE : AUD_DAMAGED;
        if (written + kSilkMaxPacketSamples > kMaxSamples)
            break;
        int produced = 0;
        if (count == 0) {
            produced = decoder.conceal(samples);  // a packet that was not sent
        } else {
            produced = decoder.decode(packet, count, samples);
            if (produced < 0)
                return AUD_DAMAGED;
            decodedAny = true;
        }
        if (!opened) {
            if (!wav.open(destination, kSilkSampleRate))
                return AUD_WRITE_FAILED;
            opened = true;
        }
        if (!wav.write(samples, produced))
            return AUD_WRITE_FAILED;
        written += produced;
    }
    if (!decodedAny)
        return AUD_NO_WHOLE_FRAME;
    return wav.commit() ? AUD_OK : AUD_WRITE_FAILED;
}

int decodeFile(const char* source, const char* destination)
{
    const std::unique_ptr<std::FILE, FileClose> in(std::fopen(source, "rb"));
    if (!in)
        return AUD_SOURCE_UNREADABLE;
    unsigned char head[kSilkMaxHeadLength] = {};
    const std::size_t headLength = std::fread(head, 1, sizeof head, in.get());
    if (const std::size_t silkHead = silkHeadLength(head, headLength)) {
        if (std::fseek(in.get(), long(silkHead), SEEK_SET) != 0)
            return AUD_SOURCE_UNREADABLE;
        return decodeSilk(in.get(), destination);
    }
    const AmrFormat* format = detectFormat(head, headLength);
    if (!format)
        return AUD_NOT_AMR;
    if (std::fseek(in.get(), long(format->magicLength), SEEK_SET) != 0)
        return AUD_SOURCE_UNREADABLE;

    AmrDecoder decoder(*format);
    if (!decoder.ready())
        return AUD_INTERNAL_ERROR;
    TempWav wav;
    bool opened = false;
    short samples[320];
    long long written = 0;
    for (;;) {
        const int toc = std::fgetc(in.get());
        if (toc == EOF)
            break;
        const std::size_t bytes = frameBytes(*format, static_cast<unsigned char>(toc));
        if (bytes == 0)
            break;  // a reserved frame type: its size is unknown, so nothing after it can be found
        unsigned char frame[kMaxFrameBytes] = {};
        frame[0] = static_cast<unsigned char>(toc);
        if (std::fread(frame + 1, 1, bytes - 1, in.get()) != bytes - 1)
            break;  // cut short: keep the whole frames before it
        if (written + format->samplesPerFrame > kMaxSamples)
            break;
        if (!opened) {
            if (!wav.open(destination, format->sampleRate))
                return AUD_WRITE_FAILED;
            opened = true;
        }
        decoder.decode(frame, samples);
        if (!wav.write(samples, format->samplesPerFrame))
            return AUD_WRITE_FAILED;
        written += format->samplesPerFrame;
    }
    if (std::ferror(in.get()))
        return AUD_SOURCE_UNREADABLE;
    if (!opened)
        return AUD_NO_WHOLE_FRAME;
    return wav.commit() ? AUD_OK : AUD_WRITE_FAILED;
}

}  // namespace
}  // namespace aud

extern "C" int Aud2Wav(const char* src, const char* dst, const char* access)
{
    if (!src || !dst || !access)
        return AUD_BAD_ARGUMENT;
    if (std::strcmp(access, AUD_ACCESS_STRING) != 0)
        return AUD_ACCESS_DENIED;
    try {
        return aud::decodeFile(src, dst);
    } catch (const std::bad_alloc&) {
        return AUD_INTERNAL_ERROR;
    } catch (...) {
        return AUD_INTERNAL_ERROR;
    }
}
