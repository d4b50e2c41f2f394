/*
 * Gives the fuzz targets that read files one scratch folder per process, and writes each input
 * there under a fixed name. Both steps abort the process on failure, so a broken setup cannot pass
 * as an uneventful run.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace fuzz {

const QString& scratchDir()
{
    // Memory-backed when possible: the readers open a file on every run.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/chatvane-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/chatvane-fuzz-XXXXXX"));
    static const QString path = dir.path() + QLatin1Char('/');
    if (!dir.isValid())
        std::abort();
    return path;
}

QString writeInput(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = scratchDir() + name;
    QFile file(path);
    // A short write also counts as a failure, so no target reads a cut-off copy of its input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

}  // namespace fuzz
