/*
 * Reads one level per 20 ms from a second decoding stream. For example, 16000 bytes of an 8000 Hz
 * mono file is 1 s, which gives n = 51; the 51st call finds the 8000 frames used up and returns
 * 0xFFFFFFFF.
 */
#include "media/LevelScan.h"

namespace media {

std::vector<std::uint32_t> scanLevels(const QString& wavPath, std::uint64_t playLength)
{
    std::vector<std::uint32_t> levels;
    const audio::Handle decoder = audio::streamCreateFile(wavPath, audio::StreamDecode);
    if (!decoder)
        return levels;
    const double seconds = audio::channelBytes2Seconds(decoder, playLength);
    const long long n = static_cast<long long>(seconds * 50 + 1);
    for (long long i = 0; i < n; ++i)
        levels.push_back(audio::channelGetLevel(decoder));
    audio::streamFree(decoder);
    return levels;
}

}  // namespace media
