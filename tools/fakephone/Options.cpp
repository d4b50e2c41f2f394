/*
 * Turns fakephone's command line into an Options value and supplies the text printed for --help.
 * parseOptions walks argv once, from left to right: plain flags set booleans, flags with a value
 * take the next argument, and numbers pass through parseUnsigned with a bound chosen per option. A
 * flag that needs a value but comes last, or any unknown word, ends parsing with a message in
 * `error`. After the loop it requires a listening place and a first phone folder, then fills
 * phoneDirs with the first folder and, when given, the second.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fakephone {
namespace {

// Accepts only a whole decimal number from 0 to max. Null, empty and a leading minus are rejected
// up front because strtoull would otherwise take "-1" and wrap it to a huge value.
bool parseUnsigned(const char* text, uint64_t max, uint64_t* value)
{
    if (!text || !*text || *text == '-')
        return false;
    char* end = nullptr;
    // errno is cleared because strtoull only sets it on failure; a value left over from an earlier
    // call would otherwise reject a good number.
    errno = 0;
    const unsigned long long v = strtoull(text, &end, 10);
    // Fails on ERANGE (beyond unsigned long long), on trailing characters and on the caller's
    // bound. For example, "12x" fails because end points at 'x', and "65536" with max 65535 fails
    // on the bound. On failure *value is left untouched.
    if (errno != 0 || !end || *end != '\0' || v > max)
        return false;
    *value = v;
    return true;
}

}  // namespace

// A single string literal, so the pointer stays valid for the whole run and is never freed.
const char* usageText()
{
    return "usage: fakephone (--port PORT | --socket PATH) --phone DIR [--no-afc2]\n"
           "                 [--refuse DEVICE_PATH]... [--detach-after BYTES] [--second-phone DIR]\n"
           "                 [--fail-info DEVICE_PATH]... [--grow DEVICE_PATH]... [--containers]\n"
           "                 [--swap-replies] [--tls] [--service-tls] [--untrusted SECONDS]\n"
           "                 [--foreign-pair-record] [--ios VERSION]\n"
           "                 [--backup-password P] [--backup-rounds N] [--backup-no-space] [--backup-purge]\n"
           "                 [--backup-error-after FILES] [--backup-disconnect-after FILES]\n"
           "                 [--backup-pace MS] [--backup-hostile-path PATH]...\n"
           "       fakephone --help\n"
           "Serves the usbmux protocol on 127.0.0.1:PORT (0 picks a free port), or on the local\n"
           "socket PATH as usbmuxd itself does, with one phone, or two, whose file system is DIR.\n"
           "The chosen port (or the socket path) is printed on the first line.\n"
           "--containers: the phone has the iOS 8+ layout (chatvane-fixtures phone --containers):\n"
           "apps in /private/var/containers and /private/var/mobile/Containers, with /var and /User\n"
           "the links to /private/var and /private/var/mobile that a phone has (made when missing).\n"
           "--tls: lockdownd continues each session over TLS, with a pair record (its own root, host\n"
           "and device certificates) handed out through usbmux ReadPairRecord; a client without it is\n"
           "refused. --service-tls: file-service connections are TLS too.\n"
           "--foreign-pair-record: the pair record handed out has this computer's HostID but the\n"
           "certificates of another pairing (another root), which the phone does not trust.\n"
           "--untrusted SECONDS: the phone is announced at once but refuses pairing (\"Trust this\n"
           "computer?\") until SECONDS have passed; then usbmux sends the Paired event.\n"
           "--swap-replies: when a file-service request arrives with the next one already waiting,\n"
           "both are carried out in order and answered in the opposite order.\n"
           "--ios VERSION: the iOS version the phone gives (default 12.4.1); before 7 a session needs\n"
           "ValidatePair first on its connection, before 10 TLS is TLS 1.0 only.\n"
           "--fail-info: attribute requests for that path fail; --grow: that file grows by some bytes\n"
           "once its attributes have been given (once per run).\n"
           "Lines on standard input: \"detach N\", \"attach N\" (N = 1 or 2), \"quit\".\n"
           "\n"
           "The backup service, as every phone has it: com.apple.mobilebackup2 (started only with the\n"
           "pair record's EscrowBag), com.apple.mobile.notification_proxy, the sync lock\n"
           "/com.apple.itunes.lock_sync on com.apple.afc, and com.apple.mobile.installation_proxy\n"
           "(Browse: the apps, for Info.plist). The phone backs up its own image: each app\n"
           "data container as AppDomain-<bundle id> (less Library/Caches and tmp), HomeDomain\n"
           "(Library) and MediaDomain (Media). A Backup request is answered in this order: for an\n"
           "incremental backup (no ForceFullBackup) DLMessageDownloadFiles of <udid>/Status.plist,\n"
           "<udid>/Manifest.plist and <udid>/Manifest.db, one per message (a missing or unusable one\n"
           "makes the backup full); DLMessageGetFreeDiskSpace; DLMessageCreateDirectory of <udid>;\n"
           "DLMessageUploadFiles of <udid>/Status.plist (SnapshotState \"new\"); DLMessageCreateDirectory\n"
           "of <udid>/Snapshot, then of <udid>/Snapshot/XX and <udid>/XX for the files' first two digits\n"
           "XX; DLMessageUploadFiles batches (up to 500 files, 32 MB) of the new and changed files into\n"
           "<udid>/Snapshot/XX/<file id>, then Manifest.db (journal mode WAL) and Manifest.plist into\n"
           "<udid>/Snapshot/; DLMessageMoveItems into place; DLMessageRemoveItems of the files gone\n"
           "since the previous backup and of <udid>/Snapshot; DLMessageUploadFiles of <udid>/Status.plist\n"
           "(SnapshotState \"finished\"); DLMessageProcessMessage {ErrorCode 0}. Upload and move\n"
           "messages carry the overall percent (item 2, resp. 3) and uploads the batch's bytes (item 3).\n"
           "A computer answering an upload or a move with an error ends the backup with ErrorCode 104.\n"
           "ChangePassword is refused (ErrorCode 207).\n"
           "--backup-password P: the phone encrypts its backups with P (WillEncrypt true; key bag in\n"
           "Manifest.plist, a key of its own per file, Manifest.db under ManifestKey).\n"
           "--backup-rounds N: PBKDF2 rounds of each key bag step (default 10000; phones use more).\n"
           "--backup-no-space: the phone answers the free space with ErrorCode 105 (not enough space\n"
           "on the computer), as when the computer reports less than the backup needs.\n"
           "--backup-purge: short of space (or with --backup-no-space) the phone first sends\n"
           "[\"DLMessagePurgeDiskSpace\", bytes needed], waits for the status answer and asks for the\n"
           "free space again, as phones since iOS 14 do (never by default: the stock 1.3 host does\n"
           "not answer it and hangs).\n"
           "--backup-error-after FILES: after FILES files the phone ends with ErrorCode 102.\n"
           "--backup-disconnect-after FILES: after FILES files the phone sends DLMessageDisconnect and\n"
           "closes the connection. (--detach-after BYTES counts backup bytes too: a pulled cable.)\n"
           "--backup-pace MS: the phone pauses MS milliseconds after each file (to stop it midway).\n"
           "--backup-hostile-path PATH: during the backup the phone also names PATH, verbatim, in each\n"
           "kind of message: it downloads PATH.victim, uploads a file to PATH, creates the folder\n"
           "PATH.dir, copies PATH.victim to <udid>/copied, moves PATH.victim to <udid>/stolen, lists\n"
           "PATH.dir and removes PATH.victim; whatever the answers, the backup then goes on.\n";
}

// Fills `options` in place, so member defaults stay for flags not given. A repeated scalar option
// keeps its last value, while --refuse, --fail-info, --grow and --backup-hostile-path add up into
// lists. After a false return, `options` may be partly filled.
bool parseOptions(int argc, char** argv, Options* options, std::string* error)
{
    // The phone folders are held here rather than appended at once, so phoneDirs is always first
    // then second whatever their order on the line; a repeated --phone keeps the last one.
    std::string first;
    std::string second;
    // Set by --port or by a non-empty --socket. Because --socket assigns it, "--port 5 --socket
    // ''" ends with it false and parsing fails.
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // For the last argument this is false, so an option that needs a value falls through every
        // "&& hasValue" test to the unknown-or-incomplete error; for example, "--port" at the end
        // is reported that way.
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-afc2") {
            options->noAfc2 = true;
        } else if (arg == "--tls") {
            options->tls = true;
        } else if (arg == "--service-tls") {
            options->serviceTls = true;
        } else if (arg == "--untrusted" && hasValue) {
            // At most 86400 seconds, one day; 0 keeps pairing allowed from the start.
            if (!parseUnsigned(argv[++i], 86400, &options->untrustedSeconds)) {
                *error = "fakephone: bad number of seconds";
                return false;
            }
        } else if (arg == "--swap-replies") {
            options->swapReplies = true;
        } else if (arg == "--foreign-pair-record") {
            options->foreignPairRecord = true;
        } else if (arg == "--ios" && hasValue) {
            options->iosVersion = argv[++i];
            // iosMajor uses atoi, so "12.4.1" gives 12, while "abc" or "0.9" give 0 and are
            // refused. "7beta" gives 7 and is accepted, with the text kept as written.
            if (options->iosMajor() < 1) {
                *error = "fakephone: bad iOS version";
                return false;
            }
        } else if (arg == "--backup-password" && hasValue) {
            options->backupPassword = argv[++i];
            // Rejected when empty, because Options treats an empty password as no encryption.
            if (options->backupPassword.empty()) {
                *error = "fakephone: empty backup password";
                return false;
            }
        } else if (arg == "--backup-rounds" && hasValue) {
            uint64_t rounds = 0;
            // Allowed from 1 to 10000, and the default is already 10000, so this option can only
            // lower the count; 0 is rejected.
            if (!parseUnsigned(argv[++i], 10000, &rounds) || rounds == 0) {
                *error = "fakephone: bad number of rounds (1 to 10000)";
                return false;
            }
            // The bound of 10000 lets the value fit the int field.
            options->backupRounds = static_cast<int>(rounds);
        } else if (arg == "--backup-no-space") {
            options->backupNoSpace = true;
        } else if (arg == "--backup-purge") {
            options->backupPurge = true;
        } else if (arg == "--backup-error-after" && hasValue) {
            // 0 is rejected because in Options it means never; the bound is UINT32_MAX although
            // the field is 64 bits.
            if (!parseUnsigned(argv[++i], UINT32_MAX, &options->backupErrorAfter) || options->backupErrorAfter == 0) {
                *error = "fakephone: bad file count";
                return false;
            }
        } else if (arg == "--backup-disconnect-after" && hasValue) {
            // Same rule as --backup-error-after: 1 to UINT32_MAX files.
            if (!parseUnsigned(argv[++i], UINT32_MAX, &options->backupDisconnectAfter)
                || options->backupDisconnectAfter == 0) {
                *error = "fakephone: bad file count";
                return false;
            }
        } else if (arg == "--backup-pace" && hasValue) {
            // At most 60000 ms, one minute per file; 0 means no pause.
            if (!parseUnsigned(argv[++i], 60000, &options->backupPaceMs)) {
                *error = "fakephone: bad number of milliseconds";
                return false;
            }
        } else if (arg == "--backup-hostile-path" && hasValue) {
            // Taken verbatim with no check, and each occurrence adds one more path.
            options->hostilePaths.push_back(argv[++i]);
        } else if (arg == "--containers") {
            options->containers = true;
        } else if (arg == "--port" && hasValue) {
            uint64_t port = 0;
            // 0 is allowed and means the system picks the port.
            if (!parseUnsigned(argv[++i], 65535, &port)) {
                *error = "fakephone: bad port";
                return false;
            }
            // The bound of 65535 makes the narrowing cast exact.
            options->port = static_cast<uint16_t>(port);
            havePort = true;
        } else if (arg == "--socket" && hasValue) {
            // Both --socket and --port may be given; this path is stored next to the port either
            // way.
            options->socketPath = argv[++i];
            havePort = !options->socketPath.empty();
        } else if (arg == "--phone" && hasValue) {
            first = argv[++i];
        } else if (arg == "--second-phone" && hasValue) {
            second = argv[++i];
        } else if (arg == "--refuse" && hasValue) {
            options->refused.push_back(argv[++i]);
        } else if (arg == "--fail-info" && hasValue) {
            options->failInfo.push_back(argv[++i]);
        } else if (arg == "--grow" && hasValue) {
            options->grow.push_back(argv[++i]);
        } else if (arg == "--detach-after" && hasValue) {
            // Any number that parses is allowed; 0 keeps detaching off.
            if (!parseUnsigned(argv[++i], UINT64_MAX, &options->detachAfter)) {
                *error = "fakephone: bad byte count";
                return false;
            }
        } else {
            *error = "fakephone: unknown or incomplete argument " + arg;
            return false;
        }
    }
    // Checked only after the loop, so the order of options on the line does not matter.
    if (!havePort || first.empty()) {
        *error = "fakephone: --port (or --socket) and --phone are required";
        return false;
    }
    options->phoneDirs.push_back(first);
    // The second phone is optional; without it phoneDirs holds one entry.
    if (!second.empty())
        options->phoneDirs.push_back(second);
    return true;
}

}  // namespace fakephone
