#pragma once
// Friends' display names from the friend property list. The list is an XML document whose
// `string` elements, taken depth first, hold a friend's number followed by the name.
#include <QHash>
#include <QString>

class QIODevice;

namespace store {

// The file the names are read from: the first of QQFriendList.xms (the converter's XML
// form), QQFriendList.plist and QQFriendListManager that exists in the account folder
// (the last one even when it is missing).
QString friendNamesFile(const QString& accountFolder);

// Names read in one pass over the property list; each lookup then gives what a walk over
// the whole list for that number would give.
class FriendNames {
public:
    // Reads friendNamesFile(accountFolder). A file that is missing or not well-formed XML
    // (for instance a binary property list) gives no names.
    static FriendNames load(const QString& accountFolder);
    static FriendNames read(QIODevice* xml);

    // The text of the `string` element after the first one whose text, with blanks and
    // control characters trimmed, equals `qq`, untrimmed. The number itself when no element
    // matches, when the match is the last element, or when the list could not be read.
    QString nameOf(const QString& qq) const;

    bool readable() const { return m_readable; }

    // Takes the names of `preferred` over those read so far (a later source of names).
    void prefer(const QHash<QString, QString>& preferred);

private:
    QHash<QString, QString> m_names;
    bool m_readable = false;
};

// The display name of one friend; reads the property list once for this one number.
QString GetQQName(const QString& accountFolder, const QString& qq);

}  // namespace store
