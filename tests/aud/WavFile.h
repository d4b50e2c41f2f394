#pragma once
// Reading the decoder's WAV output with libsndfile, and measuring its sound.
#include <QString>

#include <vector>

namespace audtest {

struct WavContents {
    bool opened = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0;  // libsndfile's SF_FORMAT_* bits
    std::vector<short> samples;
};

WavContents readWav(const QString& path);

// Share of the signal's power that lies at `frequency` (Goertzel), 0..1 for a window of
// whole periods; near 1 for a clean tone at that frequency.
double toneShare(const std::vector<short>& samples, size_t from, size_t count, int sampleRate, double frequency);

double rms(const std::vector<short>& samples, size_t from, size_t count);

}  // namespace audtest
