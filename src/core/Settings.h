#pragma once
// The settings file VeskWX.Dat: an INI file read and written through one process-wide
// object. Section and key names match without regard to case; text is UTF-8. A read gives
// the file's current value; a write reads the file again, changes only its own key and
// reaches the disk at once, through a temporary file that replaces the old one.
#include <QByteArray>
#include <QString>

#include <memory>

namespace core {

class Settings {
public:
    explicit Settings(const QString& filePath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // VeskWX.Dat beside the program when that folder is writable (a portable copy or the
    // build folder), otherwise, and always when installed, in the per-user configuration
    // folder (~/.config/Chatvane/VeskWX.Dat).
    static QString defaultFilePath();

    const QString& filePath() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    // Read as an integer: true when it is not 0; a value that is not a number gives `def`.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Each write is on disk when it returns; false when the file could not be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeBool(const QString& section, const QString& key, bool value);  // "1" / "0"

private:
    bool save();
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_path;
};

// The process-wide settings object, opened first at start-up and released last.
Settings& settings();
void openSettings(const QString& filePath);
void closeSettings();

// Keys of the settings file.
namespace keys {
inline const char* const Global = "Global";
inline const char* const GlobalQQ = "Global_QQ";
inline const char* const DirverQQ = "Dirver_QQ";  // spelled so in the file
inline const char* const RecD = "RecD";
inline const char* const PlayOverC = "PlayOverC";
inline const char* const ShowHelp = "ShowHelp";
inline const char* const Remember = "Remember";
inline const char* const ShowNotic = "ShowNotic";
inline const char* const Path = "Path";
inline const char* const LastID = "LastID";
inline const char* const FriendListKey = "FriendListKey";  // in Global
}  // namespace keys

// The user's Documents folder followed by the separator: the default of Global/RecD.
QString defaultRecD();
// Global/RecD followed directly by "QQRecList" (nothing inserted between them).
QString transferRoot(const Settings& s);
// Global/FriendListKey as bytes: the key of QQFriendList_v3.plist, by default QQ's own.
QByteArray friendListKey(const Settings& s);

}  // namespace core
