// chatvane-bench-view: the main window (offscreen) reading an account and showing a friend's
// conversation, as a user does it: "读取该用户记录", a click on the friend, Ctrl+End in the
// message view, the scroll bar dragged to the middle, a jump to the middle day. For each
// step: the time until the message view's screen is painted, the CPU used until the window
// is idle, and the resident memory after it.
//
//   chatvane-bench-view SETTINGS_FILE DATA QQ FRIEND [LOOK_DIR]
//
// With LOOK_DIR (under a virtual display, for a look): each step's screen is saved there
// with `import -window root`, and a picture is opened and stepped through at the end.
//
// Each step prints "<step> rows=<n> paint_ms=<t> cpu_ms=<c> rss_kb=<r> peak_kb=<p>". The
// window starts with the friend list cache written already (a first read builds it).
#include "app/AppLook.h"
#include "app/GridView.h"
#include "app/MainWindow.h"
#include "core/Settings.h"
#include "platform/Workers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QScrollBar>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>

namespace {

long statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QString g_lookDir;
int g_shots = 0;

// The whole screen as the user sees it, when a look was asked for.
void shot(const char* name)
{
    if (g_lookDir.isEmpty())
        return;
    QApplication::processEvents();
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QStringLiteral("%1/%2-%3.png").arg(g_lookDir).arg(++g_shots, 2, 10, QLatin1Char('0')).arg(
                           QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-')))});
}

// Runs `action`, paints the message view's screen, then lets the window go idle.
void step(const char* name, app::GridView* view, const std::function<void()>& action)
{
    const double cpu0 = cpuMs();
    QElapsedTimer timer;
    timer.start();
    action();
    view->viewport()->repaint();
    const double painted = timer.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    QApplication::processEvents();
    const double cpu = cpuMs() - cpu0;
    std::printf("%-22s rows=%d top=%d paint_ms=%.1f cpu_ms=%.1f rss_kb=%ld peak_kb=%ld\n", name, view->rowCount(),
                view->rowAt(0), painted, cpu, statusKilobytes("VmRSS:"), statusKilobytes("VmHWM:"));
    std::fflush(stdout);
    shot(name);
}

void clickRow(app::GridView* view, int row)
{
    view->scrollTo(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: chatvane-bench-view SETTINGS_FILE DATA QQ FRIEND [LOOK_DIR]\n");
        return 2;
    }
    if (argc == 6)
        g_lookDir = QString::fromLocal8Bit(argv[5]);
    core::openSettings(QString::fromLocal8Bit(argv[1]));
    int status = 0;
    {
        QApplication application(argc, argv);
        app::installFonts(application);
        {
            TForm1 form;
            form.resize(1000, 700);
            form.show();
            QApplication::processEvents();
            form.selDs(QString::fromLocal8Bit(argv[2]));
            auto* accounts = form.findChild<QComboBox*>(QStringLiteral("ComboBox3"));
            auto* read = form.findChild<QPushButton*>(QStringLiteral("BitBtn5"));
            auto* jump = form.findChild<QDateEdit*>(QStringLiteral("DateEdit3"));
            if (!accounts || !read || !jump) {
                std::fprintf(stderr, "the window lacks its controls\n");
                return 1;
            }
            accounts->setCurrentIndex(accounts->findText(QString::fromLocal8Bit(argv[3])));
            app::GridView* friends = form.friendList();
            app::GridView* messages = form.friendMessageView();
            std::printf("before read rss_kb=%ld\n", statusKilobytes("VmRSS:"));

            step("read", messages, [&] { read->click(); });
            int busy = -1, other = -1;
            for (int r = 0; r < friends->rowCount() && (busy < 0 || other < 0); ++r)
                (friends->displayText(r, 2) == QString::fromLocal8Bit(argv[4]) ? busy : other) = r;
            if (busy < 0 || other < 0) {
                std::fprintf(stderr, "friend %s not listed\n", argv[4]);
                return 1;
            }
            step("click other friend", messages, [&] { clickRow(friends, other); });
            step("click busy friend", messages, [&] { clickRow(friends, busy); });
            step("Ctrl+End", messages, [&] { QTest::keyClick(messages, Qt::Key_End, Qt::ControlModifier); });
            step("scroll bar to middle", messages, [&] {
                QScrollBar* bar = messages->verticalScrollBar();
                bar->setValue((bar->minimum() + bar->maximum()) / 2);
            });
            step("Ctrl+Home", messages, [&] { QTest::keyClick(messages, Qt::Key_Home, Qt::ControlModifier); });
            const int middle = messages->rowCount() / 2;
            const QDate day = QDate::fromString(messages->displayText(middle, 3).left(10), Qt::ISODate);
            step("jump to middle day", messages, [&] { jump->setDate(day); });
            if (!g_lookDir.isEmpty()) {
                // The picture viewer is modal: it is looked at and stepped from a timer.
                int picture = messages->focusedRow();
                while (picture < messages->rowCount() && messages->displayText(picture, 6) != QLatin1String("1"))
                    ++picture;
                QTimer::singleShot(1500, [] {
                    shot("picture viewer");
                    if (QWidget* viewer = QApplication::activeModalWidget()) {
                        for (int i = 0; i < 3; ++i)
                            QTest::keyClick(viewer, Qt::Key_Right);
                        shot("picture viewer three on");
                        viewer->close();
                    }
                });
                if (picture < messages->rowCount()) {
                    messages->focusRow(picture, true);
                    QTest::mouseDClick(messages->viewport(), Qt::LeftButton, {},
                                       messages->visualRect(messages->model()->index(picture, 2)).center());
                }
                auto* keyword = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
                auto* search = form.findChild<QPushButton*>(QStringLiteral("BitBtn6"));
                if (keyword && search) {
                    keyword->setText(QStringLiteral("吃饭"));
                    step("search", messages, [&] { search->click(); });
                    step("search Ctrl+End", messages,
                         [&] { QTest::keyClick(messages, Qt::Key_End, Qt::ControlModifier); });
                }
            }
            if (messages->rowCount() == 0)
                status = 1;
        }
        platform::stopWorkers();
    }
    core::closeSettings();
    return status;
}
