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
    // The backup service (com.apple.mobilebackup2).
    std::string backupPassword;          // the phone encrypts its backups with this password
    int backupRounds = 10000;            // PBKDF2 rounds of each step of the backup key bag
    bool backupNoSpace = false;          // the phone finds too little free space on the computer
    bool backupPurge = false;            // short of space, it sends DLMessagePurgeDiskSpace first (iOS 14 on)
    uint64_t backupErrorAfter = 0;       // after this many files the phone ends with an error code (0: never)
    uint64_t backupDisconnectAfter = 0;  // after this many files the phone sends DLMessageDisconnect (0: never)
    uint64_t backupPaceMs = 0;           // a pause after each file sent
    std::vector<std::string> hostilePaths;  // paths outside the backup folder the phone names
    // The major number of iosVersion: before 7 a session needs ValidatePair first, before 10
    // TLS is TLS 1.0 only, as such phones behave.
    int iosMajor() const { return std::atoi(iosVersion.c_str()); }
};

// Parses argv; on a usage error returns false and puts the message in `error`.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);

const char* usageText();

}  // namespace fakephone
