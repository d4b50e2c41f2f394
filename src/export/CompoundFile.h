#pragma once
// An OLE2 compound file (version 3, 512-byte sectors) holding one stream, as Excel 97-2003
// stores its "Workbook". The stream is always kept at 4096 bytes or more, so it lives in
// regular sectors and no mini stream is needed.
#include <QByteArray>
#include <QString>

class QIODevice;

namespace exporting::ole {

constexpr int kSectorSize = 512;
constexpr int kMiniStreamCutoff = 4096;

// Writes the compound file with `stream` under `streamName` (at most 31 characters) to
// `device`. Returns false with *error set when the device refuses a write.
bool writeSingleStreamFile(QIODevice* device, const QString& streamName, QByteArray stream, QString* error);

}  // namespace exporting::ole
