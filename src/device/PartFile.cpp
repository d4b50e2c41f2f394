#include "device/PartFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>
#include <system_error>
#include <vector>

namespace device {
namespace {

constexpr int kNameAttempts = 16;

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
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = QStringLiteral("/.transfer-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        FFile.setFileName(folder + name);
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
    FFile.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(FFile.fileName()).toStdString()),
                            std::filesystem::path(QFile::encodeName(FFinalPath).toStdString()), error);
    if (error) {
        FError = QString::fromStdString(error.message());
        return false;
    }
    FCommitted = true;
    return true;
}

}  // namespace device
