#pragma once
// A small reader of .xls files written for the tests, independent of the writer: it walks
// the compound file through its header, DIFAT, FAT and directory, and the Workbook stream
// record by record, and checks on the way what Excel relies on but LibreOffice forgives
// (record sizes, the sheet offsets, the EXTSST index).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace xlsread {

// The named stream of a compound file, or empty with *error set.
QByteArray readCompoundStream(const QByteArray& file, const QString& name, QString* error, int* difatSectors = nullptr);

struct Sheet {
    QString name;
    int dimensionRows = 0;
    int dimensionColumns = 0;
    std::map<std::pair<int, int>, QVariant> cells;  // (row, column) → QString or double
    std::map<std::pair<int, int>, int> formats;     // (row, column) → XF index
    std::map<int, int> rowHeights;                  // row → height in twips, from ROW records
};

struct CellFormat {
    int fontWeight = 0;  // 400 normal, 700 bold
    int horizontal = 0;  // 0 general, 1 left, 2 centred
    bool wrap = false;
};

struct Workbook {
    QString error;  // empty when everything checked out
    std::vector<Sheet> sheets;
    QStringList sharedStrings;
    std::uint32_t sstReferences = 0;
    int continueRecords = 0;
    int stringsSplit = 0;  // strings that run on into a CONTINUE record
    int codepage = 0;
    std::vector<CellFormat> formats;  // by XF index
};

Workbook readWorkbook(const QByteArray& stream);

}  // namespace xlsread
