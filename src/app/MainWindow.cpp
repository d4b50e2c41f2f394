// The main window's construction, start-up and closing, and the tab handlers.
#include "app/MainWindow.h"

#include "app/AppLook.h"
#include "app/BusyNotice.h"
#include "core/DataFolderChoice.h"
#include "core/Settings.h"
#include "app/SmallControls.h"
#include "core/Version.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Set at the end of the constructor; the destructor clears it only while it still points at this
// window.
TForm1* g_form1 = nullptr;
// The help window opens half a second after the first show, once the main window is on screen.
constexpr int kHelpDelayMs = 500;
const QSize kClientSize(954, 570);
}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    app::loadResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(core::kMainCaption));

    buildToolbar();
    auto* central = new QWidget(this);
    auto* page = new QVBoxLayout(central);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    toolbarLine = new QFrame(central);
    toolbarLine->setObjectName(QStringLiteral("toolbarLine"));
    toolbarLine->setFixedHeight(1);
    toolbarLine->setStyleSheet(QStringLiteral("background-color: silver; border: none;"));
    page->addWidget(toolbarLine);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(2, 0, 2, 0);
    middle->setSpacing(4);
    middle->addWidget(buildLeftColumn());
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(buildHeaderBar());
    right->addWidget(buildDateBar());
    right->addWidget(buildMessageArea(), 1);
    middle->addLayout(right, 1);
    page->addLayout(middle, 1);
    page->addWidget(buildBottomBar());
    setCentralWidget(central);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kHelpDelayMs);
    Timer1->setSingleShot(true);

    resize(kClientSize);
    // Centred on the available screen area: half the size, 477 by 285, is taken from its centre.
    // Without a screen the window keeps its default position.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(kClientSize.width() / 2, kClientSize.height() / 2));

    attachModels();
    connectHandlers();
    connectBrowseHandlers();
    connectToolbarHandlers();
    connectSearchAllHandlers();
    g_form1 = this;
    app::BusyNotice::setMainWindow(this);
    // Runs after the instance pointer and the busy notice's main window are set.
    FormCreate();
}

TForm1::~TForm1()
{
    if (g_form1 == this)
        g_form1 = nullptr;
}

TForm1* TForm1::instance() { return g_form1; }

void TForm1::connectHandlers()
{
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(cxPageControl1, &QTabWidget::currentChanged, this, &TForm1::tabChanged);
    connect(dxBarButton18, &QAction::triggered, this, &TForm1::dxBarButton18Click);
    connect(cxButtonEdit1, &app::ButtonEdit::buttonClicked, this, &TForm1::cxButtonEdit1PropertiesButtonClick);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    connect(cxLabel4, &app::LinkLabel::clicked, this, &TForm1::cxLabel4Click);
    // showAccountNickname takes no arguments; the new index is dropped.
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm1::showAccountNickname);
}

// Read once, so changing the settings later in the run does not move the transfer root.
void TForm1::FormCreate() { m_transferRoot = core::transferRoot(core::settings()); }

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    core::Settings& settings = core::settings();
    startUpdateCheck();

    // The key defaults to false, so the help opens on every start until the user ticks "下次不再显示".
    if (!settings.readBool(QString::fromLatin1(core::keys::GlobalQQ), QString::fromLatin1(core::keys::ShowHelp), false))
        Timer1->start();

    const core::RestoredDataFolder restored = core::restoreDataFolder(settings);
    CheckBox2->setChecked(restored.remember);
    // Without a restored folder, the folder and account boxes stay as built; the tick box still
    // shows the remembered choice.
    if (restored.restored)
        showDataFolder(restored.view.folder, restored.view.accounts, restored.view.selected);
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    openHelpWindow();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The connection is closed before the base handler, on every close event of the window.
    FormClose();
    QMainWindow::closeEvent(event);
}

void TForm1::FormClose() { m_records.UniC1.close(); }

void TForm1::tabChanged(int index)
{
    // The sheets are compared by index so their tab order does not matter; any other tab does
    // nothing.
    if (index == cxPageControl1->indexOf(cxTabSheet1))
        cxTabSheet1Show();
    else if (index == cxPageControl1->indexOf(cxTabSheet2))
        cxTabSheet2Show();
}

void TForm1::cxTabSheet1Show()
{
    cxButton2->show();
    // Either the focused friend's messages or the results of all conversations show in the same
    // place, never both.
    cxGridDBTableView1->setVisible(!m_allResultsShown);
    cxGridDBTableView6->setVisible(m_allResultsShown);
    headerBar->show();
    Panel12->show();
    cxGridDBTableView4->hide();
}

void TForm1::cxTabSheet2Show()
{
    // The groups tab shows only the group message view; refresh, header bar, the search's date
    // range and both friend views are hidden.
    cxButton2->hide();
    cxGridDBTableView1->hide();
    cxGridDBTableView6->hide();
    headerBar->hide();
    Panel12->hide();
    cxGridDBTableView4->show();
}
