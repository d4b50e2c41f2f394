/*
 * Builds the About dialog, whose link labels open web addresses through platform::openUrl.
 * aboutAddresses() derives those addresses from the settings and the version code. The TForm5
 * constructor lays out a grey panel of captioned links plus a clickable image and wires each
 * click. openAboutWindow() raises a dialog that is already open instead of making another.
 * showAboutWithShake() restores the main window, plays a sound and shakes it before opening the
 * dialog.
 */
#include "app/AboutWindow.h"

#include "app/AppLook.h"
#include "app/HelpAboutResources.h"
#include "core/Settings.h"
#include "app/ShakeSound.h"
#include "app/SmallControls.h"
#include "core/Version.h"
#include "app/WindowShake.h"
#include "online/ServerList.h"
#include "platform/Shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// A QPointer, so it turns null once the dialog is destroyed, and instance() then reports no open
// dialog.
QPointer<TForm5> g_form5;
const QSize kClientSize(364, 230);
// The product's own domain; the forum, maker, support and microblog addresses lie below it.
const QString kProductDomain = QStringLiteral("chatvane.example");

QLabel* plainLabel(const QString& text, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setFont(app::uiFont(12, bold));
    return label;
}
}  // namespace

namespace app {

AboutAddresses aboutAddresses(const core::Settings& settings)
{
    AboutAddresses a;
    // Page names are appended to server entry 1 without a separator, so that entry must end with
    // '/'.
    const QString site = online::serverEntry(settings, 1);
    a.homePage = site + QStringLiteral("qq.html");
    // The link that is actually opened carries the version code; e.g. code 123 gives
    // ".../qq.html?About123".
    a.homeLink = a.homePage + QStringLiteral("?About") + QString::number(core::kVersionCode);
    a.forumName = QStringLiteral("Chatvane 社区");
    a.forumThread =
        QStringLiteral("http://bbs.") + kProductDomain + QStringLiteral("/t/") + QString::number(core::kVersionCode);
    a.faqPage = site + QStringLiteral("qq-FaQ.html");
    a.makerSite = QStringLiteral("http://www.") + kProductDomain + QLatin1Char('/');
    a.supportMail = QStringLiteral("support@") + kProductDomain;
    a.microblog = QStringLiteral("http://weibo.") + kProductDomain + QStringLiteral("/chatvane");
    return a;
}

}  // namespace app

TForm5::TForm5(QWidget* owner) : QDialog(owner), m_addresses(app::aboutAddresses(core::settings()))
{
    app::loadHelpAboutResources();
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("关于"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(kClientSize);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground set; without
    // it the panel would stay transparent.
    Panel1->setAttribute(Qt::WA_StyledBackground, true);
    Panel1->setStyleSheet(
        QStringLiteral("#Panel1 { background-color: rgb(228,231,236); border-bottom: 1px solid rgb(196,202,211); }"));
    auto* lines = new QVBoxLayout(Panel1);
    lines->setContentsMargins(18, 12, 12, 12);
    lines->setSpacing(6);
    // Puts an optional caption and a link in one row; the trailing stretch keeps both at the left
    // edge.
    auto row = [&](QWidget* caption, QWidget* link) {
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        if (caption)
            h->addWidget(caption);
        h->addWidget(link);
        h->addStretch(1);
        lines->addLayout(h);
    };
    lines->addWidget(plainLabel(QStringLiteral("新版本下载："), Panel1, true));
    Label3 = addLink(m_addresses.homePage, "Label3");
    row(plainLabel(QStringLiteral("1.官方主页："), Panel1), Label3);
    Label5 = addLink(m_addresses.forumThread, "Label5");
    row(plainLabel(QStringLiteral("2.") + m_addresses.forumName + QStringLiteral("："), Panel1), Label5);
    Label7 = addLink(m_addresses.faqPage, "Label7");
    row(plainLabel(QStringLiteral("常见问题："), Panel1), Label7);
    Label8 = addLink(m_addresses.makerSite, "Label8");
    row(nullptr, Label8);
    // The mail address is selectable text rather than a link, so it can be copied but opens
    // nothing.
    Label9 = plainLabel(QStringLiteral("技术支持邮箱：") + m_addresses.supportMail, Panel1);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(Label9);

    Image1 = new app::LinkLabel(QString(), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/helpabout/about-microblog.png")));
    Image1->setToolTip(m_addresses.microblog);
    Image1->setStyleSheet(QString());

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 8);
    page->setSpacing(8);
    page->addWidget(Panel1);
    page->addStretch(1);
    page->addWidget(Image1, 0, Qt::AlignHCenter);

    // Opens homeLink, with the version code, not the plain homePage text the label shows.
    connect(Label3, &app::LinkLabel::clicked, this, [this] { platform::openUrl(m_addresses.homeLink); });
    connect(Label5, &app::LinkLabel::clicked, this, [this] { platform::openUrl(m_addresses.forumThread); });
    connect(Label7, &app::LinkLabel::clicked, this, [this] { platform::openUrl(m_addresses.faqPage); });
    // The maker's address opens with the desktop's handler for web addresses.
    connect(Label8, &app::LinkLabel::clicked, this, [this] { platform::openUrl(m_addresses.makerSite); });
    connect(Image1, &app::LinkLabel::clicked, this, [this] { platform::openUrl(m_addresses.microblog); });
    // Recorded so openAboutWindow() can find and raise this dialog instead of opening a second
    // one.
    g_form5 = this;
}

TForm5::~TForm5() = default;

TForm5* TForm5::instance() { return g_form5; }

// The label shows the address and repeats it as a tooltip; the caller places it in a row.
app::LinkLabel* TForm5::addLink(const QString& address, const char* name)
{
    auto* link = new app::LinkLabel(address, Panel1);
    link->setObjectName(QString::fromLatin1(name));
    link->setToolTip(address);
    return link;
}

namespace app {

void openAboutWindow(QWidget* owner)
{
    if (TForm5* open = TForm5::instance()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // exec() blocks in a local event loop until the dialog closes. Meanwhile, another
    // openAboutWindow() call takes the early return above and raises this one.
    QPointer<TForm5> form = new TForm5(owner);
    form->exec();
    delete form.data();  // freed when closed; null if its owner went first
}

void showAboutWithShake(QWidget* mainWindow)
{
    // Clearing only WindowMinimized restores the window so the shake is visible, while other state
    // such as maximized is kept.
    if (mainWindow->isMinimized())
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
    playShakeSound();
    shakeWindow(mainWindow);
    // Called last because openAboutWindow() blocks in exec() until the dialog is closed.
    openAboutWindow(mainWindow);
}

}  // namespace app
