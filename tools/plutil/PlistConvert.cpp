#include "PlistConvert.h"

#include "PlistShape.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <plist/plist.h>

#include <algorithm>
#include <memory>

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
