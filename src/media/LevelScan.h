#pragma once
// The voice player's level scan: one level value per 20 ms of a WAV file.
#include "media/AudioLayer.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace media {

// Opens `wavPath` a second time as a decoding stream and takes
// n = trunc(seconds x 50 + 1) levels, seconds being `playLength` bytes of that stream.
// Empty when the file cannot be opened.
std::vector<std::uint32_t> scanLevels(const QString& wavPath, std::uint64_t playLength);

}  // namespace media
