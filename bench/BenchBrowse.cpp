// chatvane-bench: times the browse operations on a data folder through the same store
// functions the window and the command line call, and prints the statements they run so
// the script can hand the very same text to the sqlite3 shell.
//
//   chatvane-bench sql conversation|pictures|search|friends|group1 FRIEND_OR_GROUP
//   chatvane-bench conversation DATA QQ FRIEND     friend message view + picture list (serh0)
//   chatvane-bench query DATA QQ FRIEND            the friend message query alone
//   chatvane-bench search DATA QQ FRIEND KEYWORD   keyword search, oldest first
//   chatvane-bench cache DATA QQ                   contact list cache build (SaveQQXml)
// Each run prints "<what> rows=<n> ms=<elapsed> peak_kb=<VmHWM>".
#include "store/Account.h"
#include "store/ContactCache.h"
#include "store/Conversations.h"
#include "store/MessageQueries.h"
#include "store/RecordStore.h"
#include "store/Search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int report(const char* what, bool ok, int rows, qint64 ms, const QString& error = QString())
{
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error));
        return 1;
    }
    std::printf("%s rows=%d ms=%lld peak_kb=%ld\n", what, rows, ms, peakKilobytes());
    std::fflush(stdout);
    return 0;
}

int printSql(const QString& which, const QString& qq)
{
    QString sql;
    const store::AccountState single;  // the statements of the single-table layout
    if (which == QLatin1String("conversation"))
        sql = store::friendMessageSql(single, qq);
    else if (which == QLatin1String("pictures"))
        sql = store::pictureListSql(single, qq);
    else if (which == QLatin1String("search"))
        sql = store::keywordSearchSql(single, store::MessageKinds::TextOnly, store::messageOrder(false), qq);
    else if (which == QLatin1String("friends"))
        sql = store::friendListSql(single);
    else if (which == QLatin1String("group1"))
        sql = store::groupMessageSql(1, qq);
    else
        return 2;
    std::printf("%s;\n", sql.toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() >= 4 && a[1] == QLatin1String("sql"))
        return printSql(a[2], a[3]);
    if (a.size() < 4) {
        std::fprintf(stderr, "usage: see the head of bench/BenchBrowse.cpp\n");
        return 2;
    }
    const QString command = a[1];
    store::RecordStore store;
    QString error;
    if (store::openAccount(store, a[2], a[3], &error) != store::OpenResult::Ok) {
        std::fprintf(stderr, "cannot open %s %s: %s\n", qPrintable(a[2]), qPrintable(a[3]), qPrintable(error));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (command == QLatin1String("conversation") && a.size() == 5) {
        const store::FriendConversation shown = store::showFriendConversation(store, a[4]);
        return report("conversation", shown.ok, store.UniQ1.rowCount(), timer.elapsed(), shown.error);
    }
    if (command == QLatin1String("query") && a.size() == 5) {
        store.UniQ1.setSql(store::friendMessageSql(store.account, a[4]));
        const bool ok = store.UniQ1.open();
        return report("query", ok, store.UniQ1.rowCount(), timer.elapsed(), store.UniQ1.errorString());
    }
    if (command == QLatin1String("search") && a.size() == 6) {
        const store::SearchResult found =
            store::serh(store, a[5], store::MessageKinds::TextOnly, store::messageOrder(false), a[4]);
        return report("search", found.ok, store.UniQ1.rowCount(), timer.elapsed(), found.error);
    }
    if (command == QLatin1String("cache") && a.size() == 4) {
        const store::CacheBuildResult built = store::SaveQQXml(store, store.account);
        return report("cache", built.ok(), store.UniQ2.rowCount(), timer.elapsed(), built.error);
    }
    std::fprintf(stderr, "usage: see the head of bench/BenchBrowse.cpp\n");
    return 2;
}
