#pragma once
// The program's audio layer: the operations the voice player needs, with the meanings
// the BASS 2.4 library gave them, on SDL2 audio output and libsndfile.
//
// - Streams are read from WAV (any file libsndfile opens) as 16-bit samples.
// - Lengths and positions are in bytes of 16-bit PCM: frames x channels x 2.
// - A decoding stream is never played; each level call measures its next 20 ms.
// - Syncs are called on the audio thread; a window must post their effect to its thread.
// - Streams can be made without an output device (init failed or not called); playing
//   them then fails quietly.
#include <QString>

#include <cstdint>
#include <functional>

namespace media::audio {

using Handle = std::uint32_t;  // 0 is never a valid handle

// High 16 bits: the BASS version whose operations this layer offers (2.4).
constexpr std::uint32_t kVersion = 0x02040000;
constexpr std::uint32_t StreamDecode = 0x200000;  // a decoding stream (level scan)

enum Active { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };
enum SyncType { SyncPos = 0, SyncEnd = 2 };

// Called on the audio thread with the channel that reached the position or its end.
using SyncProc = std::function<void(Handle channel)>;

std::uint32_t getVersion();

// Opens the output device (-1: the default one; n >= 1: the n-th device SDL lists) at
// `freq` Hz. False when there is no device or the layer is already initialised.
bool init(int device, int freq);
// Closes the output device and frees every stream.
void free();
bool isInitialised();

// A stream from a sound file; 0 when the file cannot be opened.
Handle streamCreateFile(const QString& file, std::uint32_t flags);
bool streamFree(Handle stream);

std::uint64_t channelGetLength(Handle stream);
double channelBytes2Seconds(Handle stream, std::uint64_t bytes);

// Decoding streams: the peak of the next 20 ms per channel, 0..32768, left in the low 16
// bits and right in the high 16 (a mono stream gives its level in both). 0xFFFFFFFF when
// the stream has ended or is not a decoding stream.
std::uint32_t channelGetLevel(Handle stream);

// Registers `proc` for when playback passes byte position `pos` (SyncPos) or reaches the
// end (SyncEnd; `pos` unused). Returns a sync handle, 0 on failure.
Handle channelSetSync(Handle stream, SyncType type, std::uint64_t pos, SyncProc proc);

// Starts or resumes playing. With `restart` false a paused stream goes on where it
// stopped; a stream that played to its end starts again from the beginning.
bool channelPlay(Handle stream, bool restart);
bool channelPause(Handle stream);
int channelIsActive(Handle stream);
std::uint64_t channelGetPosition(Handle stream);

// What went wrong in the last failed call, for diagnostics.
QString lastError();

}  // namespace media::audio
