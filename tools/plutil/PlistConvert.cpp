#include "PlistConvert.h"

#include "PlistShape.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace plutil {
namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
struct XmlFree {
    void operator()(char* text) const { plist_to_xml_free(text); }
};

QString readInput(const QString& path, QByteArray* data)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("file does not exist");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    *data = file.read(kMaxInputBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (data->size() > kMaxInputBytes)
        return QStringLiteral("file is larger than %1 MB").arg(kMaxInputBytes >> 20);
    if (data->isEmpty())
        return QStringLiteral("file is empty, not a property list");
    return {};
}

// Refuses data that would make libplist recurse too deep or expand without bound.
QString checkShape(const QByteArray& data)
{
    ShapeLimits limits;
    // Without shared containers a tree has at most about one node per byte of the file.
    limits.maxNodes = std::max<std::size_t>(std::size_t(data.size()), 4096);
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size())) != 0;
    const std::string why = binary ? checkBinaryShape(data.constData(), std::size_t(data.size()), limits)
                                   : checkXmlShape(data.constData(), std::size_t(data.size()), limits);
    return QString::fromStdString(why);
}

// Characters XML 1.0 can carry: tab, line feed, carriage return, and from U+0020 up apart
// from the surrogates, U+FFFE and U+FFFF.
bool xmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` without the characters XML cannot carry; true when any was dropped.
bool dropNonXmlCharacters(const QByteArray& text, std::string* kept)
{
    const QList<uint> characters = QString::fromUtf8(text).toUcs4();
    QList<uint> xml;
    xml.reserve(characters.size());
    for (uint c : characters)
        if (xmlCharacter(c))
            xml.append(c);
    if (xml.size() == characters.size())
        return false;
    *kept = QString::fromUcs4(reinterpret_cast<const char32_t*>(xml.constData()), xml.size()).toStdString();
    return true;
}

// A phone's binary list may hold control characters in a name (U+0001 say), which the XML
// form cannot: they are dropped from every string value, so that one bad name does not
// make the whole converted list unreadable.
void dropNonXmlCharacters(plist_t node)
{
    std::string kept;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // Read by its length: a value holding a NUL byte stops libplist's own getter on an
        // assertion; the NUL is dropped like any other character XML cannot carry.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (text && dropNonXmlCharacters(QByteArray(text, qsizetype(length)), &kept))
            plist_set_string_val(node, kept.c_str());
        break;
    }
    case PLIST_ARRAY:
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            dropNonXmlCharacters(plist_array_get_item(node, i));
        break;
    case PLIST_DICT: {
        // Values only: libplist 2.2 cannot read a key by its length (a key holding a NUL
        // byte stops its getter on an assertion), so keys are passed on as they are.
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            plist_t value = nullptr;
            plist_dict_next_item(node, it, nullptr, &value);
            if (!value)
                break;
            dropNonXmlCharacters(value);
        }
        std::free(it);
        break;
    }
    default:
        break;
    }
}

QString writeOutput(const QString& path, const char* text, qint64 length)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    // flush() first: commit() does not notice a failure of the last buffered write.
    if (out.write(text, length) != length || !out.flush() || !out.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    return {};
}

}  // namespace

QString convertDataToXml(const QByteArray& data, QByteArray* xmlOut)
{
    const QString why = checkShape(data);
    if (!why.isEmpty())
        return why;

    plist_t raw = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &raw);
    const std::unique_ptr<void, PlistFree> root(raw);
    if (!root)
        return QStringLiteral("not a property list, or a damaged one");

    dropNonXmlCharacters(root.get());
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    const std::unique_ptr<char, XmlFree> text(xml);
    if (!text || length == 0)
        return QStringLiteral("could not form the XML property list");
    *xmlOut = QByteArray(text.get(), qsizetype(length));
    return {};
}

QString convertToXml(const QString& inPath, const QString& outPath)
{
    QByteArray data;
    QByteArray xml;
    QString why = readInput(inPath, &data);
    if (why.isEmpty())
        why = convertDataToXml(data, &xml);
    if (!why.isEmpty())
        return inPath + QStringLiteral(": ") + why;
    return writeOutput(outPath, xml.constData(), qint64(xml.size()));
}

}  // namespace plutil
