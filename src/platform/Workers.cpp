#include "platform/Workers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>

#include <set>

namespace platform {
namespace {
struct Registry {
    QMutex lock;
    std::set<QThread*> running;
};

// Never destroyed: workers may end while the process is already exiting.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

bool anyRunning()
{
    QMutexLocker locked(&registry().lock);
    return !registry().running.empty();
}
}  // namespace

void startWorker(QThread* worker)
{
    {
        QMutexLocker locked(&registry().lock);
        registry().running.insert(worker);
    }
    // Emitted on the worker's own thread just before it ends; the object itself is deleted
    // later on the GUI thread, so a pointer in the set is always still valid there.
    QObject::connect(
        worker, &QThread::finished, worker,
        [worker] {
            QMutexLocker locked(&registry().lock);
            registry().running.erase(worker);
        },
        Qt::DirectConnection);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

bool stopWorkers(int timeoutMs)
{
    {
        QMutexLocker locked(&registry().lock);
        for (QThread* worker : registry().running)
            worker->requestInterruption();
    }
    return waitForWorkers(timeoutMs);
}

bool waitForWorkers(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (anyRunning()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

bool stopRequested()
{
    QThread* current = QThread::currentThread();
    return current && current->isInterruptionRequested();
}

}  // namespace platform
