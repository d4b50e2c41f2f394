// TForm14 "一键传输 Beta0.7": announces a phone when it is plugged in, asks for a transfer
// name and runs the one-key transfer into the transfer root, with a timed log.
#pragma once
#include "device/TransferWindowHooks.h"

#include <QDialog>
#include <QIcon>

#include <memory>

class QLabel;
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

    bool connectedFlag() const { return FConnected; }

    QProgressBar* pbFileTrans;
    QPushButton* cxButton1;
    QLabel* cxLabel1;
    QLabel* cxLabel2;
    QLabel* cxLabel3;
    QLabel* cxLabel4;
    QListWidget* cxListView1;
    QMenu* PopupMenu1;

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
};

// The transfer root folder from the settings.
QString currentTransferRoot();

// The log picture for an icon index of the transfer's log (the import window's log too).
QIcon transferLogIcon(int index);

// Opens the one-key transfer window modally, or brings the open one to the front.
void openOneKeyTransfer(QWidget* owner, const TransferWindowHooks& hooks);
