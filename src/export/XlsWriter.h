#pragma once
// Writes grid rows as an Excel 97-2003 workbook (.xls): BIFF8 records in an OLE2 compound
// file. Texts are stored as Unicode; a cell longer than 32,767 characters is cut there,
// which is all a cell can hold.
#include "export/GridExportRows.h"

#include <QString>

class QIODevice;

namespace exporting {

class XlsWriter {
public:
    bool write(const GridExportRows& rows, QIODevice* device);
    QString errorString() const { return m_error; }

private:
    QString m_error;
};

}  // namespace exporting
