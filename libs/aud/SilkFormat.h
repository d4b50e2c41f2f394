#pragma once
// The SILK v3 voice files of later QQ versions (and their relatives): a head of an optional
// "#!AMR\n", an optional byte 0x02 (Tencent's mark) and "#!SILK_V3", then packets, each a
// little-endian 16-bit byte count and that many bytes of SILK payload, up to the end of the
// file or a count of -1 (the SDK encoder's end mark).
#include <cstddef>

namespace aud {

// The decoded sound's rate: QQ records SILK at 24 kHz, the codec's highest internal rate,
// so the SDK decoder loses nothing at it.
constexpr int kSilkSampleRate = 24000;
constexpr int kSilkSamplesPerFrame = kSilkSampleRate / 50;  // 20 ms
// A packet holds at most five 20 ms frames.
constexpr int kSilkMaxPacketSamples = 5 * kSilkSamplesPerFrame;
// The SDK decodes no packet larger than this.
constexpr std::size_t kSilkMaxPacketBytes = 1024;
// The longest head: "#!AMR\n", 0x02, "#!SILK_V3".
constexpr std::size_t kSilkMaxHeadLength = 16;

// Bytes of the SILK head that starts `head` (of `length` bytes), or 0 when it starts none.
std::size_t silkHeadLength(const unsigned char* head, std::size_t length);

}  // namespace aud
