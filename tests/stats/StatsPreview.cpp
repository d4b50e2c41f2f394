// Opens the statistics window for looking at it under a virtual display:
//   stats_preview DATA QQ [--friend N | --group G] [--shot FILE.png]
// With --shot, the window is saved to FILE.png once the faces and words are in, then closed.
#include "app/AppLook.h"
#include "stats/StatsReport.h"
#include "stats/StatsWindow.h"
#include "store/Account.h"
#include "store/RecordStore.h"
#include "store/SearchAll.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app::installFonts(app);
    QString styleError;
    app::loadResources();
    app::applyNamedStyle(app, QString::fromUtf8(app::kStartupStyle), &styleError);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    store::RecordStore records;
    QString error;
    if (store::openAccount(records, args[0], args[1], &error) != store::OpenResult::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    stats::StatsRequest request;
    QString shot;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--friend"))
            request = {stats::Scope::Friend, args[i + 1], {}};
        else if (args[i] == QLatin1String("--group"))
            request = {stats::Scope::Group, args[i + 1], {}};
        else if (args[i] == QLatin1String("--shot"))
            shot = args[i + 1];
    }
    const QHash<QString, QString> names = store::conversationNames(records, records.account);
    stats::TStatsWindow window(nullptr, records.account, request, names,
                               stats::statsTitle(request, records.account.account, names));
    window.show();
    if (!shot.isEmpty()) {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&] {
            if (!window.textsShown())
                return;
            poll->stop();
            // A moment for the charts to lay out and paint.
            QTimer::singleShot(800, &window, [&] {
                window.grab().save(shot);
                window.close();
            });
        });
        poll->start(50);
    }
    return window.exec() >= 0 ? 0 : 1;
}
