// TForm14 "一键传输 Beta0.7": announces a phone when it is plugged in, asks for a transfer
// name and runs the one-key transfer into the transfer root, with a timed log.
#pragma once
#include "backup/BackupImport.h"
#include "device/TransferWindowHooks.h"

#include <QDialog>
#include <QIcon>

#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class TAMobileDeviceModule;
class TAMoblieDevice;

class TForm14 : public QDialog {
public:
    TForm14(QWidget* owner, TransferWindowHooks hooks);
    ~TForm14() override;

    void AddLog(const QString& text, int icon);
    void DeviceConnected(TAMobileDeviceModule* Sender, TAMoblieDevice* Device);
    void DeviceDisconnected(TAMobileDeviceModule* Sender, TAMoblieDevice* Device);

    void FormShow();
    void FormClose();
    void cxButton1Click();
    void cxListView1DblClick();
    void cxLabel2Click();
    void cxLabel3Click();
    void N1Click();
    // A phone that is not jailbroken: a backup of the phone, then (with the password when
    // the phone encrypts its backups, and a name) the import of QQ from it.
    void backupClick();
    void importBackupClick();

    bool connectedFlag() const { return FConnected; }
    // The name of the transfer folder imported from the phone's backup, empty when none.
    const QString& importedName() const { return FImportedName; }

    QProgressBar* pbFileTrans;
    QPushButton* cxButton1;
    QLabel* cxLabel1;
    QLabel* cxLabel2;
    QLabel* cxLabel3;
    QLabel* cxLabel4;
    QListWidget* cxListView1;
    QMenu* PopupMenu1;
    QLabel* lbPassword;
    QLineEdit* edPassword;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString deviceName() const;

    TransferWindowHooks FHooks;
    std::unique_ptr<TAMobileDeviceModule> FModule;
    TAMoblieDevice* FDevice = nullptr;
    bool FConnected = false;
    bool FShown = false;
    bool FBackingUp = false;
    std::atomic<bool> FStop{false};  // "停止" during the backup
    QString FBackupFolder;           // the backup made, waiting for its password
    QString FImportedName;
    void setBackupButton();
    void showPassword(bool shown);
};

// The transfer root folder from the settings.
QString currentTransferRoot();

// What an import from a backup shows in a window: its busy notice (or, without one, the
// window disabled) until the returned guard goes, and the import's callbacks writing the
// window's log and its bar (counting in KB: a domain can hold more bytes than its int range).
std::shared_ptr<void> showImportBusy(QWidget* window, const TransferWindowHooks& hooks);
backup::ImportCallbacks windowImportCallbacks(QProgressBar* bar, std::function<void(const QString&, int)> log);

// The log picture for an icon index of the transfer's log (the import window's log too).
QIcon transferLogIcon(int index);

// Opens the one-key transfer window modally, or brings the open one to the front. Returns
// the name of the transfer folder imported from a backup of the phone, empty when none (the
// caller then opens the folder chooser).
QString openOneKeyTransfer(QWidget* owner, const TransferWindowHooks& hooks);
