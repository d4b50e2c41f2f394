#pragma once
// The voice player's level curve: the picture of the scanned levels (lime on black, left
// channel above the middle line, right channel below).
#include "media/LevelScan.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace media {

// A picture levels.size() pixels wide and `height` high: black, with a lime line in
// column i from mid - left/32768 x mid to mid + right/32768 x mid (mid = height / 2).
// A level above 32768 (the "ended" answer) counts as silence.
QImage drawLevelPicture(const std::vector<std::uint32_t>& levels, int height);

}  // namespace media
