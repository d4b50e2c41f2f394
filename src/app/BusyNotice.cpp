/*
 * Implements the scoped busy notice with one process-wide flag and a guarded main-window pointer.
 * The constructor disables the caller's top-level window and shows the shared TForm7 notice; the
 * destructor undoes both.
 */
#include "app/BusyNotice.h"

#include "app/BusyNoticeWindow.h"
#include "platform/EventPump.h"

namespace app {
namespace {
bool g_active = false;
QPointer<QWidget> g_mainWindow;
}  // namespace

// The caller's top-level window is disabled, not the caller widget itself, so the whole window
// ignores input while the work runs.
BusyNotice::BusyNotice(QWidget* caller, const QString& text) : m_caller(caller ? caller->window() : nullptr)
{
    Q_ASSERT_X(!g_active, "BusyNotice", "busy notices do not nest");
    g_active = true;
    if (m_caller)
        m_caller->setEnabled(false);
    if (TForm7* notice = TForm7::instance()) {
        notice->centreOn(g_mainWindow ? g_mainWindow.data() : m_caller.data());
        notice->setTipText(text);
        notice->showNotice();
    }
    // Pumping here lets the notice paint before the work blocks the event loop.
    platform::pumpEvents();
}

BusyNotice::~BusyNotice()
{
    if (m_caller)
        m_caller->setEnabled(true);
    if (TForm7* notice = TForm7::instance())
        notice->hide();
    g_active = false;
}

void BusyNotice::setText(const QString& text)
{
    if (TForm7* notice = TForm7::instance())
        notice->setTipText(text);
    platform::pumpEvents();
}

bool BusyNotice::active() { return g_active; }

void BusyNotice::setMainWindow(QWidget* mainWindow) { g_mainWindow = mainWindow; }

}  // namespace app
