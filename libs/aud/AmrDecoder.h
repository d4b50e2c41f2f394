#pragma once
// One opencore-amr decoder (narrow or wide band) for the length of one file.
#include "AmrFormat.h"

namespace aud {

class AmrDecoder {
public:
    explicit AmrDecoder(const AmrFormat& format);
    ~AmrDecoder();
    AmrDecoder(const AmrDecoder&) = delete;
    AmrDecoder& operator=(const AmrDecoder&) = delete;

    bool ready() const { return state_ != nullptr; }

    // Decodes one frame to format.samplesPerFrame samples. `frame` must hold
    // kMaxFrameBytes bytes (the frame, then zeros), so the decoder never reads past it.
    void decode(const unsigned char* frame, short* samples);

private:
    bool wideBand_;
    void* state_;
};

}  // namespace aud
