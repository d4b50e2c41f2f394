#pragma once
// One SILK SDK decoder for the length of one file, giving 24 kHz mono samples.
#include "SilkFormat.h"

#include <memory>

namespace aud {

class SilkDecoder {
public:
    SilkDecoder();
    ~SilkDecoder();
    SilkDecoder(const SilkDecoder&) = delete;
    SilkDecoder& operator=(const SilkDecoder&) = delete;

    bool ready() const { return state_ != nullptr; }

    // Decodes one packet of 1..kSilkMaxPacketBytes bytes into `samples` (room for
    // kSilkMaxPacketSamples). Returns the number of samples, or -1 when the SDK finds the
    // payload damaged.
    int decode(const unsigned char* packet, int bytes, short* samples);

    // Fills the length of one packet for a packet that was not sent (a count of 0), as the
    // SDK conceals lost packets.
    int conceal(short* samples);

private:
    std::unique_ptr<unsigned char[]> state_;
    struct Control;
    std::unique_ptr<Control> control_;
};

}  // namespace aud
