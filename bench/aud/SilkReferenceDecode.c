/* silk-reference-decode IN OUT.pcm: the SILK SDK's own way of decoding a file, as its test
 * decoder runs it (no packet loss): read each packet's 16-bit count and payload, call
 * SKP_Silk_SDK_Decode until the packet's last 20 ms frame, write the 24 kHz samples raw
 * with fwrite. The benchmark's reference for libAud's SILK path: the same SDK sources,
 * with no WAV writing and no library loading. */
#include <SKP_Silk_SDK_API.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: silk-reference-decode IN OUT.pcm\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    if (!in || !out) {
        fprintf(stderr, "silk-reference-decode: cannot open the files\n");
        return 1;
    }
    /* The head: an optional "#!AMR\n", an optional 0x02, then "#!SILK_V3". */
    unsigned char head[16];
    size_t got = fread(head, 1, sizeof head, in), at = 0;
    if (got >= 6 && memcmp(head, "#!AMR\n", 6) == 0)
        at = 6;
    if (at < got && head[at] == 0x02)
        ++at;
    if (got - at < 9 || memcmp(head + at, "#!SILK_V3", 9) != 0) {
        fprintf(stderr, "silk-reference-decode: not SILK v3\n");
        return 1;
    }
    fseek(in, (long)(at + 9), SEEK_SET);

    SKP_int32 size = 0;
    SKP_Silk_SDK_Get_Decoder_Size(&size);
    void* state = malloc((size_t)size);
    SKP_Silk_SDK_InitDecoder(state);
    SKP_SILK_SDK_DecControlStruct control;
    memset(&control, 0, sizeof control);
    control.API_sampleRate = 24000;
    control.framesPerPacket = 1;

    unsigned char payload[1024];
    SKP_int16 samples[5 * 480];
    unsigned char count[2];
    while (fread(count, 1, 2, in) == 2) {
        const SKP_int16 bytes = (SKP_int16)(count[0] | count[1] << 8);
        if (bytes < 0 || bytes > (SKP_int16)sizeof payload || fread(payload, 1, (size_t)bytes, in) != (size_t)bytes)
            break;
        int total = 0, frames = 0;
        if (bytes == 0) { /* a packet not sent: concealed for one packet's length */
            for (frames = 0; frames < control.framesPerPacket && frames < 5; ++frames) {
                SKP_int16 length = 0;
                SKP_Silk_SDK_Decode(state, &control, 1, payload, 0, samples + total, &length);
                total += length;
            }
        } else {
            do {
                SKP_int16 length = 0;
                SKP_Silk_SDK_Decode(state, &control, 0, payload, bytes, samples + total, &length);
                total += length;
            } while (control.moreInternalDecoderFrames && ++frames < 5);
        }
        fwrite(samples, sizeof(SKP_int16), (size_t)total, out);
    }
    free(state);
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
