/*
 * Writes the demo data folder once into a temporary folder that lasts until the program ends, and
 * turns a folder tree into a map that tests compare for equality. Two trees match only if every
 * path, the contents of every file and every modification second agree.
 */
#include "BackupTestUtil.h"

#include "fixtures/DemoData.h"
#include "fixtures/Writer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace backuptest {

QString demoData()
{
    // Function-local statics: the folder is made and written on the first call only, and later
    // calls reuse the outcome, so a failed write makes every call return an empty string.
    static QTemporaryDir folder;
    static bool written =
        fixtures::writeDataFolder(fixtures::demoDataFolder(), folder.path() + QStringLiteral("/data"));
    return written ? folder.path() + QStringLiteral("/data") : QString();
}

QMap<QString, QString> treeListing(const QString& folder)
{
    QMap<QString, QString> listing;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // Skipping the folder and everything below it lets two trees that differ only in cached
        // files compare equal.
        if (relative == QLatin1String("Library/Caches") || relative.startsWith(QLatin1String("Library/Caches/")))
            continue;
        if (it.fileInfo().isDir()) {
            listing.insert(relative, QStringLiteral("dir"));
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // A file's entry looks like forty hex digits, a space, then whole seconds since the epoch,
        // so a copy with the same bytes but a different time does not match.
        listing.insert(relative,
                       QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex())
                           + QLatin1Char(' ') + QString::number(it.fileInfo().lastModified().toSecsSinceEpoch()));
    }
    return listing;
}

}  // namespace backuptest
