#pragma once
// The backup host: asks a phone over USB for a backup of itself (the backup service every
// iPhone offers a paired computer, spoken in DeviceLink messages through libimobiledevice)
// and keeps it in <backups folder>/<UDID>/, the second time incrementally. No window code:
// the one-key transfer window and chatvane-cli both drive it.
//
// The new backup is made in a staging folder beside the last good one (its files linked,
// not copied, and never written through: every file the phone sends is written under a
// temporary name and renamed). It replaces the last good backup only when the phone
// reports success and its Status.plist says the snapshot finished; a failed or stopped
// backup leaves the last good one as it was.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace device {

// The phone's own progress figures.
struct PhoneBackupProgress {
    double percent = 0;      // as the phone counts it, 0..100
    qint64 bytes = 0;        // bytes received so far
    qint64 totalBytes = 0;   // what the phone said it will send (0: not said)
    int files = 0;           // files received so far
};

struct PhoneBackupCallbacks {
    std::function<void(const QString& text, int icon)> log;  // icons as the transfer's log
    std::function<void(const PhoneBackupProgress& progress)> progress;
    // Set (from any thread) to stop: looked at between messages and between blocks of a
    // file; the phone is told, and the last good backup stays.
    const std::atomic<bool>* stop = nullptr;
};

struct PhoneBackupOptions {
    QString udid;           // the phone; empty: the first one connected
    QString backupsFolder;  // the backup goes into <backupsFolder>/<UDID>/
    bool full = false;      // a full backup even when an earlier one is there
    // How long the phone may stay silent while a reply is awaited.
    int idleLimitMs = 120000;
};

enum class PhoneBackupOutcome { Finished, Failed, Stopped };

struct PhoneBackupResult {
    PhoneBackupOutcome outcome = PhoneBackupOutcome::Failed;
    QString message;  // why it failed or stopped (empty when finished)
    QString udid;
    QString folder;   // <backupsFolder>/<UDID>
    bool encrypted = false;   // the phone encrypts its backups
    bool incremental = false;
    qint64 bytes = 0;
    int files = 0;
};

// Makes or updates the backup of the phone. Blocks until it ends; runs the callbacks on
// the calling thread.
PhoneBackupResult backupPhone(const PhoneBackupOptions& options, const PhoneBackupCallbacks& callbacks);

// The folder the backups of phones go into: the setting Global/PhoneBackupD, else
// Chatvane/Backups in the user's data folder (~/.local/share/Chatvane/Backups).
QString phoneBackupsFolder();
inline const char* const kPhoneBackupsKey = "PhoneBackupD";

// Where a path the phone names ("<UDID>/Snapshot/ab/ab12...") lies in the folder being
// written: the components after the UDID, each a plain name. False for a path of another
// phone, an absolute one, or one with "..", "." or an empty component.
bool phonePathInside(const QString& udid, const QString& phonePath, QStringList* parts);

// The message for an error code the phone ends a backup with.
QString phoneErrorMessage(qint64 code, const QString& description);

}  // namespace device
