// chatvane-bench-stats: the statistics through the same functions the window and the command
// line call, and the statements they run, for run_stats.sh to hand to the sqlite3 shell.
//
//   chatvane-bench-stats sql DATA QQ [FRIEND]     prints the counting statements, one a line
//   chatvane-bench-stats scan-sql DATA QQ [FRIEND] prints the text scan's statement
//   chatvane-bench-stats counts DATA QQ [FRIEND]  runs the counts (countMessages)
//   chatvane-bench-stats texts DATA QQ [FRIEND]   runs the faces and words (countTexts)
//   chatvane-bench-stats window DATA QQ [FRIEND]  opens the "统计" window (offscreen) and prints
//       the milliseconds to its first painted charts, to all its counts and to its faces and words
// Without FRIEND, the whole account.
#include "stats/Stats.h"
#include "stats/StatsWindow.h"
#include "store/Account.h"
#include "store/RecordStore.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Only the window needs a display (offscreen will do); the rest runs without one.
    const bool window = argc > 1 && std::strcmp(argv[1], "window") == 0;
    const std::unique_ptr<QCoreApplication> app =
        window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: see the head of bench/BenchStats.cpp\n");
        return 2;
    }
    store::RecordStore records;
    QString error;
    if (store::openAccount(records, args[1], args[2], &error) != store::OpenResult::Ok) {
        std::fprintf(stderr, "cannot open the account: %s\n", qPrintable(error));
        return 1;
    }
    stats::StatsRequest request;
    if (args.size() > 3) {
        request.scope = stats::Scope::Friend;
        request.code = args[3];
    }
    sqlite3* db = records.UniC1.handle();
    const QString mode = args[0];
    if (mode == QLatin1String("sql") || mode == QLatin1String("counts")) {
        QStringList statements;
        const stats::Figures f = stats::countMessages(db, records.account, request, {}, &statements);
        if (!f.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(f.error));
            return 1;
        }
        if (mode == QLatin1String("sql"))
            for (const QString& s : statements)
                std::printf("%s;\n", s.toUtf8().constData());
        else
            std::printf("total=%lld months=%d\n", f.total, int(f.byMonth.size()));
        return 0;
    }
    if (mode == QLatin1String("scan-sql")) {
        std::printf("%s;\n", stats::textScanSql(db, records.account, request).toUtf8().constData());
        return 0;
    }
    if (mode == QLatin1String("window")) {
        QElapsedTimer clock;
        clock.start();
        stats::TStatsWindow window(nullptr, records.account, request, {}, QStringLiteral("聊天统计"));
        window.show();
        while (!window.timesShown() && !window.countsShown())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        (void)window.grab();  // the charts painted
        const qint64 firstChart = clock.elapsed();
        while (!window.countsShown())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        (void)window.grab();
        const qint64 allCounts = clock.elapsed();
        while (!window.textsShown())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        (void)window.grab();
        std::printf("first_chart_ms=%lld counts_ms=%lld texts_ms=%lld\n", firstChart, allCounts, clock.elapsed());
        return 0;
    }
    if (mode == QLatin1String("texts")) {
        stats::Figures f;
        if (!stats::countTexts(db, records.account, request, &f)) {
            std::fprintf(stderr, "%s\n", qPrintable(f.error));
            return 1;
        }
        std::printf("faces=%d words=%d\n", int(f.faces.size()), int(f.words.size()));
        return 0;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
