/*
 * Locates the program's folders, builds the private temporary folder, and checks names and links
 * before they become part of a path. programDir falls back to /proc/self/exe when no application
 * object exists. installedLibraryDir tells the installed layout from a build or portable copy, and
 * libraryDir and supportBase build on it. GetTempDir tries the test override first, then the
 * runtime folder, then the cache location. It returns a folder only after makePrivateFolder has
 * verified it.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
QString g_tempOverride;

// Creates `folder` (and parents) and makes sure it is a real directory owned by us with
// mode 0700, so no other user can read or plant files in it.
bool makePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path fails the directory check
    // instead of being followed. A folder owned by another user is refused.
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Other mode bits are reset to 0700; a folder whose mode cannot be changed is refused.
    if ((st.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}
}  // namespace

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Drops the last path part of the resolved executable: "/usr/bin/app" gives "/usr/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

namespace {
// <prefix>/lib/chatvane for a program in <prefix>/bin, or empty when there is none.
QString installedLibraryDir()
{
    const QString dir = programDir();
    if (!dir.endsWith(QStringLiteral("/bin")))
        return QString();
    // cleanPath folds "/usr/bin/../" into "/usr/"; the result counts only if that folder exists.
    const QString lib = QDir::cleanPath(dir + QStringLiteral("/../") + QStringLiteral(CHATVANE_PRIVATE_LIBDIR));
    return QFileInfo(lib).isDir() ? lib : QString();
}
}  // namespace

bool isInstalled() { return !installedLibraryDir().isEmpty(); }

QString libraryDir()
{
    const QString installed = installedLibraryDir();
    return installed.isEmpty() ? programDir() : installed;
}

QString supportBase()
{
    const QByteArray common = qgetenv("CommonProgramFiles");
    if (!common.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(common));
    return libraryDir() + QStringLiteral("/support");
}

QString GetTempDir()
{
    QString folder = g_tempOverride;
    if (folder.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // A runtime variable naming a missing folder is ignored, and the cache location is used
        // instead.
        if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
            folder = QString::fromLocal8Bit(runtime) + QStringLiteral("/chatvane");
        else
            folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                     + QStringLiteral("/chatvane/tmp");
    }
    folder = QDir::cleanPath(folder);
    if (!makePrivateFolder(folder))
        return QString();
    // The trailing separator lets callers append a file name directly.
    return folder + QLatin1Char('/');
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool leadsOutside(const QString& path, const QString& folder)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;  // nothing there to read
    const QString root = QFileInfo(folder).canonicalFilePath();
    // A data folder that cannot be resolved is treated as outside, so the read is refused.
    if (root.isEmpty())
        return true;
    // The added separator keeps "/data/ab" from matching the root "/data/a". A root of "/"
    // contains every path.
    return root != QLatin1String("/") && !target.startsWith(root + QLatin1Char('/'));
}

namespace test {
void setTempDir(const QString& folder) { g_tempOverride = folder; }
}  // namespace test

}  // namespace platform
