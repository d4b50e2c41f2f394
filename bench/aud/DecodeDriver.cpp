// aud-bench-decode LIBRARY IN.amr OUT.wav: one decode the way the viewer makes it: load the
// library by path, look up Aud2Wav, call it, unload. Exit 0 when OUT.wav exists afterwards.
#include "aud/Aud.h"
#include "aud/AudAccess.h"

#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: aud-bench-decode LIBRARY IN.amr OUT.wav\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "aud-bench-decode: %s\n", dlerror());
        return 1;
    }
    const auto decode = reinterpret_cast<Aud2WavFunction>(dlsym(library, "Aud2Wav"));
    if (!decode) {
        std::fprintf(stderr, "aud-bench-decode: no Aud2Wav in %s\n", argv[1]);
        dlclose(library);
        return 1;
    }
    ::unlink(argv[3]);
    const int result = decode(argv[2], argv[3], AUD_ACCESS_STRING);
    dlclose(library);
    if (::access(argv[3], F_OK) != 0) {
        std::fprintf(stderr, "aud-bench-decode: no WAV written (code %d)\n", result);
        return 1;
    }
    return 0;
}
