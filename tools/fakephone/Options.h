#pragma once
// The command line of fakephone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fakephone {

struct Options {
    uint16_t port = 0;                   // 0: let the system choose (printed on stdout)
    std::string socketPath;              // listen on this local socket instead of a port
    std::vector<std::string> phoneDirs;  // the first phone, then --second-phone
    bool noAfc2 = false;                 // refuse "com.apple.afc2": a phone that is not jailbroken
    std::vector<std::string> refused;    // device paths whose opening is refused
    uint64_t detachAfter = 0;            // detach a phone once it has served this many bytes (0: never)
    std::vector<std::string> failInfo;   // device paths whose attribute request fails
    bool tls = false;                    // lockdownd sessions over TLS (EnableSessionSSL)
    bool serviceTls = false;             // file-service connections over TLS (EnableServiceSSL)
    uint64_t untrustedSeconds = 0;       // pairing refused for this long after start, then "Paired"
    bool swapReplies = false;            // answer two requests already waiting in the opposite order
    bool containers = false;             // the iOS 8+ layout: /var and /User are links into /private/var
    std::vector<std::string> grow;       // device paths whose file grows once its attributes are given
    bool foreignPairRecord = false;      // usbmux hands out a record whose root the phone does not trust
    std::string iosVersion = "12.4.1";   // the ProductVersion the phone gives
    // The major number of iosVersion: before 7 a session needs ValidatePair first, before 10
    // TLS is TLS 1.0 only, as such phones behave.
    int iosMajor() const { return std::atoi(iosVersion.c_str()); }
};

// Parses argv; on a usage error returns false and puts the message in `error`.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);

const char* usageText();

}  // namespace fakephone
