/*
 * Turns the argument list into ServiceOptions, starting from the defaults of ServiceDefaults.h and
 * applying options left to right, so a repeated option keeps its last value. The first argument is
 * skipped as the program name. Any unknown argument or bad value stops parsing, with the message
 * put in error.
 */
#include "ServiceOptions.h"

#include "ServiceDefaults.h"

namespace service {
namespace {

// At most five digits are allowed, so value stays below 100000 and cannot overflow int before the
// range check. "0" is accepted and means any free port; "" and "+80" are rejected.
std::optional<int> parsePort(const std::string& text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& args, std::string* error)
{
    ServiceOptions options;
    options.bind = kDefaultBind;
    options.port = kDefaultPort;
    auto fail = [error](const std::string& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        const auto eq = name.find('=');
        // Only arguments starting with "--" are split at the first '='. So "--port=8080" gives
        // name "--port" and value "8080", and "-h" is never split.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Help and version only set flags and parsing goes on, so a later bad option still fails
        // the whole command line.
        if (name == "--help" || name == "-h") {
            options.showHelp = true;
            continue;
        }
        if (name == "--version") {
            options.showVersion = true;
            continue;
        }
        if (name != "--bind" && name != "--port" && name != "--update-file")
            return fail("unknown option: " + args[i]);
        if (!value) {
            if (i + 1 >= args.size())
                return fail(name + " needs a value");
            // Without '=', the next argument is taken as the value whatever it looks like, so
            // "--bind --port" binds to "--port".
            value = args[++i];
        }
        if (name == "--bind") {
            if (value->empty())
                return fail("--bind needs an address");
            options.bind = *value;
        } else if (name == "--port") {
            const auto port = parsePort(*value);
            if (!port)
                return fail("--port needs a number from 0 to 65535, not \"" + *value + "\"");
            options.port = *port;
        } else {
            // An empty name is refused because an empty updateFile selects the built-in default.
            if (value->empty())
                return fail("--update-file needs a file name");
            options.updateFile = *value;
        }
    }
    return options;
}

std::string serviceUsage()
{
    return std::string("usage: chatvane-service [--bind ADDR] [--port PORT] [--update-file FILE]\n"
                       "  --bind ADDR         address to listen on (default ")
           + kDefaultBind
           + ")\n"
             "  --port PORT         port to listen on, 0 for any free one (default "
           + std::to_string(kDefaultPort)
           + ")\n"
             "  --update-file FILE  update file to serve, read again for every request\n"
             "                      (default: the built-in one; \"{@base}\" in it becomes this\n"
             "                      service's address)\n"
             "  -h, --help          print this help and exit\n"
             "  --version           print the version and exit\n"
             "It serves the page headers and face images of Chatvane's HTML export, the update\n"
             "file, the banner and the help pages, and runs until SIGINT or SIGTERM.\n";
}

}  // namespace service
