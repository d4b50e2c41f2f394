#include "device/PartFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace device {
namespace {

constexpr int kNameAttempts = 16;

// An unnamed file is linked in through /proc/self/fd; without /proc, files get names.
bool unnamedFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

QString temporaryName(const QString& folder)
{
    return folder
           + QStringLiteral("/.transfer-%1.part")
                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

TPartFile::TPartFile(const QString& finalPath) : FFinalPath(finalPath) {}

TPartFile::~TPartFile()
{
    if (FFile.fileName().isEmpty() || FCommitted)
        return;
    FFile.close();
    FFile.remove();
}

bool TPartFile::open()
{
    const QString folder = QFileInfo(FFinalPath).absolutePath();
    if (unnamedFilesUsable()) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (FFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                FUnnamed = true;
                return true;
            }
            ::close(fd);
        }
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        FFile.setFileName(temporaryName(folder));
        // NewOnly: never take over a file that is already there.
        if (FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (FFile.error() != QFileDevice::OpenError || !QFileInfo::exists(FFile.fileName()))
            break;
    }
    FError = FFile.errorString();
    FFile.setFileName(QString());
    return false;
}

bool TPartFile::write(const char* data, qint64 size)
{
    if (FFile.write(data, size) == size)
        return true;
    FError = FFile.errorString();
    return false;
}

qint64 TPartFile::copyFrom(int from, qint64 size)
{
    if (!FFile.flush()) {
        FError = FFile.errorString();
        return -1;
    }
    const int to = FFile.handle();
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(size), 0);
        if (copied >= 0)
            return copied;
        if (errno == EINTR)
            continue;
        // Across file systems or where the kernel cannot: an ordinary read and write.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            FError = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
        break;
    }
    std::vector<char> block(size_t(std::min<qint64>(size, 1 << 20)));
    ssize_t got;
    do
        got = ::read(from, block.data(), block.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        FError = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (got > 0 && !write(block.data(), got))
        return -1;
    return got;
}

bool TPartFile::commit()
{
    if (!FFile.flush()) {
        FError = FFile.errorString();
        return false;
    }
    if (FModified.isValid() && !FFile.setFileTime(FModified, QFileDevice::FileModificationTime)) {
        FError = FFile.errorString();
        return false;
    }
    QString linked;  // the name an unnamed file got, when it could not take the final name at once
    if (FUnnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(FFile.handle());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(FFinalPath).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            FFile.close();
            FCommitted = true;
            return true;
        }
        // The final name is taken (an earlier copy, a link): a temporary name, then the rename
        // replaces it as for a named file.
        for (int attempt = 0; errno == EEXIST && attempt < kNameAttempts && linked.isEmpty(); ++attempt) {
            const QString name = temporaryName(QFileInfo(FFinalPath).absolutePath());
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW)
                == 0)
                linked = name;
        }
        if (linked.isEmpty()) {
            FError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    const QString from = FUnnamed ? linked : FFile.fileName();
    FFile.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(FFinalPath).toStdString()), error);
    if (error) {
        FError = QString::fromStdString(error.message());
        if (FUnnamed)
            QFile::remove(linked);
        return false;
    }
    FCommitted = true;
    return true;
}

}  // namespace device
