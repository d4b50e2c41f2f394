#pragma once
// The phone's file system: device paths mapped onto a folder on disk. Every path is
// resolved inside the folder; anything that would leave it (a ".." above the root, a
// link pointing out) is refused, so a client can never reach other files of this machine.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace fakephone {

// AFC status codes used in replies.
enum AfcStatus : uint64_t {
    kAfcSuccess = 0,
    kAfcUnknownError = 1,  // also what a phone answers when a folder to remove is not empty
    kAfcInvalidArg = 7,
    kAfcNotFound = 8,
    kAfcIsDirectory = 9,
    kAfcPermDenied = 10,
    kAfcNotSupported = 15,
    kAfcExists = 16,
    kAfcNoSpace = 18,
    kAfcIoError = 20,
};

// Maps an errno value onto the AFC status a phone would answer.
uint64_t afcStatusFromErrno(int error);

// Joins a device path to "/" and resolves "." and "..". False when ".." climbs above
// the root. The result is absolute, without a trailing "/" (the root is "/").
bool normaliseDevicePath(const std::string& path, std::string* normalised);

class PhoneFs {
public:
    // `root` must be an existing folder; it is resolved once (realpath).
    explicit PhoneFs(const std::string& root);

    bool valid() const { return !root_.empty(); }

    // Host path for a device path. With followLast, a final link is followed and its
    // target must lie inside the root; without it the link itself is addressed. Parent
    // folders are always followed and must lie inside the root. Returns an AFC status.
    uint64_t resolve(const std::string& devicePath, bool followLast, std::string* hostPath) const;

    uint64_t listFolder(const std::string& devicePath, std::vector<std::string>* names) const;
    // Key/value pairs as the file service reports them.
    uint64_t fileInfo(const std::string& devicePath, std::vector<std::string>* pairs) const;
    void deviceInfo(std::vector<std::string>* pairs) const;
    uint64_t makeFolder(const std::string& devicePath) const;
    uint64_t removePath(const std::string& devicePath) const;
    uint64_t renamePath(const std::string& from, const std::string& to) const;
    // Opens with the AFC open mode (1 r, 2 r+, 3 w, 4 w+, 5 a, 6 a+).
    uint64_t openFile(const std::string& devicePath, uint64_t mode, int* fd) const;

private:
    bool inside(const std::string& hostPath) const;
    // The resolved host folder of a normalised device folder ("" when it does not exist).
    std::string hostFolder(const std::string& deviceFolder) const;

    std::string root_;
    // Folders resolved so far, valid while no folder of any session's phone tree has been
    // made, removed or renamed (a rename could put a link where a folder was).
    mutable std::unordered_map<std::string, std::string> folders_;
    mutable uint64_t foldersGeneration_ = 0;
};

}  // namespace fakephone
