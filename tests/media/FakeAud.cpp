// Stand-ins for libAud.so that misbehave in one way each, for the decoder call's failure
// paths: no Aud2Wav entry, a call that throws, a "WAV" that is no sound file.
#include <cstdio>
#include <stdexcept>

#if defined(FAKE_AUD_NOENTRY)
extern "C" __attribute__((visibility("default"))) int Aud2Wave(const char*, const char*, const char*) { return 0; }
#elif defined(FAKE_AUD_THROWS)
extern "C" __attribute__((visibility("default"))) int Aud2Wav(const char*, const char*, const char*)
{
    throw std::runtime_error("decoder failure");
}
#elif defined(FAKE_AUD_JUNK)
extern "C" __attribute__((visibility("default"))) int Aud2Wav(const char*, const char* dst, const char*)
{
    if (FILE* f = std::fopen(dst, "wb")) {
        std::fputs("this is not a sound file", f);
        std::fclose(f);
    }
    return 0;
}
#endif
