/*
 * Builds the busy notice window: a painted frame that fills the whole window, with a centred bold
 * label and an animated strip on top. The one TForm7 registers itself in a file-level pointer;
 * instance() returns it and the destructor clears it. The strip runs only while the window shows:
 * showEvent starts it and hideEvent stops it. Before the first show, showNotice ties the window to
 * its owner's native window so it stays above that owner.
 */
#include "app/BusyNoticeWindow.h"

#include "app/AppLook.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

namespace app {
namespace {
const QColor kFill(242, 249, 253);
const QColor kBorder(0, 153, 204);
constexpr int kBorderWidth = 3;
}  // namespace

NoticeFrame::NoticeFrame(QWidget* parent) : QWidget(parent) {}

void NoticeFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The border comes from a full fill in the border colour with the inner area painted over it,
    // inset 3 pixels on each side; in the 385×105 window the inner fill is 379×99.
    painter.fillRect(rect(), kBorder);
    painter.fillRect(rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth), kFill);
}

// Accepting presses and moves ends them here instead of passing them on to the window.
void NoticeFrame::mousePressEvent(QMouseEvent* event) { event->accept(); }
void NoticeFrame::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

}  // namespace app

namespace {
TForm7* g_form7 = nullptr;
constexpr int kStripSpeed = 600;  // percent of the picture's own timing
}  // namespace

// A window of its own (not a child of the main window), so that disabling the main window
// while work runs does not grey the notice; it is kept above its owner as a transient.
TForm7::TForm7(QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      Shape1(new app::NoticeFrame(this)),
      TipLabel(new QLabel(this)),
      Image1(new QLabel(this)),
      Button1(new QPushButton(this)),
      m_movie(nullptr),
      m_owner(owner)
{
    // Resources must be registered before the strip's animation is loaded from them below.
    app::loadResources();
    setObjectName(QStringLiteral("Form7"));
    setFixedSize(385, 105);
    // Together with WindowDoesNotAcceptFocus, this keeps keyboard focus in the window that started
    // the work.
    setAttribute(Qt::WA_ShowWithoutActivating);

    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 385, 105);

    TipLabel->setObjectName(QStringLiteral("TipLabel"));
    TipLabel->setGeometry(8, 33, 369, 17);
    TipLabel->setAlignment(Qt::AlignCenter);
    TipLabel->setFont(app::uiFont(12, true));
    TipLabel->setStyleSheet(QStringLiteral("color: rgb(0,153,204); background: transparent;"));
    // The label and the strip let the mouse through to the frame beneath them, which swallows it.
    TipLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_movie = new QMovie(QStringLiteral(":/pictures/busy-strip.gif"), QByteArray(), this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(83, 56, 208, 13);
    Image1->setMovie(m_movie);
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Out of the user's reach: no size, no focus, never shown.
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(0, 0, 0, 0);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TForm7::Button1Click);

    g_form7 = this;
}

TForm7::~TForm7()
{
    // A later TForm7 overwrites the registered pointer, so the destructor clears it only while it
    // still points here.
    if (g_form7 == this)
        g_form7 = nullptr;
}

TForm7* TForm7::instance() { return g_form7; }

void TForm7::setTipText(const QString& text) { TipLabel->setText(text); }
QString TForm7::tipText() const { return TipLabel->text(); }

void TForm7::centreOn(const QWidget* window)
{
    if (!window)
        return;
    const QRect area = window->frameGeometry();
    // Centres on the frame geometry, title bar included. For example, a frame at (100,100) sized
    // 800×600 has its centre at (499,399), which puts the notice at (307,347).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TForm7::showNotice()
{
    if (m_owner && !isVisible()) {
        // winId() creates the native window so windowHandle() is not null; the transient parent is
        // set only while hidden and only when the owner's window has a native handle.
        winId();
        if (QWindow* ownerWindow = m_owner->window()->windowHandle())
            windowHandle()->setTransientParent(ownerWindow);
    }
    show();
    raise();
}

void TForm7::showEvent(QShowEvent* event)
{
    // The speed is set again on every show; 600 percent plays the strip six times faster than its
    // own frame timing.
    m_movie->setSpeed(kStripSpeed);
    m_movie->start();
    QWidget::showEvent(event);
}

void TForm7::hideEvent(QHideEvent* event)
{
    m_movie->stop();
    QWidget::hideEvent(event);
}

void TForm7::Button1Click()
{
    hide();
    if (m_owner)
        m_owner->setEnabled(true);
    hide();
}
