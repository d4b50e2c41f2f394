#pragma once
// Importing the QQ app's Documents folder from a backup into a transfer folder, laid out as
// the one-key transfer lays it: <transfer root>/<name>/... is a data folder (less
// Library/Caches, which backups do not hold). The import window and chatvane-cli drive it
// and supply the log and the progress bar through callbacks.
#include "backup/Backup.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <vector>

namespace backup {

struct ImportCallbacks {
    std::function<void(const QString& text, int icon)> log;  // icons as the transfer's log
    std::function<void(qint64 totalBytes)> started;          // progress bar: maximum
    std::function<void(qint64 doneBytes)> progress;          // progress bar: position
    // Runs the password key derivation; may keep the window painting meanwhile.
    KeyDerivation derive;
};

enum class ImportOutcome { Failed, Complete, Incomplete };

class TBackupImport {
public:
    static constexpr int kBlockSize = 1 << 20;
    static constexpr qint64 kPumpIntervalMs = 50;

    explicit TBackupImport(ImportCallbacks callbacks);

    // Imports the QQ domain of the backup in `info` into transferRoot/name. `name` must have
    // passed device::checkTransferName. Nothing is written when the backup cannot be opened
    // (Failed, with *message). Files that are missing, short or badly named are logged and
    // make the import Incomplete; files are written under a temporary name and renamed.
    ImportOutcome Run(const BackupInfo& info, const QByteArray& password, const QString& transferRoot,
                      const QString& name, QString* message);

private:
    void log(const QString& text, int icon) const;
    void failFile(const QString& relative, const QString& reason);
    bool insideTarget(const QString& pcPath);
    // Copies (and decrypts) one stored file to `target`; false with *reason on failure.
    bool copyFile(const OpenedBackup& backup, const BackupFile& file, const QString& target, QString* reason);
    void pump();

    ImportCallbacks FCallbacks;
    bool FComplete = true;
    QString FTarget;
    QString FCheckedFolder;
    bool FCheckedInside = false;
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
