// The voice decoder library's entry on arbitrary voice file bytes (fuzz_aud2wav, seeded with
// AMR files; fuzz_silk, seeded with SILK clips: hostile heads, packet counts and packets).
// Every result keeps its promise: success means a complete WAV (for a SILK head, 24 kHz mono
// of whole 20 ms frames), failure means no WAV at all.
#include "FuzzSupport.h"

#include "aud/Aud.h"
#include "aud/AudAccess.h"
#include "aud/SilkFormat.h"

#include <QFile>

#include <sndfile.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = fuzz::writeInput(QStringLiteral("voice.amr"), data, size);
    const QString target = fuzz::scratchDir() + QStringLiteral("voice.wav");
    const int result =
        Aud2Wav(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), AUD_ACCESS_STRING);
    // Success and the written file go together: callers judge by the file.
    if ((result == AUD_OK) != QFile::exists(target))
        __builtin_trap();
    if (result == AUD_OK && aud::silkHeadLength(data, size) > 0) {
        SF_INFO info{};
        SNDFILE* wav = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
        if (!wav || info.samplerate != aud::kSilkSampleRate || info.channels != 1 || info.frames <= 0
            || info.frames % aud::kSilkSamplesPerFrame != 0)
            __builtin_trap();
        sf_close(wav);
    }
    QFile::remove(target);
    return 0;
}
