/*
 * Produces the update file body, either from the embedded default or from the operator's file,
 * which read() opens anew on every call. Each "{@base}" is replaced with the service's base
 * address. Failures come back as a Result with ok false and a message, not as exceptions.
 */
#include "UpdateFile.h"

#include "Assets.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace service {

UpdateFileSource::UpdateFileSource(std::string path, std::string baseUrl)
    : path_(std::move(path)),
      baseUrl_(std::move(baseUrl))
{}

UpdateFileSource::Result UpdateFileSource::read() const
{
    Result result;
    if (path_.empty()) {
        const auto builtIn = findAsset("UpDate.ini");
        if (!builtIn) {
            result.error = "the default update file is missing from the program";
            return result;
        }
        result.body = substituteBase(std::string(*builtIn), baseUrl_);
        result.ok = true;
        return result;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        result.error = "cannot open " + path_ + ": " + std::strerror(errno);
        return result;
    }
    std::string text;
    char buffer[4096];
    // Reads in 4 KiB chunks and keeps the short final chunk through gcount(). It stops once the
    // text passes kMaxSize, so an oversized file is never fully loaded.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxSize) {
            result.error = path_ + " is larger than " + std::to_string(kMaxSize) + " bytes";
            return result;
        }
    }
    // bad() separates a read error from the ordinary end of file, which also ends the loop.
    if (in.bad()) {
        result.error = "cannot read " + path_;
        return result;
    }
    result.body = substituteBase(std::move(text), baseUrl_);
    result.ok = true;
    return result;
}

std::string substituteBase(std::string text, const std::string& baseUrl)
{
    static const std::string marker = "{@base}";
    // The next search starts after the inserted address, so a base URL that itself contains
    // "{@base}" is not expanded again and the loop ends.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + baseUrl.size()))
        text.replace(at, marker.size(), baseUrl);
    return text;
}

}  // namespace service
