// A preview driver for screenshots of the "从备份导入" window: lists BACKUPS_FOLDER, imports
// its first backup with the password from PASSWORD_FILE under the name NAME, saves the
// window to OUT.png and stays open for HOLD_MS so that the screen can be captured too.
//   backup_look SETTINGS BACKUPS_FOLDER PASSWORD_FILE NAME OUT.png [HOLD_MS]
#include "core/Settings.h"
#include "backup/BackupSettings.h"
#include "backup/TBackupImportWindow.h"
#include "device/TransferNameDialog.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 6)
        return 2;
    core::openSettings(QString::fromLocal8Bit(argv[1]));
    core::settings().writeString(QLatin1String(backup::kBackupFolderSection), QLatin1String(backup::kBackupFolderKey),
                                 QString::fromLocal8Bit(argv[2]));
    QFile passwordFile(QString::fromLocal8Bit(argv[3]));
    passwordFile.open(QIODevice::ReadOnly);
    const QString password = QString::fromUtf8(passwordFile.readLine()).trimmed();
    const QString name = QString::fromLocal8Bit(argv[4]);
    const QString out = QString::fromLocal8Bit(argv[5]);
    const int hold = argc > 6 ? atoi(argv[6]) : 0;

    TBackupImportWindow window(nullptr, TransferWindowHooks());
    window.show();
    QTimer::singleShot(300, [&] {
        window.edPassword->setText(password);
        QTimer::singleShot(0, [name] {
            if (auto* naming = dynamic_cast<TForm15*>(QApplication::activeModalWidget())) {
                naming->Edit1->setText(name);
                naming->cxButton1->click();
            }
        });
        window.importClick();
        window.grab().save(out);
        QTimer::singleShot(hold, &application, &QApplication::quit);
    });
    return application.exec();
}
