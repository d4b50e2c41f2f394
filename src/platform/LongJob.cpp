#include "platform/LongJob.h"

#include <QApplication>
#include <QCloseEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <utility>

namespace platform {
namespace {

// Watches every event of the application while a job runs and holds the close and quit
// requests that would pull data from under it.
class RequestHolder : public QObject {
public:
    int depth = 0;
    QList<QPointer<QWidget>> openWindows;  // open when the outermost job began
    QList<QPointer<QWidget>> heldCloses;
    bool heldQuit = false;

    void begin()
    {
        if (depth++ > 0)
            return;
        openWindows.clear();
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    openWindows.append(window);
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    void end()
    {
        if (--depth > 0)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        openWindows.clear();
        // Carried out from the event loop, once the handler that ran the job has returned.
        if (!heldCloses.isEmpty() || heldQuit)
            QMetaObject::invokeMethod(this, &RequestHolder::release, Qt::QueuedConnection);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (depth == 0)
            return false;
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            heldQuit = true;
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::Close && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && openWindows.contains(window)) {
                if (!heldCloses.contains(window))
                    heldCloses.append(window);
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    void release()
    {
        if (depth > 0)
            return;  // another job began meanwhile; its end carries the requests out
        const QList<QPointer<QWidget>> closes = std::exchange(heldCloses, {});
        const bool quit = std::exchange(heldQuit, false);
        for (const QPointer<QWidget>& window : closes)
            if (window)
                window->close();
        if (quit)
            QCoreApplication::quit();
    }
};

// Lives as long as the process: a queued release may still be on its way at exit.
RequestHolder& holder()
{
    static RequestHolder* h = new RequestHolder;
    return *h;
}

// Jobs are the GUI thread's; work on another thread has no windows to guard.
bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

LongJob::LongJob() : m_guarding(onGuiThread())
{
    if (m_guarding)
        holder().begin();
}

LongJob::~LongJob()
{
    if (m_guarding)
        holder().end();
}

bool LongJob::running() { return holder().depth > 0; }

bool LongJob::requestHeld() { return !holder().heldCloses.isEmpty() || holder().heldQuit; }

}  // namespace platform
