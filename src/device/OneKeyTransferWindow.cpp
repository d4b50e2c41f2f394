/*
 * Drives the one-key transfer dialog. On its first show it creates the phone module and subscribes
 * to connect and disconnect events; those events log the phone's details and set the main button's
 * text. A click on the button then goes, in a fixed order, to one of four jobs: stopping a running
 * backup, importing a backup already made, backing up a phone that is not jailbroken, or running
 * the direct transfer. setBackupButton and cxButton1Click must keep that same order. Each job
 * writes to the log list and the progress bar, and a busy guard disables the window until the job
 * ends.
 */
#include "device/OneKeyTransferWindow.h"

#include "core/Settings.h"
#include "device/AMobileDevice.h"
#include "device/AMobileDeviceModule.h"
#include "device/PhoneBackupTransfer.h"
#include "device/QQTransfer.h"
#include "device/TransferNameDialog.h"
#include "device/TransferName.h"
#include "online/ServerList.h"
#include "platform/FileDialog.h"
#include "platform/EventPump.h"
#include "platform/LongJob.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextStream>

namespace {

// The open dialog, if any. openOneKeyTransfer points it at its stack dialog, and QPointer turns it
// null when that dialog is destroyed, so a second request raises the open window instead of making
// another.
QPointer<TForm14> Form14;

// ImageListLogLevel: a picture for each icon index the log uses.
QIcon logIcon(int index)
{
    // Any index not listed below, kIconDetail among them, keeps the information icon.
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (index) {
    case device::kIconWarning:
    case device::kIconUseManual:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case device::kIconDone:
        pixmap = QStyle::SP_DialogApplyButton;
        break;
    case device::kIconFileCopied:
        pixmap = QStyle::SP_FileIcon;
        break;
    case device::kIconFileFailed:
    case device::kIconLoadFailed:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case device::kIconDisconnected:
        pixmap = QStyle::SP_DriveNetIcon;
        break;
    case device::kIconWaiting:
        pixmap = QStyle::SP_BrowserReload;
        break;
    case device::kIconConnected:
        pixmap = QStyle::SP_DriveHDIcon;
        break;
    case device::kIconJailbroken:
        pixmap = QStyle::SP_DialogYesButton;
        break;
    case device::kIconNotJailbroken:
        pixmap = QStyle::SP_DialogNoButton;
        break;
    default:
        break;
    }
    return QApplication::style()->standardIcon(pixmap);
}

// A label whose whole text is one link to "#". The text is HTML-escaped so it shows literally, and
// a click only emits linkActivated, which the constructor connects to a slot.
QLabel* linkLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

QString currentTransferRoot() { return core::transferRoot(core::settings()); }

QIcon transferLogIcon(int index) { return logIcon(index); }

// When the busy hook is set, it supplies the guard. Otherwise the window is disabled and the guard
// is a shared_ptr holding no object, whose deleter re-enables the window when the last copy of the
// guard goes, whatever path the caller returns by.
std::shared_ptr<void> showImportBusy(QWidget* window, const TransferWindowHooks& hooks)
{
    const QString busyText = QStringLiteral("正在从备份导入记录，请稍候...");
    if (hooks.busyNotice)
        return hooks.busyNotice(window, busyText);
    window->setEnabled(false);
    return std::shared_ptr<void>(nullptr, [window](void*) { window->setEnabled(true); });
}

// The bar counts in KB so that totals above the int range still fit: 3 GiB (3,221,225,472 bytes)
// gives a maximum of 3,145,728. A total under 1024 bytes would give 0, and a QProgressBar whose
// ends are both 0 shows a busy indicator, hence the floor of 1.
backup::ImportCallbacks windowImportCallbacks(QProgressBar* bar, std::function<void(const QString&, int)> log)
{
    backup::ImportCallbacks callbacks;
    callbacks.log = std::move(log);
    callbacks.started = [bar](qint64 total) {
        bar->setMaximum(int(std::max<qint64>(1, total / 1024)));
        bar->setValue(0);
    };
    callbacks.progress = [bar](qint64 done) { bar->setValue(int(done / 1024)); };
    callbacks.derive = backup::deriveWhilePumping;
    return callbacks;
}

TForm14::TForm14(QWidget* owner, TransferWindowHooks hooks)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      FHooks(std::move(hooks))
{
    setWindowTitle(QStringLiteral("一键传输 Beta0.7"));
    setFixedSize(604, 276);

    pbFileTrans = new QProgressBar(this);
    pbFileTrans->setGeometry(0, 0, 604, 10);
    pbFileTrans->setTextVisible(false);
    pbFileTrans->setValue(0);

    cxButton1 = new QPushButton(QStringLiteral("开始一键传输"), this);
    cxButton1->setGeometry(16, 22, 120, 40);
    cxButton1->setDefault(true);

    cxLabel1 = new QLabel(
        QStringLiteral(
            "一键传输适用于所有苹果设备：【已越狱】的设备直接复制；【未越狱】的设备先由手机做备份再导入，"
            "下次只传有变化的部分。"),
        this);
    cxLabel1->setWordWrap(true);
    cxLabel1->setStyleSheet(QStringLiteral("color: gray;"));
    cxLabel1->setGeometry(148, 12, 440, 56);

    cxLabel2 = linkLabel(QStringLiteral("我遇到问题了"), this);
    cxLabel2->setGeometry(148, 70, 90, 18);
    cxLabel3 = linkLabel(QStringLiteral("手动传输教程"), this);
    cxLabel3->setGeometry(248, 70, 90, 18);

    cxLabel4 = new QLabel(QStringLiteral("传输成功后单击工具栏的“<span style=\"color:#2a6ebb;\">打开QQ记录文件夹"
                                         "</span>”选择读取！"),
                          this);
    cxLabel4->setStyleSheet(QStringLiteral("color: gray;"));
    cxLabel4->setGeometry(16, 250, 570, 20);

    lbPassword = new QLabel(QStringLiteral("备份密码："), this);
    lbPassword->setGeometry(356, 70, 70, 20);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setPlaceholderText(QStringLiteral("手机加密备份时需要"));
    edPassword->setToolTip(QStringLiteral("密码只用于这次导入，不会保存"));
    edPassword->setGeometry(426, 68, 162, 22);
    // The password row stays hidden until a backup turns out to be encrypted.
    showPassword(false);

    cxListView1 = new QListWidget(this);
    cxListView1->setGeometry(16, 92, 572, 154);
    cxListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    QAction* N1 = PopupMenu1->addAction(QStringLiteral("全部消息另存为..."));

    connect(cxButton1, &QPushButton::clicked, this, &TForm14::cxButton1Click);
    connect(cxLabel2, &QLabel::linkActivated, this, &TForm14::cxLabel2Click);
    connect(cxLabel3, &QLabel::linkActivated, this, &TForm14::cxLabel3Click);
    connect(cxListView1, &QListWidget::itemDoubleClicked, this, &TForm14::cxListView1DblClick);
    // The position arrives in viewport coordinates, and popup wants global ones.
    connect(cxListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(cxListView1->viewport()->mapToGlobal(at)); });
    connect(N1, &QAction::triggered, this, &TForm14::N1Click);
}

// Frees the module when the window is destroyed without a close event. After closeEvent, FModule
// is already null and this does nothing.
TForm14::~TForm14() { FormClose(); }

void TForm14::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FShown limits FormShow, which builds a new module, to the first show; later shows (after a
    // minimize, say) keep the existing module.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TForm14::closeEvent(QCloseEvent* event)
{
    // The module, and with it every device object, is freed when the window closes, not only when
    // it is destroyed.
    FormClose();
    QDialog::closeEvent(event);
}

void TForm14::AddLog(const QString& text, int icon)
{
    auto* item = new QListWidgetItem(logIcon(icon), device::logCaption(text), cxListView1);
    cxListView1->scrollToItem(item);
}

void TForm14::FormShow()
{
    // MobileDeviceModule is a global through which other code reaches the module. The handlers are
    // set before InitialModule and Subscribe, so no device event can arrive without them.
    FModule = std::make_unique<TAMobileDeviceModule>();
    MobileDeviceModule = FModule.get();
    FModule->setOnDeviceConnect([this](TAMobileDeviceModule* s, TAMoblieDevice* d) { DeviceConnected(s, d); });
    FModule->setOnDeviceDisconnect([this](TAMobileDeviceModule* s, TAMoblieDevice* d) { DeviceDisconnected(s, d); });
    // On failure nothing is subscribed, so no device event will reach this window.
    if (!FModule->InitialModule()) {
        AddLog(QStringLiteral("初始化模块失败...请确保您已经安装iTunes(V10以上版本)"), device::kIconLoadFailed);
        return;
    }
    AddLog(QStringLiteral("初始化模块成功..."), device::kIconDetail);
    if (FModule->Subscribe())
        AddLog(QStringLiteral("等待连接手机..."), device::kIconWaiting);
    else
        AddLog(QStringLiteral("无法订阅，相关服务故障或未能启动服务！"), device::kIconLoadFailed);
}

void TForm14::FormClose()
{
    if (!FModule)
        return;
    FConnected = false;
    // The global is cleared only while it still points at this window's module, so a module set
    // elsewhere in the meantime stays in place.
    if (MobileDeviceModule == FModule.get())
        MobileDeviceModule = nullptr;
    FModule.reset();
    // The device object belonged to the module just freed, so the pointer is dropped along with
    // it.
    FDevice = nullptr;
}

QString TForm14::deviceName() const
{
    // A missing device or a blank name gives the fallback "iPhone". Otherwise the name is returned
    // as the device reports it, untrimmed.
    const QString name = FDevice ? FDevice->DeviceDetailInfo().DeviceName.trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("iPhone") : FDevice->DeviceDetailInfo().DeviceName;
}

void TForm14::DeviceConnected(TAMobileDeviceModule*, TAMoblieDevice* Device)
{
    // The device is remembered before Connect. When Connect fails, FConnected stays false and
    // nothing is logged, so the button keeps offering the one-key transfer.
    FDevice = Device;
    if (!Device->Connect())
        return;
    FConnected = true;
    AddLog(deviceName() + QStringLiteral(" 已经连接!"), device::kIconConnected);
    // A status that is neither jbsTrue nor jbsFalse logs no line and, further on, offers no
    // backup.
    if (Device->JailBreakedStatus() == jbsTrue)
        AddLog(QStringLiteral("越狱状态：已越狱"), device::kIconJailbroken);
    else if (Device->JailBreakedStatus() == jbsFalse)
        AddLog(QStringLiteral("越狱状态：未越狱"), device::kIconNotJailbroken);
    const TDeviceDetailInfo& info = Device->DeviceDetailInfo();
    AddLog(QStringLiteral("序列号：") + info.SerialNumber, device::kIconDetail);
    AddLog(QStringLiteral("系统版本：") + info.ProductVersion, device::kIconDetail);
    AddLog(QStringLiteral("本机号码：") + info.PhoneNumber, device::kIconDetail);
    if (Device->JailBreakedStatus() == jbsFalse)
        AddLog(QStringLiteral("未越狱的设备：单击“从手机备份导入”，先由手机做备份，再导入QQ记录"), device::kIconDetail);
    setBackupButton();
}

void TForm14::DeviceDisconnected(TAMobileDeviceModule*, TAMoblieDevice*)
{
    FConnected = false;
    // FDevice is kept after a disconnect; it is FConnected being false that stops setBackupButton
    // and cxButton1Click from offering the backup.
    AddLog(deviceName() + QStringLiteral(" 已经断开连接!"), device::kIconDisconnected);
    AddLog(QStringLiteral("等待连接手机..."), device::kIconWaiting);
    setBackupButton();
}

// Reached from cxButton1Click only while FConnected and FDevice are set, which the UDID read below
// relies on.
void TForm14::backupClick()
{
    device::PhoneBackupOptions options;
    options.udid = FDevice->DeviceDetailInfo().UDID;
    options.backupsFolder = device::phoneBackupsFolder();
    device::PhoneBackupCallbacks callbacks;
    // The backup runs on a worker thread: its log and progress come to the window queued.
    QPointer<TForm14> self(this);
    callbacks.log = [self](const QString& text, int icon) {
        QMetaObject::invokeMethod(
            self, [self, text, icon] { if (self) self->AddLog(text, icon); }, Qt::QueuedConnection);
    };
    callbacks.progress = [self](const device::PhoneBackupProgress& p) {
        QMetaObject::invokeMethod(
            self,
            [self, p] {
                if (!self)
                    return;
                self->pbFileTrans->setMaximum(100);
                self->pbFileTrans->setValue(static_cast<int>(p.percent));
                self->pbFileTrans->setToolTip(QStringLiteral("%1%  %2 个文件  %3 MB")
                                                  .arg(static_cast<int>(p.percent))
                                                  .arg(p.files)
                                                  .arg(p.bytes / (1024.0 * 1024), 0, 'f', 1));
            },
            Qt::QueuedConnection);
    };
    // Reset before each backup so that an earlier Stop does not end this one at once. The worker
    // reads the flag through this pointer, hence the atomic type.
    FStop = false;
    callbacks.stop = &FStop;
    AddLog(QStringLiteral("开始备份手机，请不要断开手机数据线...（备份目录：") + options.backupsFolder
               + QStringLiteral("）"),
           device::kIconDetail);
    // While FBackingUp is set, the button reads "Stop" and a click only raises FStop. The help
    // links are disabled so that neither can close the window during the backup.
    FBackingUp = true;
    setBackupButton();
    cxLabel2->setEnabled(false);
    cxLabel3->setEnabled(false);
    device::PhoneBackupResult result;
    {
        // The window stays open (and the phone's module alive) until the backup has ended.
        const platform::LongJob job;
        result = device::backupWhilePumping([&] { return device::backupPhone(options, callbacks); });
        // Drained while the job still holds the window, so the worker's last queued lines arrive
        // before the result is handled.
        platform::pumpEvents();  // the last queued log lines
    }
    FBackingUp = false;
    cxLabel2->setEnabled(true);
    cxLabel3->setEnabled(true);
    pbFileTrans->setValue(0);
    // A stopped or failed outcome only resets the button; the worker's own log has already given
    // the reason.
    if (result.outcome == device::PhoneBackupOutcome::Finished) {
        FBackupFolder = result.folder;
        const backup::BackupInfo info = backup::readBackupInfo(FBackupFolder);
        // An encrypted backup waits for the password. FBackupFolder stays set, so the next click
        // goes to importBackupClick.
        if (info.encrypted) {
            showPassword(true);
            edPassword->setFocus();
            AddLog(QStringLiteral("手机的备份是加密的：请输入备份密码，再单击“导入备份”"), device::kIconWarning);
            setBackupButton();
            return;
        }
        setBackupButton();
        importBackupClick();
        return;
    }
    setBackupButton();
}

void TForm14::importBackupClick()
{
    const backup::BackupInfo info = backup::readBackupInfo(FBackupFolder);
    // Only an empty password is caught here; a wrong one comes back from the import as
    // wrongPasswordMessage.
    if (info.encrypted && edPassword->text().isEmpty()) {
        platform::warn(this, backup::needPasswordMessage());
        showPassword(true);
        edPassword->setFocus();
        return;
    }
    const QString root = currentTransferRoot();
    const QString name = askTransferName(this, root);
    // Cancelling the name dialog leaves FBackupFolder set, so the button still offers the import.
    if (name.isEmpty())
        return;
    std::shared_ptr<void> busy = showImportBusy(this, FHooks);
    const backup::ImportCallbacks callbacks =
        windowImportCallbacks(pbFileTrans, [this](const QString& text, int icon) { AddLog(text, icon); });
    QString message;
    backup::ImportOutcome outcome;
    {
        const platform::LongJob job;
        outcome = device::importPhoneBackup(info, edPassword->text().toUtf8(), root, name, callbacks, &message);
    }
    pbFileTrans->setValue(0);
    busy.reset();
    if (outcome == backup::ImportOutcome::Failed) {
        // A wrong password is selected so it can be typed over. FBackupFolder is kept on any
        // failure, so the import can be tried again.
        if (message == backup::wrongPasswordMessage()) {
            edPassword->selectAll();
            edPassword->setFocus();
        }
        return;
    }
    edPassword->clear();
    showPassword(false);
    FBackupFolder.clear();
    // openOneKeyTransfer returns FImportedName after exec ends, so it must be set before close.
    FImportedName = name;
    setBackupButton();
    // The folder chooser follows, with the new folder, as after the one-key transfer.
    close();
}

void TForm14::showPassword(bool shown)
{
    lbPassword->setVisible(shown);
    edPassword->setVisible(shown);
}

// Same order as the dispatch in cxButton1Click, so the text always names what a click will do. For
// example, a pending backup folder shows the import even while a non-jailbroken phone is
// connected.
void TForm14::setBackupButton()
{
    if (FBackingUp)
        cxButton1->setText(QStringLiteral("停止"));
    else if (!FBackupFolder.isEmpty())
        cxButton1->setText(QStringLiteral("导入备份"));
    else if (FConnected && FDevice && FDevice->JailBreakedStatus() == jbsFalse)
        cxButton1->setText(QStringLiteral("从手机备份导入"));
    else
        cxButton1->setText(QStringLiteral("开始一键传输"));
}

void TForm14::cxButton1Click()
{
    // A click during a backup only asks the worker to stop; backupClick resets the window once the
    // backup returns.
    if (FBackingUp) {
        FStop = true;
        AddLog(QStringLiteral("正在停止备份..."), device::kIconWarning);
        return;
    }
    if (!FBackupFolder.isEmpty()) {
        importBackupClick();
        return;
    }
    if (FConnected && FDevice && FDevice->JailBreakedStatus() == jbsFalse) {
        backupClick();
        return;
    }
    // Direct transfer. The name is asked before the device is checked, so a refusal is logged
    // after the name dialog.
    const QString root = currentTransferRoot();
    const QString name = askTransferName(this, root);
    if (name.isEmpty())
        return;
    int icon = 0;
    // transferRefusal gives an empty text when the transfer may run; otherwise it gives the text
    // to log and, through icon, its picture.
    const QString refusal = device::transferRefusal(FConnected, FDevice, &icon);
    if (!refusal.isEmpty()) {
        AddLog(refusal, icon);
        return;
    }
    const QString busyText = QStringLiteral("正在传输记录，请不要断开手机数据线...");
    // The same guard as showImportBusy but with the transfer's own text. It is released when this
    // method returns, after the transfer has ended.
    std::shared_ptr<void> busy;
    if (FHooks.busyNotice) {
        busy = FHooks.busyNotice(this, busyText);
    } else {
        setEnabled(false);
        busy = std::shared_ptr<void>(nullptr, [this](void*) { setEnabled(true); });
    }
    device::TransferCallbacks callbacks;
    callbacks.log = [this](const QString& text, int i) { AddLog(text, i); };
    callbacks.fileStarted = [this](qint64 size) {
        // The bar counts in KB when a file is too large for its int range.
        pbFileTrans->setProperty("scale", size > INT_MAX ? 1024 : 1);
        pbFileTrans->setMaximum(static_cast<int>(size / pbFileTrans->property("scale").toInt()));
        pbFileTrans->setValue(0);
    };
    // Bytes of the current file so far. The lambdas hold it by reference, which works only because
    // RunReplacing runs to its end inside this method.
    qint64 position = 0;
    callbacks.progressStep = [this, &position](uint32_t step) {
        position += step;
        pbFileTrans->setValue(static_cast<int>(position / pbFileTrans->property("scale").toInt()));
    };
    callbacks.fileEnded = [this, &position] {
        position = 0;
        pbFileTrans->setValue(0);
    };
    // Lets the transfer see a disconnect that DeviceDisconnected records while it runs.
    callbacks.connected = [this] { return FConnected; };
    // The device object belongs to the module, which closing the window frees: a close
    // request waits until the transfer has ended.
    const platform::LongJob job;
    device::TQQTransfer transfer(FDevice, callbacks);
    transfer.RunReplacing(root, name);
}

void TForm14::cxListView1DblClick()
{
    QListWidgetItem* item = cxListView1->currentItem();
    if (!item)
        return;
    platform::setClipboardText(item->text());
    platform::notify(this, QStringLiteral("消息已经复制到剪贴板"));
}

void TForm14::cxLabel2Click()
{
    // The help page address is built on server entry 1 of the server list held in the settings.
    platform::openUrl(online::serverEntry(core::settings(), 1) + QStringLiteral("qq-FaQ.html#5"));
}

void TForm14::cxLabel3Click()
{
    // The window closes first, which ends exec in openOneKeyTransfer; the help hook then runs if
    // one is set.
    close();
    if (FHooks.openHelp)
        FHooks.openHelp();
}

// Saves every log line, as shown, to a UTF-8 text file.
void TForm14::N1Click()
{
    const QString file = platform::chooseSaveFile(this, QStringLiteral("全部消息另存为..."), QString(),
                                                  QStringLiteral("文本文件 (*.txt)"), nullptr, QStringLiteral(".txt"));
    if (file.isEmpty())
        return;
    QFile out(file);
    // With Truncate, an existing file of that name is overwritten, not appended to.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        platform::fail(this, out.errorString());
        return;
    }
    QTextStream stream(&out);
    for (int i = 0; i < cxListView1->count(); ++i)
        stream << cxListView1->item(i)->text() << "\r\n";
    stream.flush();
    // Write errors may show only after the flush, so the file's error state is checked here, after
    // it.
    if (out.error() != QFileDevice::NoError)
        platform::fail(this, out.errorString());
}

QString openOneKeyTransfer(QWidget* owner, const TransferWindowHooks& hooks)
{
    // A second request only brings the open window forward and returns an empty name, so the
    // caller opens no folder chooser.
    if (Form14) {
        Form14->raise();
        Form14->activateWindow();
        return QString();
    }
    // The dialog lives in this stack frame. exec blocks until the dialog closes, and its
    // destruction at return clears Form14.
    TForm14 form(owner, hooks);
    Form14 = &form;
    form.exec();
    return form.importedName();
}
