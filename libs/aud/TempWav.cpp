/*
 * Writes a WAV through a uniquely named part file beside the destination. open creates that file
 * and hands its descriptor to libsndfile, write appends samples, and commit closes the file and
 * renames it over the destination. discard, also called by open and the destructor, closes the
 * file and deletes the part file. So the destination only ever receives a file that was fully
 * closed.
 */
#include "TempWav.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace aud {
namespace {

// Creates a new file "<destination>.<random>.part" with the usual permissions (0666 less
// the umask), so the renamed WAV can be read and copied like any other file.
int createBeside(const std::string& destination, std::string* path)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Two draws are joined into one 64-bit value, printed as 16 hex digits.
        const unsigned long long pick = (std::uint64_t(entropy()) << 32) | entropy();
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.part", pick);
        *path = destination + suffix;
        // O_EXCL turns an existing name into EEXIST, which just picks another suffix. Any other
        // error ends the attempts at once.
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

TempWav::~TempWav() { discard(); }

bool TempWav::open(const std::string& destination, int sampleRate)
{
    discard();
    destination_ = destination;
    const int fd = createBeside(destination, &tempPath_);
    if (fd < 0) {
        tempPath_.clear();
        return false;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_TRUE gives libsndfile ownership of fd, so sf_close closes it.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {  // libsndfile has closed the descriptor
        discard();
        return false;
    }
    return true;
}

bool TempWav::write(const short* samples, int count) { return file_ && sf_write_short(file_, samples, count) == count; }

bool TempWav::commit()
{
    if (!file_)
        return false;
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0 || std::rename(tempPath_.c_str(), destination_.c_str()) != 0) {
        discard();
        return false;
    }
    tempPath_.clear();
    return true;
}

void TempWav::discard()
{
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        std::remove(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace aud
