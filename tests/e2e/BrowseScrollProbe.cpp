// Not a test: opens the main window on a data folder, reads an account, and prints how long
// the read took and how long the friend message view takes to repaint while it scrolls
// line by line, page by page and end to end, with the process's peak memory. For a look at
// a large conversation (chatvane-fixtures scale) under a virtual display.
//
//   browse_scroll_probe DATA_FOLDER ACCOUNT [FRIEND]
#include "app/GridView.h"
#include "app/MainWindow.h"
#include "core/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Scrolls by `step` rows `count` times, repainting at once each time; prints the median and
// the slowest repaint.
void scrollAndReport(app::GridView* view, const char* what, int step, int count)
{
    QScrollBar* bar = view->verticalScrollBar();
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        view->viewport()->repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %.2f ms, slowest %.2f ms (%d repaints)\n", what, ms[ms.size() / 2], ms.back(), count);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: browse_scroll_probe DATA_FOLDER ACCOUNT [FRIEND]\n");
        return 2;
    }
    QTemporaryDir dir;
    core::openSettings(dir.filePath(QStringLiteral("VeskWX.Dat")));
    long rc = 0;
    {
        TForm1 form;
        form.show();
        form.selDs(QString::fromLocal8Bit(argv[1]));
        auto* accounts = form.findChild<QComboBox*>(QStringLiteral("ComboBox3"));
        accounts->setCurrentIndex(accounts->findText(QString::fromLocal8Bit(argv[2])));
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        form.findChild<QPushButton*>(QStringLiteral("BitBtn5"))->click();
        QApplication::processEvents();
        app::GridView* view = form.friendMessageView();
        std::printf("read and first conversation: %lld ms, %d rows shown\n", timer.elapsed(), view->rowCount());
        if (argc > 3) {
            // Click the friend, as the mouse does.
            app::GridView* friends = form.friendList();
            for (int row = 0; row < friends->rowCount(); ++row) {
                if (friends->displayText(row, 2) != QString::fromLocal8Bit(argv[3]))
                    continue;
                friends->focusRow(row);
                timer.start();
                emit friends->clicked(friends->model()->index(row, 0));
                QApplication::processEvents();
                std::printf("friend %s: %lld ms, %d rows shown\n", argv[3], timer.elapsed(), view->rowCount());
            }
        }
        if (view->rowCount() == 0)
            rc = 1;

        timer.start();
        view->viewport()->repaint();
        std::printf("first paint: %lld ms\n", timer.elapsed());
        scrollAndReport(view, "line by line", 1, 500);
        scrollAndReport(view, "page by page", 20, 500);
        view->verticalScrollBar()->setValue(0);
        scrollAndReport(view, "jumps of 100,000 rows", 100000, 10);
        timer.start();
        view->scrollToBottom();
        view->viewport()->repaint();
        std::printf("to the last row: %lld ms\n", timer.elapsed());
        std::printf("peak memory: %ld MB\n", peakKilobytes() / 1024);
    }
    core::closeSettings();
    return int(rc);
}
