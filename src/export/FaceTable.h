#pragma once
// The emoticon names that QQ writes into message texts ("/微笑" …) and their images on the
// web service: face number N (from 1) is the image N.gif below the face base address.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string_view>
#include <vector>

namespace exporting {

constexpr int kFaceCount = 105;

// The table's spelling of face `number` (1 … kFaceCount).
QString faceName(int number);

// The image element that stands for face `number` in an exported page.
QString faceImageElement(int number, const QString& faceBase);

// Replaces every emoticon name in `text` (matched without regard to case) by its image
// element, with the table's spelling in "alt" and "title". faceBase is the address of the
// service's "ExportHtml/face/" folder, ending in "/". The text is expected to be
// HTML-escaped already; the names hold no character that escaping changes.
QString ReplaceFaces(const QString& text, const QString& faceBase);

// The same replacement with the 105 elements built once, for use on many rows.
class FaceReplacer {
public:
    explicit FaceReplacer(const QString& faceBase);
    QString replace(const QString& text) const;
    // The same replacement on UTF-8 text, appended to `out`: the bytes of
    // replace(QString::fromUtf8(text)).toUtf8() for well-formed `text`.
    void appendReplaced(std::string_view text, QByteArray& out) const;
    // Whether face `number` has been put into a text by this replacer.
    bool used(int number) const { return number >= 1 && number <= kFaceCount && m_used[std::size_t(number) - 1]; }
    // The face whose name starts at the "/" at byte `slash` of UTF-8 text, matched as the
    // replacement matches it: its number and *length in bytes, or 0.
    int faceAt(std::string_view text, std::size_t slash, std::size_t* length) const
    {
        return matchAt(text, slash, length);
    }

private:
    int matchAt(const QString& text, int slash) const;  // face number, or 0
    // Face number and length in bytes of the name at `slash` in UTF-8 text, or 0.
    int matchAt(std::string_view text, std::size_t slash, std::size_t* length) const;

    std::vector<std::vector<char32_t>> m_points;  // each name's code points, letters lower case
    std::vector<QByteArray> m_elementBytes;       // m_elements in UTF-8
    mutable std::vector<bool> m_used;             // index = face number - 1

    QStringList m_names;  // index = face number - 1
    QStringList m_elements;
    QHash<QChar, QVector<int>> m_byFirstChar;  // case-folded char after "/" → face numbers
};

}  // namespace exporting
