#include "core/Settings.h"

#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "store/LaterFriendNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <SimpleIni.h>

#include <unistd.h>

namespace core {

namespace {
// How long a write waits for another writer; after that it goes ahead on its own.
constexpr int kLockWaitMs = 3000;
}  // namespace

// The file is parsed again for every read and write (it is a few hundred bytes), so that
// each sees what another program wrote meanwhile.
struct Settings::Impl {
    CSimpleIniA ini{/*utf8*/ true, /*multiKey*/ false, /*multiLine*/ false};

    void reload(const QString& path)
    {
        ini.Reset();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            // Lines that are neither a section nor key=value are skipped by the parser.
            ini.LoadData(data.constData(), size_t(data.size()));
        }
    }
};

Settings::Settings(const QString& filePath) : d(std::make_unique<Impl>()), m_path(filePath) {}

Settings::~Settings() = default;

QString Settings::defaultFilePath()
{
    // An installed program never writes beside itself, not even when run as root.
    const QString dir = platform::isInstalled() ? QString() : platform::programDir();
    const QByteArray native = QFile::encodeName(dir);
    if (!dir.isEmpty() && access(native.constData(), W_OK) == 0)
        return dir + QStringLiteral("/VeskWX.Dat");
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Chatvane/VeskWX.Dat");
}

QString Settings::readString(const QString& section, const QString& key, const QString& def) const
{
    d->reload(m_path);
    const char* v = d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int Settings::readInteger(const QString& section, const QString& key, int def) const
{
    d->reload(m_path);
    const char* v = d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    if (!v)
        return def;
    bool ok = false;
    const int n = QString::fromUtf8(v).trimmed().toInt(&ok, 10);
    return ok ? n : def;
}

bool Settings::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool Settings::writeString(const QString& section, const QString& key, const QString& value)
{
    // Read, change one key, replace: under a lock, so that two programs writing at once
    // each keep the other's keys.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.tryLock(kLockWaitMs);
    d->reload(m_path);
    d->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData());
    return save();
}

bool Settings::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Settings::save()
{
    std::string text;
    if (d->ini.Save(text) < 0)
        return false;
    // Write a temporary file and rename it over the old one: a crash never leaves half a file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        out.cancelWriting();
        return false;
    }
    return platform::commitSaveFile(out);
}

namespace {
std::unique_ptr<Settings> g_settings;
}

Settings& settings()
{
    if (!g_settings)
        g_settings = std::make_unique<Settings>(Settings::defaultFilePath());
    return *g_settings;
}

void openSettings(const QString& filePath) { g_settings = std::make_unique<Settings>(filePath); }
void closeSettings() { g_settings.reset(); }

QString defaultRecD()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return docs + QLatin1Char('/');
}

QString transferRoot(const Settings& s)
{
    return s.readString(QString::fromLatin1(keys::Global), QString::fromLatin1(keys::RecD), defaultRecD())
           + QStringLiteral("QQRecList");
}

QByteArray friendListKey(const Settings& s)
{
    return s
        .readString(QString::fromLatin1(keys::Global), QString::fromLatin1(keys::FriendListKey),
                    QString::fromLatin1(store::defaultFriendListKey()))
        .toUtf8();
}

}  // namespace core
