#pragma once
// "从备份导入": lists the iPhone backups in a folder, asks for a transfer name (and the
// password of an encrypted backup) and imports the backup's QQ data into the transfer root,
// with a progress bar and a timed log like the one-key transfer's.
#include "backup/Backup.h"
#include "device/TransferWindowHooks.h"

#include <QDialog>
#include <QVector>

#include <atomic>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TBackupImportWindow : public QDialog {
public:
    TBackupImportWindow(QWidget* owner, TransferWindowHooks hooks);

    void AddLog(const QString& text, int icon);
    // Lists the backups in `folder` and remembers it in the settings.
    void showFolder(const QString& folder);
    void chooseFolderClick();
    void importClick();

    // The name of the transfer folder the last import wrote, empty when none did.
    const QString& importedName() const { return FImportedName; }

    QProgressBar* pbImport;
    QLineEdit* edFolder;
    QPushButton* btFolder;
    QTreeWidget* lvBackups;
    QLineEdit* edPassword;
    QPushButton* btImport;
    QListWidget* lvLog;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a step of the import with the inputs off and "开始导入" turned into "停止导入".
    void running(const std::function<void()>& work);

    TransferWindowHooks FHooks;
    QVector<backup::BackupInfo> FBackups;
    QString FImportedName;
    bool FImporting = false;
    bool FCloseAfterImport = false;
    std::atomic<bool> FStop{false};  // set by "停止导入" or by closing the window during an import
};

// Opens the window modally (or brings the open one to the front); returns the name of the
// transfer folder it imported into, empty when none.
QString openBackupImport(QWidget* owner, const TransferWindowHooks& hooks);
