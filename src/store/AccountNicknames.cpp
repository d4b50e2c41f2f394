/*
 * Parses an NSKeyedArchiver property list with libplist into a map from QQ number to nickname.
 * readAccountNicknames walks every dictionary in $objects and follows `_uin` and `_nick` through
 * resolved when they are UID references. textOf turns them into text, and the pair is kept when
 * isDecimal accepts the number. accountNicknames only reads the file, after checking it against a
 * size limit.
 */
#include "store/AccountNicknames.h"

#include <QFile>

#include <plist/plist.h>

#include <memory>

namespace store {
namespace {

using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;

// The object a UID points at in the archive's $objects (in the XML form a UID may be a dict
// with the one key CF$UID); any other node as it is.
plist_t resolved(plist_t objects, plist_t node)
{
    uint64_t index = 0;
    if (node && plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t uid = plist_dict_get_item(node, "CF$UID");
        if (!uid || plist_get_node_type(uid) != PLIST_UINT)
            return node;
        plist_get_uint_val(uid, &index);
        // An index past the end of $objects gives null, which textOf turns into empty text, so the
        // object is skipped; e.g. UID 5 with 3 objects.
        return index < plist_array_get_size(objects) ? plist_array_get_item(objects, uint32_t(index)) : nullptr;
    }
    if (!node || plist_get_node_type(node) != PLIST_UID)
        return node;
    plist_get_uid_val(node, &index);
    return index < plist_array_get_size(objects) ? plist_array_get_item(objects, uint32_t(index)) : nullptr;
}

// A string or integer node as text; empty for anything else.
QString textOf(plist_t node)
{
    if (!node)
        return QString();
    if (plist_get_node_type(node) == PLIST_STRING) {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        const QString text = QString::fromUtf8(value ? value : "");
        free(value);
        return text;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QString::number(value);
    }
    return QString();
}

bool isDecimal(const QString& text)
{
    // Digits 0 to 9 only, at most 18 of them, so signs, blanks and non-ASCII digits fail and the
    // value fits in 64 bits.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

QHash<QString, QString> readAccountNicknames(const QByteArray& bytes)
{
    QHash<QString, QString> names;
    if (bytes.isEmpty())
        return names;
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    // Owns the parsed tree from here, so every return below frees it; a failed parse leaves raw
    // null.
    PlistPtr root(raw, plist_free);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT)
        return names;
    plist_t objects = plist_dict_get_item(raw, "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY)
        return names;
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t object = plist_array_get_item(objects, i);
        if (plist_get_node_type(object) != PLIST_DICT)
            continue;
        const QString uin = textOf(resolved(objects, plist_dict_get_item(object, "_uin"))).trimmed();
        const QString nick = textOf(resolved(objects, plist_dict_get_item(object, "_nick")));
        // The first object with a given number wins; later duplicates are ignored. The number is
        // trimmed but the nickname is kept as archived.
        if (isDecimal(uin) && !nick.trimmed().isEmpty() && !names.contains(uin))
            names.insert(uin, nick);
    }
    return names;
}

QHash<QString, QString> accountNicknames(const QString& dataFolder)
{
    if (dataFolder.isEmpty())
        return {};
    QFile file(dataFolder + QStringLiteral("/contents/QQAccountsManager"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An account list is small; anything far larger is not one.
    if (file.size() > 16 * 1024 * 1024)
        return {};
    return readAccountNicknames(file.readAll());
}

}  // namespace store
