/*
 * Reads friend names from newer sources: protobuf friend lists, the v3 one decrypted with
 * qqTeaDecrypt and the v2 one read as is, and the tb_userSummary table of an account database. The
 * protobuf walk follows only length-delimited fields. Field 2 of the list holds groups, field 8 of
 * a group holds friends, and fields 1 and 2 of a friend hold the number and the nickname. Each
 * source returns a map from canonical number to name, empty when it cannot be read.
 */
#include "store/LaterFriendNames.h"

#include "store/QQTea.h"
#include "store/SearchSources.h"
#include "store/SqlValues.h"

#include <QFile>

#include <functional>

namespace store {
namespace {

// A friend list larger than this is not one.
constexpr qint64 kMaxListBytes = 64 * 1024 * 1024;

// Protobuf wire format: calls onField(field, bytes) for every length-delimited field of
// the message in [p, end), skipping the other wire types; false when it is not well-formed.
bool readVarint(const char*& p, const char* end, quint64* value)
{
    *value = 0;
    // Takes seven bits per byte, low bits first, for at most ten bytes; a run that reaches the end
    // of the buffer or goes past ten bytes is refused. For example, bytes 0x96 0x01 give 0x16 + (1
    // << 7) = 150.
    for (int shift = 0; shift < 64; shift += 7) {
        if (p == end)
            return false;
        const auto byte = quint8(*p++);
        *value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool eachLengthField(const QByteArray& message, const std::function<bool(quint64, const QByteArray&)>& onField)
{
    const char* p = message.constData();
    const char* const end = p + message.size();
    while (p != end) {
        quint64 key = 0, value = 0;
        // Field number 0 is not valid in the wire format, so a key whose field number is 0 marks
        // bytes that are not a message.
        if (!readVarint(p, end, &key) || key >> 3 == 0)
            return false;
        // Wire type 0 is a varint, types 1 and 5 are fixed runs of 8 and 4 bytes, and type 2 is a
        // length-prefixed run.
        switch (key & 7) {
        case 0:
            if (!readVarint(p, end, &value))
                return false;
            break;
        case 1:
        case 5: {
            const int size = (key & 7) == 1 ? 8 : 4;
            if (end - p < size)
                return false;
            p += size;
            break;
        }
        case 2:
            // The length is checked against the bytes left before any copy, so a declared length
            // past the end fails the walk.
            if (!readVarint(p, end, &value) || value > quint64(end - p))
                return false;
            // A false from the callback stops the walk and makes the whole message fail.
            if (!onField(key >> 3, QByteArray(p, int(value))))
                return false;
            p += value;
            break;
        default:  // groups (3, 4) and reserved types do not occur in these lists
            return false;
        }
    }
    return true;
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    // A file that is missing, unreadable or over the size limit gives empty bytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxListBytes)
        return QByteArray();
    return file.readAll();
}

}  // namespace

QByteArray defaultFriendListKey() { return QByteArrayLiteral("QQFriendListSave"); }

bool readFriendListProto(const QByteArray& bytes, QHash<QString, QString>* names)
{
    // *names is cleared at once and assigned only after a full successful walk, so it stays empty
    // on failure.
    names->clear();
    QHash<QString, QString> found;
    const bool ok = eachLengthField(bytes, [&](quint64 field, const QByteArray& group) {
        // Other top-level fields are skipped, but they must still be well-formed.
        if (field != 2)
            return true;
        return eachLengthField(group, [&](quint64 groupField, const QByteArray& friendBytes) {
            if (groupField != 8)
                return true;
            QString uin, nick;
            const bool friendOk = eachLengthField(friendBytes, [&](quint64 f, const QByteArray& text) {
                if (f == 1)
                    uin = QString::fromUtf8(text);
                else if (f == 2)
                    nick = QString::fromUtf8(text);
                return true;
            });
            QString number;
            // The uin text must equal its canonical literal and the nickname must not be empty;
            // the first entry for a number wins.
            if (friendOk && sqlIntegerLiteral(uin, &number) && number == uin && !nick.isEmpty()
                && !found.contains(uin))
                found.insert(uin, nick);
            // A malformed friend fails the whole list, while a friend merely refused above does
            // not.
            return friendOk;
        });
    });
    if (!ok)
        return false;
    *names = found;
    return true;
}

QHash<QString, QString> friendListV3Names(const QString& accountFolder, const QByteArray& key)
{
    QByteArray plain;
    QHash<QString, QString> names;
    // A missing file reads as empty bytes, which still go to qqTeaDecrypt; names stay empty unless
    // it reports success and the list parses.
    if (qqTeaDecrypt(readSmallFile(accountFolder + QStringLiteral("QQFriendList_v3.plist")), key, &plain))
        readFriendListProto(plain, &names);
    return names;
}

QHash<QString, QString> friendListV2Names(const QString& accountFolder)
{
    QHash<QString, QString> names;
    const QByteArray bytes = readSmallFile(accountFolder + QStringLiteral("QQFriendList_v2.plist"));
    if (!bytes.isEmpty())
        readFriendListProto(bytes, &names);
    return names;
}

QHash<QString, QString> userSummaryNames(sqlite3* db)
{
    QHash<QString, QString> names;
    std::vector<QVariantList> columns;
    // Reads the lower-cased column names of tb_userSummary; a missing table or a failed query
    // gives no names.
    if (!db
        || !selectBound(db, QStringLiteral("select lower(name) from pragma_table_info('tb_userSummary')"), {},
                        &columns))
        return names;
    QStringList present;
    for (const QVariantList& c : columns)
        present << c.value(0).toString();
    if (!present.contains(QStringLiteral("uin")))
        return names;
    // Only our own column names reach the statement, in order of preference.
    QStringList picked;
    for (const char* name : {"remark", "showname", "nick"})
        if (present.contains(QLatin1String(name)))
            picked << QStringLiteral("nullif(trim(%1),'')").arg(QLatin1String(name));
    if (picked.isEmpty())
        return names;
    // SQLite's coalesce needs at least two arguments, so a lone column is paired with null.
    if (picked.size() == 1)
        picked << QStringLiteral("null");
    std::vector<QVariantList> rows;
    if (!selectBound(db,
                     QStringLiteral("select uin,coalesce(%1) from tb_userSummary where uin is not null")
                         .arg(picked.join(QLatin1Char(','))),
                     {}, &rows))
        return names;
    for (const QVariantList& r : rows) {
        QString number;
        const QString name = r.value(1).toString();
        // Rows are keyed by the canonical number. A row with no name, or with a uin that is not an
        // integer, is skipped, and the first row for a number wins.
        if (!name.isEmpty() && sqlIntegerLiteral(r.value(0).toString(), &number) && !names.contains(number))
            names.insert(number, name);
    }
    return names;
}

}  // namespace store
