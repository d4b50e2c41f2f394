#pragma once
// Reads a binary or XML property list and writes its XML form.
#include <QByteArray>
#include <QString>

namespace plutil {

// Larger inputs are refused; a friend list of many thousands of contacts is a few MB.
constexpr qint64 kMaxInputBytes = qint64(32) << 20;

// Converts the list at `inPath` into an XML property list at `outPath`. The output is
// written to a temporary file beside it and renamed into place, so `outPath` is either
// the complete new file or untouched. Returns an empty string on success, else the reason.
QString convertToXml(const QString& inPath, const QString& outPath);

// The conversion itself, on the bytes of a list: its XML form in *xml, or the reason it
// cannot be converted (the shape checks' or libplist's).
QString convertDataToXml(const QByteArray& data, QByteArray* xml);

}  // namespace plutil
