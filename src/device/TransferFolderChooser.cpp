/*
 * Offers a jailbroken user the transfer folders under the transfer root, newest first with the
 * first row chosen, and hands the chosen path to selDs. The other controls close the window and
 * pass control on: selD for the folder browser, the one-key transfer window, or the help hook.
 * Form13 tracks the one open dialog, which openTransferFolderChooser runs modally on its stack. On
 * each show the link label is laid over a run of blanks in cxLabel1's text.
 */
#include "device/TransferFolderChooser.h"

#include "device/OneKeyTransferWindow.h"
#include "device/TargetFolder.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// Becomes null when the stack-held dialog is destroyed, so a later call opens a fresh one.
QPointer<TForm13> Form13;
const QString kTransferLink = QStringLiteral("一键传输");

QLabel* heading(const QString& text, const char* colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(QLatin1String(colour)));
    return label;
}

QLabel* linkLabel(const QString& text, QWidget* parent)
{
    // The href is never followed; linkActivated alone triggers the handlers.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

TForm13::TForm13(QWidget* owner, FolderChooserHooks hooks)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      FHooks(std::move(hooks)),
      FRoot(currentTransferRoot())
{
    setWindowTitle(QStringLiteral("选择目录"));
    setFixedSize(337, 317);

    heading(QStringLiteral("越狱的、不越狱的、都可以，两种方式、任选一种"), "maroon", this)
        ->setGeometry(12, 8, 315, 20);
    heading(QStringLiteral("我的设备已经越狱"), "green", this)->setGeometry(12, 36, 150, 20);
    // The blanks are the gap the link label covers; placeLink measures them.
    cxLabel1 = new QLabel(QStringLiteral("以下为                  的记录："), this);
    cxLabel1->setGeometry(12, 60, 160, 20);
    cxLabel4 = linkLabel(kTransferLink, this);
    cxLabel4->setGeometry(62, 60, 60, 20);
    cxListBox1 = new QListWidget(this);
    cxListBox1->setGeometry(12, 84, 150, 188);
    cxListBox1->setToolTip(QStringLiteral("双击转到目录"));
    cxListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    cxButton1 = new QPushButton(QStringLiteral("就选择这个"), this);
    cxButton1->setGeometry(12, 280, 150, 28);

    heading(QStringLiteral("我的设备还没有越狱"), "teal", this)->setGeometry(180, 36, 150, 20);
    BitBtn5 = new QPushButton(QStringLiteral("选择手动传输的目录"), this);
    BitBtn5->setGeometry(180, 84, 145, 40);
    cxLabel2 = linkLabel(QStringLiteral("手动传输教程"), this);
    cxLabel2->setGeometry(180, 132, 145, 20);

    auto* popup = new QMenu(this);
    QAction* N1 = popup->addAction(QStringLiteral("打开选中目录"));
    connect(cxListBox1, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(cxListBox1->viewport()->mapToGlobal(at)); });
    connect(N1, &QAction::triggered, this, &TForm13::N1Click);
    connect(cxButton1, &QPushButton::clicked, this, &TForm13::cxButton1Click);
    connect(cxListBox1, &QListWidget::itemDoubleClicked, this, &TForm13::cxListBox1DblClick);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm13::BitBtn5Click);
    connect(cxLabel4, &QLabel::linkActivated, this, &TForm13::cxLabel4Click);
    connect(cxLabel2, &QLabel::linkActivated, this, &TForm13::cxLabel2Click);
    // The root is made here so that listing it on show has a folder to read.
    FormCreate();
}

void TForm13::FormCreate() { QDir().mkpath(FRoot); }

void TForm13::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done on show, when the labels' fonts are settled.
    placeLink();
    FormShow();
}

void TForm13::placeLink()
{
    const QString text = cxLabel1->text();
    const int blankFrom = static_cast<int>(text.indexOf(QLatin1Char(' ')));
    const int blankTo = static_cast<int>(text.lastIndexOf(QLatin1Char(' '))) + 1;
    // Without blanks the link stays at its constructor geometry.
    if (blankFrom < 0)
        return;
    const QFontMetrics textMetrics(cxLabel1->font());
    const int from = textMetrics.horizontalAdvance(text.left(blankFrom));
    const int to = textMetrics.horizontalAdvance(text.left(blankTo));
    const int width = QFontMetrics(cxLabel4->font()).horizontalAdvance(kTransferLink) + 2;
    // Say the blanks span x 40 to 110 and the link is 52 wide: it starts at 40 + (70 - 52) / 2 =
    // 49. A link wider than the gap starts at the gap's left edge.
    cxLabel4->setGeometry(cxLabel1->x() + from + std::max(0, (to - from - width) / 2), cxLabel1->y(), width,
                          cxLabel1->height());
}

void TForm13::FormShow()
{
    // The newest transfer or import first, and chosen: it is most often the one wanted.
    cxListBox1->clear();
    cxListBox1->addItems(device::transferFoldersNewestFirst(FRoot));
    // An empty list leaves no row chosen, and the button then warns.
    if (cxListBox1->count() > 0)
        cxListBox1->setCurrentRow(0);
}

QString TForm13::selectedFolder() const
{
    QListWidgetItem* item = cxListBox1->currentItem();
    // A current item can be deselected (ctrl-click), which counts as no choice.
    return item && item->isSelected() ? platform::joinPath(FRoot, item->text()) : QString();
}

void TForm13::cxButton1Click()
{
    const QString folder = selectedFolder();
    if (folder.isEmpty()) {
        platform::warn(this, QStringLiteral("至少选择一个目录！"));
        return;
    }
    if (FHooks.selDs)
        FHooks.selDs(folder);
    // Closing ends exec in openTransferFolderChooser.
    close();
}

void TForm13::cxListBox1DblClick()
{
    // Without this check, a double-click that deselects would fall through to the button's
    // warning.
    if (!selectedFolder().isEmpty())
        cxButton1Click();
}

void TForm13::N1Click()
{
    const QString folder = selectedFolder();
    if (folder.isEmpty())
        platform::warn(this, QStringLiteral("至少选择一个目录！"));
    else
        platform::openLocalPath(folder);
}

void TForm13::BitBtn5Click()
{
    // The chooser closes before the hook runs, so the browser is not shown on top of it.
    close();
    if (FHooks.selD)
        FHooks.selD();
}

void TForm13::cxLabel4Click()
{
    close();
    // parentWidget() is the owner passed in, so the one-key window gets the same parent.
    openOneKeyTransfer(parentWidget(), FHooks.transfer);
}

void TForm13::cxLabel2Click()
{
    close();
    if (FHooks.transfer.openHelp)
        FHooks.transfer.openHelp();
}

void openTransferFolderChooser(QWidget* owner, const FolderChooserHooks& hooks)
{
    // While the modal exec runs, a second call only brings it forward.
    if (Form13) {
        Form13->raise();
        Form13->activateWindow();
        return;
    }
    TForm13 form(owner, hooks);
    Form13 = &form;
    form.exec();
}
