/*
 * Wraps the SILK SDK decoder. The constructor asks the SDK for its state size, allocates and
 * initialises that state, and sets up the control block. decode and conceal then call
 * SKP_Silk_SDK_Decode against that same state and control, once per 20 ms frame. ready() stays
 * false when any set-up step fails, because state_ is only assigned at the end.
 */
#include "SilkDecoder.h"

#include <SKP_Silk_SDK_API.h>

#include <new>

namespace aud {

struct SilkDecoder::Control {
    SKP_SILK_SDK_DecControlStruct sdk{};
};

SilkDecoder::SilkDecoder()
    : control_(new Control)
{
    SKP_int32 size = 0;
    if (SKP_Silk_SDK_Get_Decoder_Size(&size) != 0 || size <= 0)
        return;
    std::unique_ptr<unsigned char[]> state(new (std::nothrow) unsigned char[size_t(size)]);
    if (!state || SKP_Silk_SDK_InitDecoder(state.get()) != 0)
        return;
    control_->sdk.API_sampleRate = kSilkSampleRate;
    // One frame per packet until the first packet says otherwise, for concealment.
    control_->sdk.framesPerPacket = 1;
    state_ = std::move(state);
}

SilkDecoder::~SilkDecoder() = default;

int SilkDecoder::decode(const unsigned char* packet, int bytes, short* samples)
{
    int total = 0;
    // Five frames is the most kSilkMaxPacketSamples leaves room for in samples. The SDK's
    // moreInternalDecoderFrames flag ends the loop sooner.
    for (int frame = 0; frame < 5; ++frame) {
        SKP_int16 count = 0;
        if (SKP_Silk_SDK_Decode(state_.get(), &control_->sdk, 0, packet, bytes, samples + total, &count) != 0)
            return -1;
        total += count;
        if (!control_->sdk.moreInternalDecoderFrames)
            break;
    }
    return total;
}

int SilkDecoder::conceal(short* samples)
{
    int total = 0;
    // framesPerPacket as left by the last decoded packet is clamped to 1..5. A value of 0 conceals
    // one frame, and 7 conceals five.
    const int frames = control_->sdk.framesPerPacket < 1 ? 1 : control_->sdk.framesPerPacket > 5 ? 5 : control_->sdk.framesPerPacket;
    for (int frame = 0; frame < frames; ++frame) {
        SKP_int16 count = 0;
        SKP_Silk_SDK_Decode(state_.get(), &control_->sdk, 1, nullptr, 0, samples + total, &count);
        total += count;
    }
    return total;
}

}  // namespace aud
