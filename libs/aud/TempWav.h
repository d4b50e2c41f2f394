#pragma once
// A mono 16-bit PCM WAV file written to a temporary name beside its destination and
// renamed onto it only by commit(); dropped (deleted) otherwise.
#include <string>

struct sf_private_tag;

namespace aud {

class TempWav {
public:
    TempWav() = default;
    ~TempWav();
    TempWav(const TempWav&) = delete;
    TempWav& operator=(const TempWav&) = delete;

    bool open(const std::string& destination, int sampleRate);
    bool write(const short* samples, int count);
    bool commit();  // closes the file and renames it onto the destination

private:
    void discard();

    std::string destination_;
    std::string tempPath_;
    sf_private_tag* file_ = nullptr;
};

}  // namespace aud
