#pragma once
// The command line of chatvane-service.
#include <optional>
#include <string>
#include <vector>

namespace service {

struct ServiceOptions {
    std::string bind;        // address to listen on
    int port = 0;            // 0 = any free port
    std::string updateFile;  // empty = the built-in default update file
    bool showHelp = false;
    bool showVersion = false;
};

// Parses `--bind ADDR`, `--port PORT`, `--update-file FILE` (also as `--name=value`) and
// `--help` (`-h`) and `--version`; the first element of `args` is the program name. Unset options take the defaults
// of ServiceDefaults.h. On a bad command line returns nothing and sets `error`.
std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& args, std::string* error);

std::string serviceUsage();

}  // namespace service
