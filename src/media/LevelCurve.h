#pragma once
// The voice player's level curve: one level value per 20 ms of a WAV file, and its
// picture (lime on black, left channel above the middle line, right channel below).
#include "media/AudioLayer.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace media {

// Opens `wavPath` a second time as a decoding stream and takes
// n = trunc(seconds x 50 + 1) levels, seconds being `playLength` bytes of that stream.
// Empty when the file cannot be opened.
std::vector<std::uint32_t> scanLevels(const QString& wavPath, std::uint64_t playLength);

// A picture levels.size() pixels wide and `height` high: black, with a lime line in
// column i from mid - left/32768 x mid to mid + right/32768 x mid (mid = height / 2).
// A level above 32768 (the "ended" answer) counts as silence.
QImage drawLevelPicture(const std::vector<std::uint32_t>& levels, int height);

}  // namespace media
