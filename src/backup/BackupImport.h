#pragma once
// Importing the QQ app's Documents folder from a backup into a transfer folder, laid out as
// the one-key transfer lays it: <transfer root>/<name>/... is a data folder (less
// Library/Caches, which backups do not hold). The import window and chatvane-cli drive it
// and supply the log and the progress bar through callbacks.
#include "backup/Backup.h"
#include "device/TargetFolder.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace backup {

struct ImportCallbacks {
    std::function<void(const QString& text, int icon)> log;  // icons as the transfer's log
    std::function<void(qint64 totalBytes)> started;          // progress bar: maximum
    std::function<void(qint64 doneBytes)> progress;          // progress bar: position
    // Runs the password key derivation; may keep the window painting meanwhile.
    KeyDerivation derive;
    // Set (from any thread) to stop the import: the key derivation and the file loop look
    // at it, and a transfer folder this import made is removed again.
    const std::atomic<bool>* stop = nullptr;
};

enum class ImportOutcome { Failed, Complete, Incomplete };

class TBackupImport {
public:
    static constexpr int kBlockSize = 1 << 20;
    static constexpr qint64 kPumpIntervalMs = 50;

    explicit TBackupImport(ImportCallbacks callbacks);

    // Imports the QQ domain of the backup in `info` into transferRoot/name. `name` must have
    // passed device::checkTransferName. Nothing is written when the backup cannot be opened
    // or the import is stopped (Failed, with *message). Files that are missing, cannot be
    // decrypted, are not regular files or are badly named are logged and make the import
    // Incomplete; a file whose length differs from the manifest's record is kept as stored,
    // with a log line. Files are written under a temporary name and renamed.
    ImportOutcome Run(const BackupInfo& info, const QByteArray& password, const QString& transferRoot,
                      const QString& name, QString* message);
    // Opens the backup in `info` (for an encrypted one, derives the key from `password`)
    // ahead of Run, so that a wrong password is told before anything else is asked; the
    // next Run of that backup uses it. False with *message (logged) when it cannot.
    bool Open(const BackupInfo& info, const QByteArray& password, QString* message);
    // Run for the windows and the command line: a name already taken is replaced whole (the
    // import is built beside it and takes its place at the end, so no file of the earlier
    // import stays); an import that fails or is stopped leaves the earlier folder as it was.
    ImportOutcome RunReplacing(const BackupInfo& info, const QByteArray& password, const QString& transferRoot,
                               const QString& name, QString* message);

private:
    void log(const QString& text, int icon) const;
    void failFile(const QString& relative, const QString& reason);
    bool stopped() const { return FCallbacks.stop && FCallbacks.stop->load(); }
    // Copies (and decrypts) one stored file to `target`, all of it, whatever the manifest
    // says its size is; *length is the length written. False with *reason on failure.
    bool copyFile(const OpenedBackup& backup, const BackupFile& file, const QString& target, qint64* length,
                  QString* reason);
    void pump();

    ImportCallbacks FCallbacks;
    std::optional<OpenedBackup> FOpened;  // opened by Open, taken by the next Run
    bool FComplete = true;
    device::TTargetFolder FFolders;
    qint64 FDone = 0;
    QElapsedTimer FLastPump;
    std::vector<char> FBlock = std::vector<char>(kBlockSize);
};

}  // namespace backup

namespace backup {

// Runs the key derivation on a worker thread while the calling (GUI) thread keeps
// processing window messages, so that the busy notice and the window stay painted.
QByteArray deriveWhilePumping(const std::function<QByteArray()>& work);

}  // namespace backup
