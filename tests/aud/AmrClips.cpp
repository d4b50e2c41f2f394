/*
 * Builds an AMR file in memory: the band's magic line, then encoded frames of a sine tone followed
 * by optional silence, with the byte end of each frame recorded. Wide band runs at 16000 Hz with
 * 320 samples per frame, and narrow band at 8000 Hz with 160, so each frame is 20 ms. Silent
 * frames come from the zero-filled tail of the sample buffer.
 */
#include "AmrClips.h"

#include <opencore-amrnb/interf_enc.h>
#include <vo-amrwbenc/enc_if.h>

#include <cmath>
#include <vector>

namespace audtest {

QByteArray magicOf(Band band) { return band == Band::Wide ? QByteArray("#!AMR-WB\n") : QByteArray("#!AMR\n"); }

AmrClip encodeTone(const ToneSpec& spec)
{
    AmrClip clip;
    const bool wide = spec.band == Band::Wide;
    clip.sampleRate = wide ? 16000 : 8000;
    clip.samplesPerFrame = wide ? 320 : 160;
    clip.bytes = magicOf(spec.band);

    const int total = (spec.frames + spec.silentFrames) * clip.samplesPerFrame;
    const int toneSamples = spec.frames * clip.samplesPerFrame;
    std::vector<short> pcm(size_t(total), 0);
    // The phase advance per sample. At 1000 Hz in narrow band it is 2π·1000/8000, an eighth of a
    // turn, so one cycle spans 8 samples.
    const double step = 2.0 * 3.14159265358979323846 * spec.frequency / clip.sampleRate;
    for (int i = 0; i < toneSamples; ++i)
        pcm[size_t(i)] = short(std::lround(spec.amplitude * std::sin(step * i)));

    void* encoder = wide ? E_IF_init() : Encoder_Interface_init(spec.dtx ? 1 : 0);
    unsigned char packet[128];
    for (int f = 0; f < spec.frames + spec.silentFrames; ++f) {
        const short* in = pcm.data() + size_t(f) * size_t(clip.samplesPerFrame);
        const int n = wide ? E_IF_encode(encoder, spec.mode, in, packet, spec.dtx ? 1 : 0)
                           : Encoder_Interface_Encode(encoder, Mode(spec.mode), in, packet, 0);
        // A failed frame empties the whole clip, so a caller gets empty bytes and no frame ends
        // rather than a cut-off file.
        if (n <= 0) {
            clip.bytes.clear();
            clip.frameEnds.clear();
            break;
        }
        clip.bytes.append(reinterpret_cast<const char*>(packet), n);
        clip.frameEnds << clip.bytes.size();
    }
    // Each encoder handle is released with the exit call of the library that created it.
    if (wide)
        E_IF_exit(encoder);
    else
        Encoder_Interface_exit(encoder);
    return clip;
}

}  // namespace audtest
