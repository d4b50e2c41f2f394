#pragma once
// Writes grid rows as one self-contained web page (.htm): UTF-8, a table with the visible
// columns under their captions and one row per grid row. Every text is HTML-escaped, so a
// message is always shown as text and never becomes markup or script. Nothing is loaded
// from elsewhere.
#include "export/GridExportRows.h"

#include <QString>

class QIODevice;

namespace exporting {

class HtmlGridWriter {
public:
    bool write(const GridExportRows& rows, const QString& title, QIODevice* device);
    QString errorString() const { return m_error; }

private:
    bool put(QIODevice* device, const QString& text);
    QString m_error;
};

}  // namespace exporting
