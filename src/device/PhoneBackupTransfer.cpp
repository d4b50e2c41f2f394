/*
 * Backs a phone up, then imports QQ from that backup. transferViaBackup runs backupPhone, either
 * directly or through steps.runBackup, then has steps.ask supply the password and name, and
 * finally calls importPhoneBackup on the finished backup folder. backupWhilePumping can serve as
 * runBackup so a GUI thread keeps handling events meanwhile.
 */
#include "device/PhoneBackupTransfer.h"

#include "platform/EventPump.h"

#include <chrono>
#include <future>

namespace device {

PhoneBackupResult backupWhilePumping(const std::function<PhoneBackupResult()>& work)
{
    // The work runs on its own thread; this thread only polls it every 30 ms, so it blocks until
    // the backup ends.
    std::future<PhoneBackupResult> result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready)
        platform::pumpEvents();
    return result.get();
}

backup::ImportOutcome importPhoneBackup(const backup::BackupInfo& info, const QByteArray& password,
                                        const QString& transferRoot, const QString& name,
                                        const backup::ImportCallbacks& callbacks, QString* message)
{
    backup::TBackupImport import(callbacks);
    return import.RunReplacing(info, password, transferRoot, name, message);
}

ViaBackupOutcome transferViaBackup(const PhoneBackupOptions& options, const ViaBackupSteps& steps,
                                   const QString& transferRoot, QString* name, QString* message)
{
    const auto work = [&] { return backupPhone(options, steps.backup); };
    const PhoneBackupResult made = steps.runBackup ? steps.runBackup(work) : work();
    if (made.outcome != PhoneBackupOutcome::Finished) {
        *message = made.message;
        return made.outcome == PhoneBackupOutcome::Stopped ? ViaBackupOutcome::BackupStopped
                                                           : ViaBackupOutcome::BackupFailed;
    }
    // A finished backup whose folder does not read as one becomes an import failure, not a backup
    // failure.
    const backup::BackupInfo info = backup::readBackupInfo(made.folder);
    if (info.form == backup::BackupInfo::NotABackup) {
        *message = backup::notABackupMessage();
        return ViaBackupOutcome::ImportFailed;
    }
    QByteArray password;
    // With no ask callback there is no import, and *message is left untouched.
    if (!steps.ask || !steps.ask(info, &password, name, message))
        return ViaBackupOutcome::NotImported;
    const backup::ImportOutcome outcome = importPhoneBackup(info, password, transferRoot, *name, steps.import, message);
    // The password is cleared once the import no longer needs it.
    password.fill('\0');
    switch (outcome) {
    case backup::ImportOutcome::Complete:
        return ViaBackupOutcome::Complete;
    case backup::ImportOutcome::Incomplete:
        return ViaBackupOutcome::Incomplete;
    default:
        return ViaBackupOutcome::ImportFailed;
    }
}

}  // namespace device
