/*
 * Keeps the program's settings as an INI document in memory. It is loaded from one file at
 * construction and written whole back to that file after every write call. Reads convert section
 * and key to UTF-8 and fall back to the caller's default when the key is missing; integers and
 * booleans are stored as decimal text. One process-wide instance is created lazily by settings()
 * at the default path, replaced by openSettings and dropped by closeSettings.
 */
#include "app/Settings.h"

#include "platform/Paths.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <SimpleIni.h>

#include <unistd.h>

namespace app {

struct Settings::Impl {
    // UTF-8 mode, one value per key (a second SetValue replaces the first) and no multi-line
    // values.
    CSimpleIniA ini{/*utf8*/ true, /*multiKey*/ false, /*multiLine*/ false};
};

Settings::Settings(const QString& filePath) : d(std::make_unique<Impl>()), m_path(filePath)
{
    QFile file(m_path);
    // A missing or unreadable file leaves the document empty. Every read then returns its default
    // until the first write creates the file.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        // Lines that are neither a section nor key=value are skipped by the parser.
        d->ini.LoadData(data.constData(), size_t(data.size()));
    }
}

Settings::~Settings() = default;

QString Settings::defaultFilePath()
{
    const QString dir = platform::programDir();
    const QByteArray native = QFile::encodeName(dir);
    // The program's own folder is used only when it is writable. Otherwise the user's config
    // folder is used, or ~/.config when Qt reports none, under a Chatvane subfolder.
    if (!dir.isEmpty() && access(native.constData(), W_OK) == 0)
        return dir + QStringLiteral("/VeskWX.Dat");
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Chatvane/VeskWX.Dat");
}

QString Settings::readString(const QString& section, const QString& key, const QString& def) const
{
    // A nullptr default tells a missing key apart from a stored empty string.
    const char* v = d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int Settings::readInteger(const QString& section, const QString& key, int def) const
{
    const char* v = d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    if (!v)
        return def;
    bool ok = false;
    // Surrounding spaces are ignored, so " 42 " reads as 42. Text that is not a base-10 integer,
    // such as "12a" or "", gives def.
    const int n = QString::fromUtf8(v).trimmed().toInt(&ok, 10);
    return ok ? n : def;
}

bool Settings::readBool(const QString& section, const QString& key, bool def) const
{
    // Any non-zero number reads as true, "2" included. An unparsable value falls back to def,
    // passed in as 1 or 0.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool Settings::writeString(const QString& section, const QString& key, const QString& value)
{
    d->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData());
    // The value is set in memory even when the save fails; the return value reports only the save.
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
    // Creating the folder first lets the first save into the config location succeed.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Write a temporary file and rename it over the old one: a crash never leaves half a file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // After a short write, cancelling discards the temporary file and leaves the old file
    // untouched.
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
    // Created on first use at the default path unless openSettings has set one.
    if (!g_settings)
        g_settings = std::make_unique<Settings>(Settings::defaultFilePath());
    return *g_settings;
}

// Replacing or resetting destroys the previous instance, so references taken from settings()
// before this call must not be used afterwards.
void openSettings(const QString& filePath) { g_settings = std::make_unique<Settings>(filePath); }
void closeSettings() { g_settings.reset(); }

QString defaultRecD()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    // The trailing slash lets transferRoot append "QQRecList" directly: "/home/u/Documents/"
    // becomes "/home/u/Documents/QQRecList".
    return docs + QLatin1Char('/');
}

QString transferRoot(const Settings& s)
{
    // No separator is added, so a stored RecD value is joined to "QQRecList" exactly as written.
    return s.readString(QString::fromLatin1(keys::Global), QString::fromLatin1(keys::RecD), defaultRecD())
           + QStringLiteral("QQRecList");
}

}  // namespace app
