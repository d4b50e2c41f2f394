#pragma once
// The one entry of libAud.so. Callers load the library at run time (dlopen), look up
// "Aud2Wav" and judge success by the WAV file existing afterwards; the result code only
// says why nothing was written.
//
// Aud2Wav(src, dst, access) decodes the AMR-NB ("#!AMR\n"), AMR-WB ("#!AMR-WB\n") or
// SILK v3 ("#!SILK_V3", after an optional "#!AMR\n" and an optional byte 0x02) file `src`
// to a 16-bit PCM mono WAV file `dst` (8000, 16000 or 24000 Hz); the codec is told by the
// file's head, never by its name. `access` must be AUD_ACCESS_STRING (AudAccess.h). AMR
// decoding stops at the first frame that is cut short or has a frame type with no known
// size; the whole frames before it are kept. A SILK file with a packet cut short or
// damaged is not decoded at all. `dst` is written through a temporary file beside it and
// renamed into place, so it is either the complete new WAV or left as it was.

#ifdef __cplusplus
extern "C" {
#endif

enum AudResult {
    AUD_OK = 0,
    AUD_BAD_ARGUMENT = -1,   // a null path or access string
    AUD_ACCESS_DENIED = -2,  // the access string is not AUD_ACCESS_STRING
    AUD_SOURCE_UNREADABLE = -3,
    AUD_NOT_AMR = -4,         // no AMR-NB, AMR-WB or SILK v3 head
    AUD_NO_WHOLE_FRAME = -5,  // the header is followed by no decodable frame
    AUD_WRITE_FAILED = -6,
    AUD_INTERNAL_ERROR = -7,  // out of memory or a decoder that cannot start
    AUD_DAMAGED = -8          // a SILK packet cut short, of an impossible size, or undecodable
};

typedef int (*Aud2WavFunction)(const char* src, const char* dst, const char* access);

__attribute__((visibility("default"))) int Aud2Wav(const char* src, const char* dst, const char* access);

#ifdef __cplusplus
}
#endif
