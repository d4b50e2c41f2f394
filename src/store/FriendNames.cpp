/*
 * Reads the friend property list as XML in one streaming pass, collecting the text of each nested
 * `string` element in document order. It then maps each trimmed text to the text of the element
 * after it. load picks the file with friendNamesFile, prefer lets a later name source overwrite
 * entries, and nameOf falls back to the number itself.
 */
#include "store/FriendNames.h"

#include "platform/EventPump.h"
#include "store/TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <vector>

namespace store {

QString friendNamesFile(const QString& accountFolder)
{
    for (const char* name : {"QQFriendList.xms", "QQFriendList.plist"}) {
        const QString path = accountFolder + QLatin1String(name);
        if (QFileInfo::exists(path))
            return path;
    }
    // When neither property list exists, the manager file's path is returned whether or not it
    // exists; if it is missing, load cannot open it and gives no names.
    return accountFolder + QStringLiteral("QQFriendListManager");
}

FriendNames FriendNames::load(const QString& accountFolder)
{
    QFile file(friendNamesFile(accountFolder));
    if (!file.open(QIODevice::ReadOnly))
        return FriendNames();
    return read(&file);
}

FriendNames FriendNames::read(QIODevice* xml)
{
    // Every `string` element below the root, in document order (a parent before its
    // children), with the text directly inside it.
    std::vector<QString> strings;
    std::vector<std::size_t> open;  // indexes into `strings` of the open string elements
    // Holds one entry per open element, string or not, so each end element knows whether to pop
    // `open`.
    std::vector<bool> openIsString;
    QXmlStreamReader reader(xml);
    int depth = 0;
    int tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        // Long lists hand control to platform::pumpEvents every 4096 tokens.
        if (++tokens % 4096 == 0)
            platform::pumpEvents();
        if (reader.isStartElement()) {
            ++depth;
            // The depth > 1 test keeps a root element named string out of the list.
            const bool isString = depth > 1 && reader.name() == QLatin1String("string");
            openIsString.push_back(isString);
            if (isString) {
                open.push_back(strings.size());
                strings.emplace_back();
            }
        } else if (reader.isEndElement()) {
            --depth;
            if (openIsString.back())
                open.pop_back();
            openIsString.pop_back();
        } else if (reader.isCharacters() && !openIsString.empty() && openIsString.back()) {
            // Text goes only to the innermost open string element, so a parent's entry leaves out
            // its children's text, while text split across several tokens is joined.
            strings[open.back()] += reader.text();
        }
    }
    FriendNames names;
    // A parse error gives an empty, unreadable result, even when part of the list was read.
    if (reader.hasError())
        return names;
    names.m_readable = true;
    // The first match wins; a match on the last element has no name after it.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // Keys are trimmed but values are not: strings "12345 " then "Ann" map 12345 to Ann.
        const QString key = trimBlanksAndControls(strings[i]);
        if (!names.m_names.contains(key))
            names.m_names.insert(key, i + 1 < strings.size() ? strings[i + 1] : key);
    }
    return names;
}

void FriendNames::prefer(const QHash<QString, QString>& preferred)
{
    for (auto it = preferred.constBegin(); it != preferred.constEnd(); ++it)
        m_names.insert(it.key(), it.value());
}

QString FriendNames::nameOf(const QString& qq) const { return m_names.value(qq, qq); }

QString GetQQName(const QString& accountFolder, const QString& qq)
{
    // Each call opens and parses the whole list again.
    return FriendNames::load(accountFolder).nameOf(qq);
}

}  // namespace store
