#pragma once
// Helpers shared by the fuzz targets: a private scratch folder for the readers that take a
// file name, and the input written there as a file.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A folder of this process, made on first use and removed at exit; ends in "/".
const QString& scratchDir();

// Writes the input to scratchDir() + name (replacing it) and returns that path.
QString writeInput(const QString& name, const uint8_t* data, size_t size);

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace fuzz
