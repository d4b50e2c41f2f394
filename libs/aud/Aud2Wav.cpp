// The library's entry: checks the caller, recognises the AMR flavour, decodes whole
// frames into a temporary WAV and renames it onto the destination.
#include "Aud.h"

#include "AmrDecoder.h"
#include "AmrFormat.h"
#include "AudAccess.h"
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

int decodeFile(const char* source, const char* destination)
{
    const std::unique_ptr<std::FILE, FileClose> in(std::fopen(source, "rb"));
    if (!in)
        return AUD_SOURCE_UNREADABLE;
    unsigned char head[16] = {};
    const std::size_t headLength = std::fread(head, 1, 9, in.get());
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
