#include "AmrDecoder.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrwb/dec_if.h>

namespace aud {

AmrDecoder::AmrDecoder(const AmrFormat& format)
    : wideBand_(format.wideBand),
      state_(format.wideBand ? D_IF_init() : Decoder_Interface_init())
{}

AmrDecoder::~AmrDecoder()
{
    if (!state_)
        return;
    if (wideBand_)
        D_IF_exit(state_);
    else
        Decoder_Interface_exit(state_);
}

void AmrDecoder::decode(const unsigned char* frame, short* samples)
{
    // The frame's own quality bit marks damaged frames; the stream itself is error free.
    if (wideBand_)
        D_IF_decode(state_, frame, samples, _good_frame);
    else
        Decoder_Interface_Decode(state_, frame, samples, 0);
}

}  // namespace aud
