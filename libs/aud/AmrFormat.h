#pragma once
// The AMR file formats (storage format, one frame after another after a magic line):
// each frame starts with a table-of-contents byte whose bits 3..6 give the frame type,
// and the frame type fixes the frame's size.
#include <cstddef>

namespace aud {

struct AmrFormat {
    const char* magic;  // "#!AMR\n" or "#!AMR-WB\n"
    std::size_t magicLength;
    int sampleRate;
    int samplesPerFrame;  // 20 ms of sound
    bool wideBand;
};

extern const AmrFormat kNarrowBand;
extern const AmrFormat kWideBand;

// The format whose magic line starts `head` (of `length` bytes), or null.
const AmrFormat* detectFormat(const unsigned char* head, std::size_t length);

// Bytes of the frame that starts with table-of-contents byte `toc`, the byte itself
// included; 0 for a frame type that has no defined size (reserved types).
std::size_t frameBytes(const AmrFormat& format, unsigned char toc);

// The largest frame of either format, in bytes.
constexpr std::size_t kMaxFrameBytes = 61;

}  // namespace aud
