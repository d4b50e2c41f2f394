/*
 * Keeps one process-wide `Layer`, guarded by one mutex, that holds the SDL output device and every
 * stream. Each file is decoded in full into 16-bit samples when its stream is made. The SDL audio
 * thread's callback mixes every playing, non-decoding stream into one buffer, resampling by linear
 * interpolation, and collects the syncs it passes. It calls those syncs only after the mutex is
 * released. Decoding streams are never mixed; `channelGetLevel` moves their own `levelPos` forward
 * instead. Stream and sync handles come from one counter starting at 0x10000, so they never
 * collide and 0 stays the failure value.
 */
#include "media/AudioLayer.h"

#include <QFile>

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace media::audio {
namespace {

// `framePos` is a frame index; `channelSetSync` converts it from the caller's byte position.
struct Sync {
    Handle handle;
    SyncType type;
    std::uint64_t framePos;
    SyncProc proc;
};

// `state` holds an `Active` value. For playing streams, `pos` moves forward only in the audio
// callback.
struct Stream {
    std::vector<std::int16_t> samples;  // interleaved
    int channels = 1;
    int rate = 8000;
    std::int64_t frames = 0;
    bool decode = false;
    int state = Stopped;
    double pos = 0;             // play position in frames (fractional while resampling)
    std::int64_t levelPos = 0;  // decoding streams: next frame the level call measures
    std::vector<Sync> syncs;
};

struct Layer {
    std::mutex mutex;
    bool initialised = false;
    bool subsystemUp = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};
    std::map<Handle, std::unique_ptr<Stream>> streams;
    Handle nextHandle = 0x10000;
    // Set by failing calls and read by `lastError`. Successful calls leave it unchanged.
    QString error;
};

// A function-local static, built on first use; C++11 makes that construction thread-safe.
Layer& layer()
{
    static Layer l;
    return l;
}

// For example, 1000 frames of stereo give 1000 × 2 × 2 = 4000 bytes.
std::uint64_t bytesOf(const Stream& s, std::int64_t frames) { return std::uint64_t(frames) * s.channels * 2; }

// The caller must already hold the mutex, because a miss writes `l.error`.
Stream* find(Layer& l, Handle h)
{
    auto it = l.streams.find(h);
    if (it == l.streams.end()) {
        l.error = QStringLiteral("no such stream");
        return nullptr;
    }
    return it->second.get();
}

// One sample of a stream at a fractional frame position, linearly interpolated.
float sampleAt(const Stream& s, double pos, int channel)
{
    const std::int64_t i = std::int64_t(pos);
    const double frac = pos - double(i);
    // The channel is clamped to the stream's last channel, so a mono stream feeds the same sample
    // to both output channels.
    const int c = std::min(channel, s.channels - 1);
    const float a = s.samples[size_t(i * s.channels + c)];
    // At the last frame there is no next sample, so the value is held flat instead of reading past
    // the samples. Callers keep `pos` below `frames`.
    const float b = i + 1 < s.frames ? s.samples[size_t((i + 1) * s.channels + c)] : a;
    return float(a + (b - a) * frac);
}

using Fired = std::vector<std::pair<SyncProc, Handle>>;

// Mixes one playing stream into `mix` (device frames x device channels) and collects the
// syncs it passes.
void mixStream(Handle h, Stream& s, std::vector<float>& mix, int outFrames, int outChannels, int outRate, Fired& fired)
{
    // For example, an 8000 Hz stream on a 44100 Hz device gives a step of about 0.181, so each
    // source frame spans about 5.5 device frames.
    const double step = double(s.rate) / double(outRate);
    const double startPos = s.pos;
    int f = 0;
    for (; f < outFrames && s.pos < double(s.frames); ++f) {
        for (int c = 0; c < outChannels; ++c) {
            float v;
            // A mono device with a multi-channel stream gets the average of the first two
            // channels.
            if (outChannels == 1 && s.channels > 1)
                v = (sampleAt(s, s.pos, 0) + sampleAt(s, s.pos, 1)) / 2;
            else
                v = sampleAt(s, s.pos, c);
            // Streams are added together here. The sum is only clipped to 16 bits when the
            // callback writes its output.
            mix[size_t(f * outChannels + c)] += v;
        }
        s.pos += step;
    }
    for (const Sync& sync : s.syncs) {
        // A position sync fires when its frame lies in [startPos, new pos), the span this callback
        // covered. For example, going from 0 to about 185.8 fires a sync at frame 100.
        if (sync.type == SyncPos && double(sync.framePos) >= startPos && double(sync.framePos) < s.pos)
            fired.emplace_back(sync.proc, h);
    }
    // At the end, `pos` is pinned to `frames`, which is how `channelPlay` knows to start again
    // from 0.
    if (s.pos >= double(s.frames)) {
        s.pos = double(s.frames);
        s.state = Stopped;
        for (const Sync& sync : s.syncs) {
            if (sync.type == SyncEnd)
                fired.emplace_back(sync.proc, h);
        }
    }
}

// `len` is in bytes. The device was opened allowing only a frequency change, so samples are
// 16-bit. For example, 4096 bytes of stereo make 1024 frames. Sync procs run after the lock is
// released, so a proc may call back into this layer without deadlocking on the non-recursive
// mutex.
void SDLCALL audioCallback(void*, Uint8* out, int len)
{
    Layer& l = layer();
    Fired fired;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        const int outChannels = l.spec.channels;
        const int outFrames = len / int(sizeof(std::int16_t)) / outChannels;
        std::vector<float> mix(size_t(outFrames) * outChannels, 0.0f);
        for (auto& [h, s] : l.streams) {
            if (!s->decode && s->state == Playing)
                mixStream(h, *s, mix, outFrames, outChannels, l.spec.freq, fired);
        }
        auto* samples = reinterpret_cast<std::int16_t*>(out);
        for (size_t i = 0; i < mix.size(); ++i)
            samples[i] = std::int16_t(std::clamp(std::lround(mix[i]), -32768L, 32767L));
    }
    for (auto& [proc, channel] : fired) {
        if (proc)
            proc(channel);
    }
}

}  // namespace

std::uint32_t getVersion() { return kVersion; }

// Device n ≥ 1 is SDL's index n − 1, and anything below 1 passes a null name, which asks SDL for
// its default device. The rate falls back to 44100 Hz. Every failure after `SDL_InitSubSystem`
// undoes it. Unpausing at the end starts the callback.
bool init(int device, int freq)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.initialised) {
        l.error = QStringLiteral("already initialised");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        l.error = QString::fromUtf8(SDL_GetError());
        return false;
    }
    const char* name = nullptr;
    if (device >= 1) {
        name = SDL_GetAudioDeviceName(device - 1, 0);
        if (!name) {
            l.error = QStringLiteral("no such device");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    SDL_AudioSpec want{};
    want.freq = freq > 0 ? freq : 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = audioCallback;
    l.device = SDL_OpenAudioDevice(name, 0, &want, &l.spec, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (l.device == 0) {
        l.error = QString::fromUtf8(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    l.initialised = true;
    SDL_PauseAudioDevice(l.device, 0);
    return true;
}

// Streams are cleared even when `init` never succeeded, and the subsystem is quit only when it
// did.
void free()
{
    Layer& l = layer();
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        device = l.device;
        l.device = 0;
    }
    // Closing waits for the audio thread, which takes the mutex: it must not be held here.
    if (device != 0)
        SDL_CloseAudioDevice(device);
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.initialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    l.initialised = false;
    l.streams.clear();
}

bool isInitialised()
{
    std::lock_guard<std::mutex> lock(layer().mutex);
    return layer().initialised;
}

// The file is opened and decoded before the mutex is taken, so slow file reads never hold up the
// audio callback.
Handle streamCreateFile(const QString& file, std::uint32_t flags)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
    Layer& l = layer();
    if (!sf) {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.error = QString::fromUtf8(sf_strerror(nullptr));
        return 0;
    }
    auto s = std::make_unique<Stream>();
    s->channels = info.channels;
    s->rate = info.samplerate;
    s->decode = (flags & StreamDecode) != 0;
    bool ok = info.channels > 0 && info.samplerate > 0 && info.frames >= 0;
    if (ok) {
        s->samples.resize(size_t(info.frames) * info.channels);
        // A short read keeps only the frames really read, and `samples` is trimmed to match. A
        // file with zero frames still gives a valid, empty stream.
        s->frames = sf_readf_short(sf, s->samples.data(), info.frames);
        s->samples.resize(size_t(s->frames) * info.channels);
    }
    sf_close(sf);
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!ok) {
        l.error = QStringLiteral("unusable sound format");
        return 0;
    }
    const Handle h = l.nextHandle++;
    l.streams.emplace(h, std::move(s));
    return h;
}

// Erasing under the lock means the callback never sees a stream half freed. The stream's syncs go
// with it.
bool streamFree(Handle stream)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.streams.erase(stream) > 0;
}

std::uint64_t channelGetLength(Handle stream)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    const Stream* s = find(l, stream);
    return s ? bytesOf(*s, s->frames) : 0;
}

double channelBytes2Seconds(Handle stream, std::uint64_t bytes)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    const Stream* s = find(l, stream);
    if (!s)
        return -1;
    // For example, 16000 bytes of an 8000 Hz mono stream is 16000 / (8000 × 1 × 2) = 1 second. −1
    // means the handle is unknown.
    return double(bytes) / (double(s->rate) * s->channels * 2);
}

std::uint32_t channelGetLevel(Handle stream)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    Stream* s = find(l, stream);
    if (!s || !s->decode || s->levelPos >= s->frames)
        return 0xFFFFFFFFu;
    // The window is 20 ms of frames, at least 1: 8000 Hz gives 160 frames. Only the first two
    // channels are measured.
    const std::int64_t window = std::max(1, s->rate / 50);
    const std::int64_t end = std::min(s->frames, s->levelPos + window);
    int peak[2] = {0, 0};
    for (std::int64_t f = s->levelPos; f < end; ++f) {
        for (int c = 0; c < std::min(s->channels, 2); ++c)
            peak[c] = std::max(peak[c], std::abs(int(s->samples[size_t(f * s->channels + c)])));
    }
    s->levelPos = end;
    if (s->channels == 1)
        peak[1] = peak[0];
    // The absolute value of −32768 is 32768, which still fits in 16 bits, so each half stays at or
    // below 0x8000 and never reaches the all-ones ended answer.
    return std::uint32_t(peak[0]) | (std::uint32_t(peak[1]) << 16);
}

Handle channelSetSync(Handle stream, SyncType type, std::uint64_t pos, SyncProc proc)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    Stream* s = find(l, stream);
    if (!s || s->decode)
        return 0;
    const Handle h = l.nextHandle++;
    // The byte position becomes a frame index: 3200 bytes on a mono stream is frame 1600. Decoding
    // streams are refused because they are never mixed, so their syncs could never fire.
    s->syncs.push_back({h, type, pos / std::uint64_t(s->channels * 2), std::move(proc)});
    return h;
}

// Only the state changes here; the next callback starts mixing the stream.
bool channelPlay(Handle stream, bool restart)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    Stream* s = find(l, stream);
    if (!s)
        return false;
    if (s->decode || !l.initialised) {
        l.error = QStringLiteral("the stream cannot be played");
        return false;
    }
    if (restart || s->pos >= double(s->frames))
        s->pos = 0;
    s->state = Playing;
    return true;
}

// Only a playing stream can pause; any other state returns false and changes nothing.
bool channelPause(Handle stream)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    Stream* s = find(l, stream);
    if (!s || s->state != Playing)
        return false;
    s->state = Paused;
    return true;
}

int channelIsActive(Handle stream)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    const Stream* s = find(l, stream);
    return s ? s->state : Stopped;
}

std::uint64_t channelGetPosition(Handle stream)
{
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    const Stream* s = find(l, stream);
    if (!s)
        return std::uint64_t(-1);
    // Decoding streams report how far the level scan has got; played streams report `pos` cut to
    // whole frames. An unknown handle gives all ones.
    return bytesOf(*s, s->decode ? s->levelPos : std::int64_t(s->pos));
}

QString lastError()
{
    std::lock_guard<std::mutex> lock(layer().mutex);
    return layer().error;
}

}  // namespace media::audio
