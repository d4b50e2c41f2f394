#pragma once
// The one-key transfer for a phone that is not jailbroken: a backup of the phone (made or
// updated in the backups folder), then the import of QQ from that backup into a transfer
// folder. The transfer window and chatvane-cli both call it.
#include "backup/BackupImport.h"
#include "device/PhoneBackup.h"

#include <functional>

namespace device {

struct ViaBackupSteps {
    PhoneBackupCallbacks backup;
    backup::ImportCallbacks import;
    // Runs the backup; the window runs it on a worker thread and keeps painting meanwhile.
    // Empty: run directly.
    std::function<PhoneBackupResult(const std::function<PhoneBackupResult()>& work)> runBackup;
    // Between backup and import: given the backup just made, supplies the password (when
    // it is encrypted) and the transfer name (checked with checkTransferName). False: no
    // import, with *message saying why.
    std::function<bool(const backup::BackupInfo& info, QByteArray* password, QString* name, QString* message)> ask;
};

enum class ViaBackupOutcome { BackupFailed, BackupStopped, NotImported, ImportFailed, Incomplete, Complete };

// Backs the phone up, then imports QQ into transferRoot/<name>. *name is the name used;
// *message says what failed.
ViaBackupOutcome transferViaBackup(const PhoneBackupOptions& options, const ViaBackupSteps& steps,
                                   const QString& transferRoot, QString* name, QString* message);

// Imports QQ from the phone's backup `info` into transferRoot/name (the second half of the
// transfer; the window calls it once it has the password and the name).
backup::ImportOutcome importPhoneBackup(const backup::BackupInfo& info, const QByteArray& password,
                                        const QString& transferRoot, const QString& name,
                                        const backup::ImportCallbacks& callbacks, QString* message);

// Runs `work` on a worker thread while the calling (GUI) thread keeps processing window
// messages.
PhoneBackupResult backupWhilePumping(const std::function<PhoneBackupResult()>& work);

}  // namespace device
