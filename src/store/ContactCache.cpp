/*
 * Builds and reads the account's contact cache, VeskQQList.xml. SaveQQXml converts the friend
 * property list, runs the friend list query on UniQ2 and merges friend names from several sources.
 * It passes the rows to writeContactCache, which writes one item per friend through a QSaveFile,
 * and readContactCache parses the items back into FriendRow values. LoadQQlist ties them together:
 * contactCacheFitsLayout checks the file's layout and source attributes against the account and
 * the stamp from contactCacheSource. A missing or stale file is rebuilt through the caller's
 * callback before it is read.
 */
#include "store/ContactCache.h"

#include "platform/EventPump.h"
#include "platform/SaveFile.h"
#include "store/FriendNames.h"
#include "store/FriendTables.h"
#include "store/LaterFriendNames.h"
#include "store/MessageQueries.h"
#include "store/PlistConverter.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace store {
namespace {

// Element text as a reader gives it back: a carriage return written raw would come back as
// a line feed, so it goes out as a character reference.
void writeExactText(QXmlStreamWriter& xml, const QString& text)
{
    // Example: "a\rb\r" splits into "a", "b" and "", written as a, &#13;, b, &#13;; empty parts
    // write nothing, so a text with no carriage return is one plain write.
    const QStringList parts = text.split(QLatin1Char('\r'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            xml.writeEntityReference(QStringLiteral("#13"));
        if (!parts[i].isEmpty())
            xml.writeCharacters(parts[i]);
    }
}

}  // namespace

QString contactCacheFile(const AccountState& account)
{
    return account.accountFolder + QStringLiteral("VeskQQList.xml");
}

CacheBuildResult SaveQQXml(RecordStore& store, const AccountState& account, const std::function<void()>& rowsReady)
{
    // The XML form of the property list; without a converter the lookup reads what exists.
    QString source = account.accountFolder + QStringLiteral("QQFriendList.plist");
    if (!QFileInfo::exists(source))
        source = account.accountFolder + QStringLiteral("QQFriendListManager");
    // The conversion's outcome is not checked; the property list under the second name is tried
    // only when QQFriendList.plist does not exist.
    Cbplist(source, account.accountFolder + QStringLiteral("QQFriendList.xms"));

    CacheBuildResult result;
    const QString builtFrom = contactCacheSource(account);
    store.UniQ2.clearSql();
    store.UniQ2.setSql(friendListSql(account));
    // On a failed query nothing is written, rowsReady is not called and the old cache file stays
    // as it was.
    if (!store.UniQ2.open()) {
        result.status = CacheBuildStatus::QueryFailed;
        result.error = store.UniQ2.errorString();
        return result;
    }
    if (rowsReady)
        rowsReady();
    // Each friend takes its name from the first source that has one: QQFriendList_v3.plist,
    // QQFriendList_v2.plist, tb_userSummary, the property list.
    FriendNames names = FriendNames::load(account.accountFolder);
    names.prefer(userSummaryNames(store.UniC1.handle()));
    names.prefer(friendListV2Names(account.accountFolder));
    names.prefer(friendListV3Names(account.accountFolder, store.friendListKey));
    // The database's stamp is taken with the query, so a change after it is noticed next time.
    if (!writeContactCache(contactCacheFile(account), store.UniQ2.result(), names, &result.error, builtFrom))
        result.status = CacheBuildStatus::WriteFailed;
    return result;
}

bool writeContactCache(const QString& file, const ResultTable& friends, const FriendNames& names, QString* error,
                       const QString& source)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("QQlist"));
    // A column the query did not return gives a negative index; the presence of system0 alone
    // decides the per-friend layout attribute that contactCacheFitsLayout later requires.
    const int uin = friends.columnIndex(QStringLiteral("uin"));
    const int ltime0 = friends.columnIndex(QStringLiteral("ltime0"));
    const int system0 = friends.columnIndex(QStringLiteral("system0"));
    if (system0 >= 0)
        xml.writeAttribute(QStringLiteral("layout"), QStringLiteral("per-friend"));
    if (!source.isEmpty())
        xml.writeAttribute(QStringLiteral("source"), source);
    for (int row = 0; row < friends.rowCount(); ++row) {
        platform::pumpEvents();
        const QString qq = friends.text(row, uin);
        xml.writeStartElement(QStringLiteral("item"));
        // IDs are 1-based row positions, so they follow the query's row order.
        xml.writeAttribute(QStringLiteral("ID"), QString::number(row + 1));
        xml.writeAttribute(QStringLiteral("QQ"), qq);
        xml.writeAttribute(QStringLiteral("date"), friends.text(row, ltime0));
        // Only the exact text "1" marks a system conversation, whose text is the fixed
        // systemConversationLabel instead of a friend name.
        const bool system = system0 >= 0 && friends.text(row, system0) == QLatin1String("1");
        if (system)
            xml.writeAttribute(QStringLiteral("system"), QStringLiteral("1"));
        writeExactText(xml, system ? systemConversationLabel() : names.nameOf(qq));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        // Cancelling keeps the existing cache file untouched.
        out.cancelWriting();
        *error = QStringLiteral("cannot write %1").arg(file);
        return false;
    }
    if (!platform::commitSaveFile(out)) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool readContactCache(const QString& file, QVector<FriendRow>* rows, QString* error)
{
    rows->clear();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QXmlStreamReader xml(&in);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Items are taken at any depth below the root; readElementText consumes the item's end
            // element, which is why depth is not raised for an item and never dropped for it.
            if (depth > 0 && xml.name() == QLatin1String("item")) {
                FriendRow row;
                row.date = xml.attributes().value(QStringLiteral("date")).toString();
                row.qq = xml.attributes().value(QStringLiteral("QQ")).toString();
                row.system = xml.attributes().value(QStringLiteral("system")) == QLatin1String("1");
                row.name = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                rows->append(row);
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    if (xml.hasError()) {
        // On a parse error the rows read so far are dropped, so the caller gets all items or none.
        rows->clear();
        *error = QStringLiteral("%1 (line %2, column %3)")
                     .arg(xml.errorString())
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber());
        return false;
    }
    return true;
}

// Example: a 4096-byte QQ.db and no WAL give "4096:<ms> -"; any change in size or modification
// time of either file changes the stamp.
QString contactCacheSource(const AccountState& account)
{
    QStringList parts;
    for (const QString& name : {QStringLiteral("QQ.db"), QStringLiteral("QQ.db-wal")}) {
        const QFileInfo f(account.accountFolder + name);
        if (f.exists())
            parts << QStringLiteral("%1:%2").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
        else
            parts << QStringLiteral("-");
    }
    return parts.join(QLatin1Char(' '));
}

bool contactCacheFitsLayout(const QString& file, const AccountState& account)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return true;  // reading it reports the error
    QXmlStreamReader xml(&in);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement())
        return true;
    const QXmlStreamAttributes root = xml.attributes();
    // A per-friend account needs a file marked per-friend; a file without a source attribute is
    // accepted on layout alone, and one with it must match the current stamp exactly.
    if (account.friendLayout == FriendLayout::PerFriendTables
        && root.value(QStringLiteral("layout")) != QLatin1String("per-friend"))
        return false;
    return !root.hasAttribute(QStringLiteral("source"))
           || root.value(QStringLiteral("source")) == contactCacheSource(account);
}

bool LoadQQlist(const AccountState& account, const std::function<void()>& buildCache, QVector<FriendRow>* rows,
                QString* error)
{
    const QString file = contactCacheFile(account);
    // Without a buildCache callback a missing or stale file is read as it is, and a missing one
    // fails in readContactCache.
    if ((!QFileInfo::exists(file) || !contactCacheFitsLayout(file, account)) && buildCache)
        buildCache();
    return readContactCache(file, rows, error);
}

}  // namespace store
