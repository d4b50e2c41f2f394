// chatvane-bench-search: times the search of all conversations through the same store
// functions the window and the command line call.
//
//   chatvane-bench-search build DATA QQ            builds the full-text index afresh
//   chatvane-bench-search query DATA QQ KEYWORD N  the index query, N times in one process
// The index lands in the per-user cache folder (XDG_CACHE_HOME). "build" prints
// "build rows=<n> ms=<elapsed> index_bytes=<size>", "query" prints the best of N runs as
// "query rows=<n> ms=<best> method=index|scan".
#include "store/Account.h"
#include "store/SearchAll.h"
#include "store/SearchIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: see the head of bench/BenchSearch.cpp\n");
        return 2;
    }
    store::RecordStore records;
    QString error;
    if (store::openAccount(records, args[1], args[2], &error) != store::OpenResult::Ok) {
        std::fprintf(stderr, "cannot open the account: %s\n", qPrintable(error));
        return 1;
    }
    const store::AccountState account = records.account;
    const QString database = account.accountFolder + QStringLiteral("QQ.db");
    const QString index = store::searchIndexFile(database);
    if (args[0] == QLatin1String("build")) {
        QFile::remove(index);
        QElapsedTimer timer;
        timer.start();
        if (!store::buildSearchIndex(database, account, index, {}, &error)) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("build ms=%lld index_bytes=%lld\n", qint64(timer.elapsed()), QFileInfo(index).size());
        return 0;
    }
    if (args[0] == QLatin1String("query") && args.size() == 5) {
        store::SearchAllRequest request;
        request.keyword = args[3];
        const store::ConversationNames names = store::conversationNames(records, account);
        store::searchAll(records, account, request, names, records.UniQAll);  // builds the index if needed
        qint64 best = -1;
        store::SearchAllResult found;
        for (int i = 0; i < args[4].toInt(); ++i) {
            QElapsedTimer timer;
            timer.start();
            found = store::searchAll(records, account, request, names, records.UniQAll);
            const qint64 ms = timer.nsecsElapsed() / 1000;
            best = best < 0 || ms < best ? ms : best;
        }
        std::printf("query rows=%d ms=%.3f method=%s\n", records.UniQAll.rowCount(), double(best) / 1000.0,
                    found.method == store::SearchMethod::Index ? "index" : "scan");
        return found.ok ? 0 : 1;
    }
    std::fprintf(stderr, "usage: see the head of bench/BenchSearch.cpp\n");
    return 2;
}
