/*
 * TForm4 builds the help dialog: a fixed-size window whose scroll box holds the help picture, with
 * a hidden white frame and a download link placed over it by picture coordinates, and a bottom bar
 * with a tick box and a close button. On first show, FormShow loads the tick box from the
 * settings. When the dialog ends while shown and visible, FormClose writes the tick box back and
 * reports a failed write. A file-scope guarded pointer tracks the live dialog, so openHelpWindow
 * brings an open one to the front instead of making a second.
 */
#include "app/HelpWindow.h"

#include "app/AppLook.h"
#include "app/HelpAboutResources.h"
#include "app/HelpPicture.h"
#include "core/Settings.h"
#include "app/SmallControls.h"
#include "online/ServerList.h"
#include "online/UpdateCheck.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// Clears itself when the dialog is destroyed, so instance() turns null again with no reset in the
// default destructor.
QPointer<TForm4> g_form4;
constexpr int kBottomBarHeight = 41;
// The bottom bar takes 41 of the 389 pixels, leaving 348 for the scroll box; the picture is 871
// tall, so it always scrolls vertically.
const QSize kClientSize(774, 389);

QString globalQQ() { return QString::fromLatin1(core::keys::GlobalQQ); }
QString showHelpKey() { return QString::fromLatin1(core::keys::ShowHelp); }
}  // namespace

TForm4::TForm4(QWidget* owner) : QDialog(owner)
{
    // Must run before the pixmap below loads from the ":/helpabout/" path.
    app::loadHelpAboutResources();
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(kClientSize);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // Only vertical scrolling; the width is fixed and the picture is set to a fixed 756.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->verticalScrollBar()->setTracking(true);
    ScrollBox1->setBackgroundRole(QPalette::Base);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(app::helppicture::kSize);
    Image1->setPixmap(QPixmap(QStringLiteral(":/helpabout/help-picture.png")));
    ScrollBox1->setWidget(Image1);

    // A child of the picture label, not of the scroll box, so it scrolls with the picture and
    // takes its place in picture coordinates.
    Shape1 = new QFrame(Image1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(app::helppicture::kOneKeyLine);
    Shape1->setFrameShape(QFrame::NoFrame);
    Shape1->setAutoFillBackground(true);
    Shape1->setStyleSheet(QStringLiteral("background-color: white; border: none;"));

    Label1 = new app::LinkLabel(QStringLiteral("（点击下载）"), Image1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont linkFont = app::uiFont(14, true);
    linkFont.setUnderline(true);
    Label1->setFont(linkFont);
    Label1->setToolTip(QStringLiteral("点击下载iFunbox"));
    // Sized to the underlined 14-point font before it is moved, so the link covers the text drawn
    // on the picture at that spot.
    Label1->adjustSize();
    Label1->move(app::helppicture::kDownloadLinkPos);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kBottomBarHeight);
    CheckBox1 = new QCheckBox(QStringLiteral("下次不再显示"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setFont(app::uiFont(12));
    cxButton1 = new QPushButton(QStringLiteral("关闭"), Panel1);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setFont(app::uiFont(12));
    cxButton1->setFixedSize(75, 25);
    // Enter closes the dialog.
    cxButton1->setDefault(true);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->addWidget(CheckBox1);
    bar->addStretch(1);
    bar->addWidget(cxButton1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(ScrollBox1, 1);
    page->addWidget(Panel1);

    connect(Label1, &app::LinkLabel::clicked, this, &TForm4::Label1Click);
    connect(cxButton1, &QPushButton::clicked, this, &TForm4::cxButton1Click);
    g_form4 = this;
}

TForm4::~TForm4() = default;

TForm4* TForm4::instance() { return g_form4; }

void TForm4::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only on the first show, not when the dialog is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm4::FormShow()
{
    // Unticked until the user ticks it, so the help opens at each start until then.
    CheckBox1->setChecked(core::settings().readBool(globalQQ(), showHelpKey(), false));
    // The line about the one-key transfer shows whether or not an update file was read: the
    // feature is always there.
    Shape1->setVisible(false);
}

// Every way of closing the dialog (button, title bar, Esc) ends here.
void TForm4::done(int result)
{
    // A dialog that was never shown, or is already hidden, writes nothing to the settings.
    if (m_shown && isVisible())
        FormClose();
    QDialog::done(result);
}

void TForm4::FormClose()
{
    core::Settings& settings = core::settings();
    // writeBool returns false when the file cannot be written; the message names the settings
    // file's path.
    if (!settings.writeBool(globalQQ(), showHelpKey(), CheckBox1->isChecked()))
        platform::fail(this, QStringLiteral("无法写入设置文件：") + settings.filePath());
}

void TForm4::Label1Click() { platform::openUrl(app::helpDownloadAddress()); }

void TForm4::cxButton1Click() { close(); }

namespace app {

// Server list entry 1 from the settings, followed by the page anchor.
QString helpDownloadAddress() { return online::serverEntry(core::settings(), 1) + QStringLiteral("qq-FaQ.html#1"); }

void openHelpWindow(QWidget* owner)
{
    if (TForm4* open = TForm4::instance()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // Runs modally; once exec returns the dialog is deleted, so instance() is null and the next
    // call builds a fresh one.
    QPointer<TForm4> form = new TForm4(owner);
    form->exec();
    delete form.data();  // freed when closed; null if its owner went first
}

}  // namespace app
