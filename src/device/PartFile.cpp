#include "device/PartFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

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

bool TPartFile::commit()
{
    if (!FFile.flush()) {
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
