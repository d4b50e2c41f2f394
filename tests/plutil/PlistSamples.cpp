/*
 * Builds property-list fixtures for the plutil tests. The first is a libplist tree holding sample
 * values. Helpers turn a tree into binary or XML through libplist, and turn bytes back into
 * libplist's XML text so two lists can be compared. Binary lists with shapes a normal writer would
 * not produce are built by hand: arrayOf encodes one array object with 4-byte references, and
 * binaryList joins such objects after the magic and appends the offset table and trailer, with
 * object 0 as root. Trees are returned as PlistPtr, which frees them when it goes out of scope.
 */
#include "PlistSamples.h"

#include <QVector>

#include <cstdlib>
#include <cstring>

namespace plutiltest {
namespace {

// Writes the low `bytes` bytes of value, most significant first, which is the big-endian order
// binary lists use for offsets, references and trailer fields; higher bytes are dropped, so value
// 0x0102 with bytes 1 appends only 0x02.
void appendBigEndian(QByteArray* out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

// Lays out objects (each already encoded with 4-byte references) as a binary list whose
// root is object 0.
QByteArray binaryList(const QVector<QByteArray>& objects)
{
    QByteArray out("bplist00");
    // Offsets count from the start of the file, including the 8-byte magic, so the first object is
    // at 8.
    QVector<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets << quint64(out.size());
        out += object;
    }
    // The offset table follows the last object, and its start goes into the trailer's last field.
    const quint64 table = quint64(out.size());
    for (quint64 offset : offsets)
        appendBigEndian(&out, offset, 4);
    // Trailer: six unused bytes, the two size bytes, then the object count, the root index (0) and
    // the table start, 8 bytes each. For nestedArraysBinary(1): the array sits at 8 (5 bytes),
    // true at 13, the table at 14, giving 54 bytes in all.
    out.append(QByteArray(6, '\0'));
    out.append(char(4));  // offset size
    out.append(char(4));  // reference size
    appendBigEndian(&out, quint64(objects.size()), 8);
    appendBigEndian(&out, 0, 8);
    appendBigEndian(&out, table, 8);
    return out;
}

QByteArray arrayOf(const QVector<int>& refs)
{
    // The marker holds the element count in its low four bits over 0xA0; callers here pass one or
    // two references.
    QByteArray object(1, char(0xA0 | refs.size()));
    for (int ref : refs)
        appendBigEndian(&object, quint64(ref), 4);
    return object;
}

// A one-byte boolean true object, used as the innermost leaf.
const QByteArray kTrue(1, char(0x09));

}  // namespace

PlistPtr friendListSample()
{
    plist_t root = plist_new_dict();
    plist_t friends = plist_new_array();
    // The names cover CJK text, XML markup characters and quotes, surrounding blanks and the empty
    // string; "count" below is kept equal to these four rows.
    const char* rows[][2] = {
        {"10001", "张三"},
        {"10002", "Tom & Jerry <b>\"quoted\" 'single'</b>"},
        {"10003", "  spaced name  "},
        {"10004", ""},
    };
    for (const auto& row : rows) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "uin", plist_new_string(row[0]));
        plist_dict_set_item(entry, "name", plist_new_string(row[1]));
        plist_array_append_item(friends, entry);
    }
    plist_dict_set_item(root, "friends", friends);
    plist_dict_set_item(root, "count", plist_new_uint(4));
    plist_dict_set_item(root, "big", plist_new_uint(9007199254740993ULL));
    plist_dict_set_item(root, "ratio", plist_new_real(0.125));
    plist_dict_set_item(root, "enabled", plist_new_bool(1));
    plist_dict_set_item(root, "disabled", plist_new_bool(0));
    plist_dict_set_item(root, "when", plist_new_date(391000000, 0));
    // The length 7 is passed explicitly because the data begins with a zero byte.
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\xfe\xff<&>", 7));
    plist_dict_set_item(root, "empty list", plist_new_array());
    plist_dict_set_item(root, "empty dict", plist_new_dict());
    return PlistPtr(root);
}

QByteArray toBinary(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the buffer, which std::free releases once QByteArray has copied it.
    plist_to_bin(root, &bytes, &length);
    const QByteArray out(bytes, int(length));
    std::free(bytes);
    return out;
}

QByteArray toXml(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    const QByteArray out(bytes, int(length));
    // The XML buffer is released with libplist's own free function.
    plist_to_xml_free(bytes);
    return out;
}

QByteArray canonicalXml(const QByteArray& bytes)
{
    plist_t root = nullptr;
    // plist_from_memory takes binary or XML; on failure root stays null and the result is empty,
    // and PlistPtr frees the tree either way.
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    const PlistPtr owned(root);
    return owned ? toXml(owned.get()) : QByteArray();
}

QByteArray nestedArraysBinary(int depth)
{
    QVector<QByteArray> objects;
    for (int i = 0; i < depth; ++i)
        objects << arrayOf({i + 1});
    objects << kTrue;
    return binaryList(objects);
}

QByteArray doublingArraysBinary(int levels)
{
    QVector<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects << arrayOf({i + 1, i + 1});
    objects << kTrue;
    return binaryList(objects);
}

// Object 0 refers to object 1, which refers back to object 0, so expanding the root never reaches
// a leaf.
QByteArray selfContainingArrayBinary() { return binaryList({arrayOf({1}), arrayOf({0})}); }

}  // namespace plutiltest
