/*
 * Reads a WAV with libsndfile into interleaved 16-bit samples and measures it: toneShare runs a
 * Goertzel filter over a window, and rms takes the root mean square. Both windows stop at the end
 * of the samples but still divide by the requested count.
 */
#include "WavFile.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>

namespace audtest {

WavContents readWav(const QString& path)
{
    WavContents wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return wav;
    wav.opened = true;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.samples.resize(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_read_short(file, wav.samples.data(), sf_count_t(wav.samples.size()));
    // Shrinks to what was actually read, so a cut-short file gives fewer samples and not trailing
    // zeros.
    wav.samples.resize(size_t(got));
    sf_close(file);
    return wav;
}

double toneShare(const std::vector<short>& samples, size_t from, size_t count, int sampleRate, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * 3.14159265358979323846 * frequency / sampleRate);
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double x = samples[i];
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += x * x;
    }
    // A silent or empty window returns 0 instead of dividing by zero.
    if (energy == 0)
        return 0;
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * power / (double(count) * energy);
}

double rms(const std::vector<short>& samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

}  // namespace audtest
