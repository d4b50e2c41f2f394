// TForm1: the one-key transfer window and the transfer folder chooser, both in the device
// subsystem; the main window hands them its busy notice, help window, selD and selDs.
#include "app/BusyNotice.h"
#include "app/MainWindow.h"
#include "device/TransferFolderChooser.h"
#include "device/OneKeyTransferWindow.h"

#include <memory>

TransferWindowHooks TForm1::transferHooks()
{
    TransferWindowHooks hooks;
    hooks.busyNotice = [](QWidget* caller, const QString& text) -> std::shared_ptr<void> {
        return std::make_shared<app::BusyNotice>(caller, text);
    };
    hooks.openHelp = [this] { openHelpWindow(); };
    return hooks;
}

void TForm1::dxBarButton23Click()
{
    // A transfer through a backup of the phone ends with the folder chooser, as the backup
    // import does.
    if (!openOneKeyTransfer(this, transferHooks()).isEmpty())
        openTransferFolderChooser();
}

void TForm1::openTransferFolderChooser()
{
    FolderChooserHooks hooks;
    hooks.selDs = [this](const QString& path) { selDs(path); };
    hooks.selD = [this] { selD(); };
    hooks.transfer = transferHooks();
    ::openTransferFolderChooser(this, hooks);
}
