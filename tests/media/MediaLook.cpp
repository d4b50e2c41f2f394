// A look at the media windows as a user meets them: writes the demo data folder, opens
// its first account and a friend conversation, and double-clicks a picture row, a voice
// row or a text row through the same handlers the main window calls. For screenshots
// under Xvfb; not a test. Usage: media_look viewer|viewer-end|player|text FOLDER [SECONDS]
// ("viewer-end" steps past the last picture to show the end tip).
#include "core/Settings.h"
#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"
#include "media/OpenMessage.h"
#include "media/PictureViewer.h"
#include "store/Account.h"
#include "store/Conversations.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: media_look viewer|viewer-end|player|text FOLDER [SECONDS]\n");
        return 2;
    }
    const QString mode = args[1], folder = args[2];
    const int seconds = args.size() > 3 ? args[3].toInt() : 6;
    QString error;
    if (!fixtures::writeDataFolder(fixtures::demoDataFolder(), folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    core::openSettings(folder + QStringLiteral("/VeskWX.Dat"));
    store::RecordStore records;
    if (store::openAccount(records, folder, QLatin1String(fixtures::demo::FirstAccount), &error)
        != store::OpenResult::Ok) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return 1;
    }
    store::showFriendConversation(records, QLatin1String(fixtures::demo::FriendWithPictures));
    const store::ResultTable& rows = records.UniQ1.result();
    const media::PictureList pictures = media::pictureListFromResult(records.UniQPic1.result());
    const bool viewer = mode.startsWith(QLatin1String("viewer"));
    const int wanted = viewer ? 1 : mode == QLatin1String("player") ? 3 : 0;
    const int typeColumn = rows.columnIndex(QStringLiteral("type"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.text(r, typeColumn).toInt() != wanted)
            continue;
        media::MessageRow row{wanted, rows.text(r, rows.columnIndex(QStringLiteral("mes0"))),
                              rows.text(r, rows.columnIndex(QStringLiteral("content"))),
                              rows.text(r, rows.columnIndex(QStringLiteral("msgId")))};
        if (viewer) {
            // Step with the arrow key handler so the shot shows browsing.
            const int steps = mode == QLatin1String("viewer-end") ? int(pictures.size()) : 1;
            QTimer::singleShot(800, [steps] {
                for (int i = 0; i < steps; ++i) {
                    if (TForm3* form = TForm3::instance())
                        form->arrowRight();
                }
            });
        }
        QTimer::singleShot(seconds * 1000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        media::ViewerPosition position;
        media::openFriendMessage(row, pictures, media::mediaFoldersOf(records.account), position, nullptr);
        return 0;
    }
    std::fprintf(stderr, "no row of type %d\n", wanted);
    return 1;
}
