/*
 * Dialog that lists the backups in a folder and imports the chosen one through
 * backup::TBackupImport in two steps. Open checks the password and derives the key; then, once a
 * transfer name has been asked for, RunReplacing does the import. running() disables the inputs
 * and turns the import button into a stop button around each step. FStop is handed to the import
 * callbacks and is set by that button or by closing the window. FCloseAfterImport defers the close
 * until the step returns. openBackupImport keeps at most one window through a QPointer and returns
 * the name that was imported into.
 */
#include "backup/TBackupImportWindow.h"

#include "core/Settings.h"
#include "backup/BackupImport.h"
#include "backup/BackupSettings.h"
#include "device/PhoneBackup.h"
#include "device/QQTransfer.h"
#include "device/OneKeyTransferWindow.h"
#include "device/TransferNameDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// QPointer becomes null when the window is destroyed, so once the modal form goes out of scope the
// next call opens a new one.
QPointer<TBackupImportWindow> BackupImportWindow;

// Empty when no folder has been stored yet.
QString rememberedFolder()
{
    return core::settings().readString(QLatin1String(backup::kBackupFolderSection),
                                       QLatin1String(backup::kBackupFolderKey), QString());
}

}  // namespace

TBackupImportWindow::TBackupImportWindow(QWidget* owner, TransferWindowHooks hooks)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      FHooks(std::move(hooks))
{
    setWindowTitle(QStringLiteral("从备份导入"));
    // The layout uses absolute geometry, so any new widget needs coordinates that fit within 604
    // by 440.
    setFixedSize(604, 440);

    pbImport = new QProgressBar(this);
    pbImport->setGeometry(0, 0, 604, 10);
    pbImport->setTextVisible(false);
    pbImport->setValue(0);

    auto* hint =
        new QLabel(QStringLiteral("用iTunes、Finder或idevicebackup2给手机做一个备份，就能从备份导入QQ记录，"
                                  "【未越狱】的设备也可以。加密的备份请输入备份密码，密码只用于这次导入，不会保存。"),
                   this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: gray;"));
    hint->setGeometry(16, 14, 572, 40);

    auto* folderLabel = new QLabel(QStringLiteral("备份所在目录："), this);
    folderLabel->setGeometry(16, 60, 96, 24);
    edFolder = new QLineEdit(this);
    edFolder->setReadOnly(true);
    edFolder->setGeometry(112, 60, 380, 24);
    btFolder = new QPushButton(QStringLiteral("选择目录..."), this);
    btFolder->setGeometry(500, 58, 88, 28);

    lvBackups = new QTreeWidget(this);
    lvBackups->setGeometry(16, 92, 572, 120);
    lvBackups->setRootIsDecorated(false);
    lvBackups->setHeaderLabels({QStringLiteral("设备"), QStringLiteral("iOS版本"), QStringLiteral("备份时间"),
                                QStringLiteral("加密"), QStringLiteral("有QQ"), QStringLiteral("状态")});
    lvBackups->setColumnWidth(0, 150);
    lvBackups->setColumnWidth(1, 60);
    lvBackups->setColumnWidth(2, 140);
    lvBackups->setColumnWidth(3, 40);
    lvBackups->setColumnWidth(4, 50);
    lvBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* passwordLabel = new QLabel(QStringLiteral("备份密码："), this);
    passwordLabel->setGeometry(16, 222, 96, 24);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setPlaceholderText(QStringLiteral("加密的备份才需要"));
    edPassword->setGeometry(112, 222, 240, 24);
    btImport = new QPushButton(QStringLiteral("开始导入"), this);
    btImport->setGeometry(468, 218, 120, 32);
    btImport->setDefault(true);

    lvLog = new QListWidget(this);
    lvLog->setGeometry(16, 258, 572, 150);
    lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* after = new QLabel(QStringLiteral("导入成功后单击工具栏的“<span style=\"color:#2a6ebb;\">打开QQ记录文件夹"
                                         "</span>”选择读取！"),
                             this);
    after->setStyleSheet(QStringLiteral("color: gray;"));
    after->setGeometry(16, 414, 570, 20);

    connect(btFolder, &QPushButton::clicked, this, &TBackupImportWindow::chooseFolderClick);
    connect(btImport, &QPushButton::clicked, this, &TBackupImportWindow::importClick);
    // The password box is enabled only while the selected backup is encrypted.
    connect(lvBackups, &QTreeWidget::itemSelectionChanged, this, [this] {
        const int row = lvBackups->indexOfTopLevelItem(lvBackups->currentItem());
        edPassword->setEnabled(row >= 0 && row < FBackups.size() && FBackups[row].encrypted);
    });

    // Starts in the folder that backupListFolder picks from the remembered folder and
    // device::phoneBackupsFolder(); when it returns empty, the list stays blank.
    const QString folder = backup::backupListFolder(rememberedFolder(), device::phoneBackupsFolder());
    if (!folder.isEmpty())
        showFolder(folder);
}

void TBackupImportWindow::closeEvent(QCloseEvent* event)
{
    // Closing during an import asks, then stops it (the key derivation too); the window
    // closes once the import has cleaned up.
    if (FImporting) {
        event->ignore();
        // The !FStop test means a second close attempt while a stop is pending does not ask again.
        if (!FStop && platform::warnOkCancel(this, QStringLiteral("正在导入，要停止导入吗？"))) {
            FStop = true;
            // importClick performs the close once the running step has returned.
            FCloseAfterImport = true;
        }
        return;
    }
    QDialog::closeEvent(event);
}

void TBackupImportWindow::AddLog(const QString& text, int icon)
{
    auto* item = new QListWidgetItem(transferLogIcon(icon), device::logCaption(text), lvLog);
    // Scrolling to each new item keeps the latest line in view.
    lvLog->scrollToItem(item);
}

void TBackupImportWindow::showFolder(const QString& folder)
{
    edFolder->setText(QDir::toNativeSeparators(folder));
    // The folder is remembered before listing, so even a folder with no backups is stored.
    core::settings().writeString(QLatin1String(backup::kBackupFolderSection), QLatin1String(backup::kBackupFolderKey),
                                 folder);
    FBackups = backup::findBackups(folder);
    lvBackups->clear();
    for (const backup::BackupInfo& info : FBackups) {
        const QStringList row = backup::backupRow(info);
        // backupRow's row[0] is the tooltip of column 0, row[k+1] is the text of column k, and
        // row[6] is the status tooltip for column 5.
        auto* item = new QTreeWidgetItem(lvBackups, row.mid(1));
        item->setToolTip(0, row[0]);
        // A backup whose description cannot be read is known by its folder's name.
        if (row[1].isEmpty())
            item->setText(0, QFileInfo(info.folder).fileName());
        item->setToolTip(5, row[6]);
    }
    if (FBackups.isEmpty()) {
        AddLog(QStringLiteral("目录里没有iPhone备份：") + QDir::toNativeSeparators(folder), device::kIconWarning);
        return;
    }
    AddLog(QStringLiteral("找到 %1 个备份").arg(FBackups.size()), device::kIconDetail);
    // Selecting the first item fires itemSelectionChanged, which sets the password box for that
    // backup.
    lvBackups->setCurrentItem(lvBackups->topLevelItem(0));
}

void TBackupImportWindow::chooseFolderClick()
{
    const QString folder = platform::chooseFolder(this, QStringLiteral("选择备份所在的目录"), edFolder->text());
    // A cancelled dialog returns empty and leaves the current list unchanged.
    if (!folder.isEmpty())
        showFolder(folder);
}

void TBackupImportWindow::importClick()
{
    // During an import the button stops it.
    if (FImporting) {
        if (!FStop) {
            FStop = true;
            AddLog(QStringLiteral("正在停止导入..."), device::kIconWarning);
        }
        return;
    }
    const int row = lvBackups->indexOfTopLevelItem(lvBackups->currentItem());
    if (row < 0 || row >= FBackups.size()) {
        platform::warn(this, QStringLiteral("至少选择一个备份！"));
        return;
    }
    const backup::BackupInfo info = FBackups[row];
    if (!info.damage.isEmpty()) {
        AddLog(backup::damagedManifestMessage(info.damage), device::kIconWarning);
        return;
    }
    if (info.encrypted && edPassword->text().isEmpty()) {
        platform::warn(this, backup::needPasswordMessage());
        edPassword->setFocus();
        return;
    }

    backup::ImportCallbacks callbacks =
        windowImportCallbacks(pbImport, [this](const QString& text, int icon) { AddLog(text, icon); });
    // FStop is reset before each import, and the callbacks get its address so the import can see a
    // stop request.
    FStop = false;
    callbacks.stop = &FStop;
    backup::TBackupImport import(callbacks);
    QString message;
    // The password is checked (the key derived) before the name is asked for.
    bool opened = false;
    running([&] { opened = import.Open(info, edPassword->text().toUtf8(), &message); });
    // A close requested during Open skips asking for a name and the second step.
    if (opened && !FCloseAfterImport) {
        const QString root = currentTransferRoot();
        const QString name = askTransferName(this, root);
        // An empty name means the name dialog was cancelled; the import stops there and the
        // password is kept.
        if (name.isEmpty())
            return;
        backup::ImportOutcome outcome = backup::ImportOutcome::Failed;
        running([&] { outcome = import.RunReplacing(info, edPassword->text().toUtf8(), root, name, &message); });
        // The name is recorded and the password cleared only on an outcome other than Failed with
        // no close pending; a failure keeps the password for another try.
        if (outcome != backup::ImportOutcome::Failed && !FCloseAfterImport) {
            FImportedName = name;
            edPassword->clear();
        }
    }
    if (FCloseAfterImport) {
        // FImporting is already false here, so close() goes through closeEvent to QDialog and the
        // window closes.
        FCloseAfterImport = false;
        edPassword->clear();
        close();
        return;
    }
    // A wrong password is recognised by its message text; the box is selected so the user can
    // retype it.
    if (!opened && message == backup::wrongPasswordMessage()) {
        edPassword->selectAll();
        edPassword->setFocus();
    }
}

void TBackupImportWindow::running(const std::function<void()>& work)
{
    // While it runs, only the log, the progress and the stop button are live.
    const QList<QWidget*> inputs{edFolder, btFolder, lvBackups, edPassword};
    for (QWidget* w : inputs)
        w->setEnabled(false);
    btImport->setText(QStringLiteral("停止导入"));
    // While FImporting is set, importClick and closeEvent turn into stop requests instead of
    // starting or closing.
    FImporting = true;
    work();
    FImporting = false;
    pbImport->setValue(0);
    btImport->setText(QStringLiteral("开始导入"));
    for (QWidget* w : inputs)
        w->setEnabled(true);
    const int row = lvBackups->indexOfTopLevelItem(lvBackups->currentItem());
    // The loop above enabled the password box whatever the selection, so the encrypted-backup rule
    // is applied again.
    edPassword->setEnabled(row >= 0 && row < FBackups.size() && FBackups[row].encrypted);
}

QString openBackupImport(QWidget* owner, const TransferWindowHooks& hooks)
{
    if (BackupImportWindow) {
        BackupImportWindow->raise();
        BackupImportWindow->activateWindow();
        // When a window is already open, it is brought to the front and nothing is reported as
        // imported.
        return QString();
    }
    TBackupImportWindow form(owner, hooks);
    // The QPointer tracks a stack object; it clears itself when form is destroyed on return.
    BackupImportWindow = &form;
    form.exec();
    return form.importedName();
}
