#pragma once
// The update file the service hands out at qq/update/index.php.
#include <cstddef>
#include <string>

namespace service {

// Where the update file comes from: the operator's file, read again for every request so that
// edits take effect at once, or, without one, the default that ships with the service
// (assets/UpDate.ini). In both, "{@base}" stands for the service's own base address.
class UpdateFileSource {
public:
    static constexpr std::size_t kMaxSize = 64 * 1024;

    UpdateFileSource(std::string path, std::string baseUrl);

    struct Result {
        bool ok = false;
        std::string body;   // the file, with "{@base}" replaced
        std::string error;  // why it could not be read
    };
    Result read() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string baseUrl_;
};

// `text` with every "{@base}" replaced by `baseUrl`.
std::string substituteBase(std::string text, const std::string& baseUrl);

}  // namespace service
