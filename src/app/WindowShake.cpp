#include "app/WindowShake.h"

#include "platform/EventPump.h"

#include <QPoint>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace app {

void shakeWindow(QWidget* window)
{
    constexpr int kRounds = 7;
    constexpr int kStep = 6;
    constexpr int kStepMs = 20;
    // Each step is placed relative to the start, so a window manager that is slow to
    // report a move cannot make the window drift.
    const QPointer<QWidget> guard(window);
    const QPoint start = window->pos();
    const QPoint square[] = {{0, -kStep}, {-kStep, -kStep}, {-kStep, 0}, {0, 0}};
    for (int round = 0; round < kRounds; ++round) {
        for (const QPoint& offset : square) {
            if (!guard)
                return;  // closed while the messages ran
            window->move(start + offset);
            QThread::msleep(kStepMs);
            platform::pumpEvents();
        }
    }
}

}  // namespace app
