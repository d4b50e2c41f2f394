/*
 * Builds the BIFF8 workbook stream in two passes over the grid. The first pass adds each non-empty
 * cell text to a shared string table, sheet by sheet, marks every cell as blank, number or string
 * with a wrap flag, and estimates the lines each row needs. The workbook globals follow, with one
 * BoundSheet record per sheet whose offset field is remembered, and then the string table. The
 * second pass writes each sheet, patches its start into its BoundSheet record, and emits column
 * widths, dimensions and the rows in blocks of 32.
 */
#include "export/Biff8Workbook.h"

#include "export/Biff8RecordData.h"
#include "export/BiffRecords.h"
#include "export/SharedStringTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace exporting::biff {
namespace {

// A cell as collected in the first pass: blank, number, or a shared string (+ wrap flag).
using CellRef = std::uint32_t;
constexpr CellRef kBlank = 0;
constexpr CellRef kNumber = 1;
// Packs the table index shifted left by two, with bit 1 marking a string and bit 0 the wrap flag;
// for example, index 5 with wrap gives 23. kBlank and kNumber have bit 1 clear, so isString tells
// them apart.
CellRef stringRef(std::uint32_t sst, bool wrap) { return (sst << 2) | 2u | (wrap ? 1u : 0u); }
bool isString(CellRef r) { return (r & 2u) != 0; }
std::uint32_t sstOf(CellRef r) { return r >> 2; }
bool wrapsOf(CellRef r) { return (r & 1u) != 0; }

constexpr int kRowsPerBlock = 32;  // ROW records go before the cells of each block
// 8190 / 300 gives 27 lines, so an estimated row is at most 27 × 300 = 8100 twips.
constexpr int kMaxEstimatedLines = kMaxRowTwips / kLineTwips;

bool asNumber(const QVariant& v, double* out)
{
    // Only LongLong and finite Double variants become number cells; any other type falls back to
    // text.
    if (v.typeId() == QMetaType::LongLong) {
        const qint64 i = v.toLongLong();
        // Integers up to 2^53 in magnitude convert exactly; larger ones are written as text so no
        // digits change.
        constexpr qint64 exact = qint64(1) << 53;  // beyond this a double would change it
        if (i > exact || i < -exact)
            return false;
        *out = double(i);
        return true;
    }
    if (v.typeId() == QMetaType::Double && std::isfinite(v.toDouble())) {
        *out = v.toDouble();
        return true;
    }
    return false;
}

// How many lines a wrapped text takes in a column of that width: a CJK character is about
// two Latin ones wide, and every line break starts a new line.
int estimatedLines(const QString& text, int widthPixels)
{
    // Allows 10 pixels of padding and 7 pixels per unit, with at least 1 unit; a width of 150
    // gives 140 / 7 = 20 units, or 10 CJK characters per line.
    const int perLine = std::max(1, (widthPixels - 10) / 7);
    int lines = 0;
    int units = 0;
    auto endLine = [&] {
        // Rounds up, and an empty line still counts as one; for example, 25 units at 20 per line
        // gives 2 lines.
        lines += std::max(1, (units + perLine - 1) / perLine);
        units = 0;
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            endLine();
            // Stops scanning a long text once the cap is reached.
            if (lines >= kMaxEstimatedLines)
                return kMaxEstimatedLines;
        } else if (!c.isLowSurrogate()) {
            units += c.unicode() < 0x1100 ? 1 : 2;
        }
    }
    endLine();
    return std::min(lines, kMaxEstimatedLines);
}

unsigned bodyFormat(const ExportColumn& column, bool wraps)
{
    // A wrapping cell in a centred column gets 17 + 1 + 2 = 20, the last of the 21 formats.
    return Xf::Body + (wraps ? Xf::BodyWrap : 0) + (column.centred ? Xf::BodyCentred : 0);
}

struct SheetRange {
    int first;
    int end;
};
SheetRange sheetRange(int sheet, int dataRows)
{
    // Sheet 1 starts at data row 65535, and the end is clamped to the real row count.
    const int first = sheet * kMaxDataRowsPerSheet;
    return {first, std::min(dataRows, first + kMaxDataRowsPerSheet)};
}

}  // namespace

QString cellTextForSheet(const QString& text)
{
    if (text.size() <= kMaxCellChars)
        return text;
    int keep = kMaxCellChars;
    // Cuts one character earlier when the last kept one would be a high surrogate, giving 32766
    // characters.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

// Rounds up, with at least 1, so an empty grid still gets a sheet with its header row; 65536 data
// rows need 2 sheets.
int sheetCountFor(int dataRows) { return std::max(1, (dataRows + kMaxDataRowsPerSheet - 1) / kMaxDataRowsPerSheet); }

QByteArray buildWorkbookStream(const GridExportRows& rows)
{
    const int columns = rows.columnCount();
    const int dataRows = rows.rowCount();
    const int sheets = sheetCountFor(dataRows);

    // First pass: every text into the shared string table, in sheet order, and the number
    // of lines each row needs.
    SharedStringTable sst;
    std::vector<CellRef> header(size_t(columns), kBlank);
    std::vector<CellRef> cells(size_t(dataRows) * size_t(columns), kBlank);
    std::vector<std::uint8_t> lines(size_t(dataRows), 1);
    // The captions are added again for each sheet, keeping the table in the order the sheets use
    // it; header keeps the index from the last add.
    for (int s = 0; s < sheets; ++s) {
        for (int c = 0; c < columns; ++c)
            if (!rows.column(c).caption.isEmpty())
                header[size_t(c)] = stringRef(sst.add(cellTextForSheet(rows.column(c).caption)), false);
        const SheetRange range = sheetRange(s, dataRows);
        for (int r = range.first; r < range.end; ++r) {
            for (int c = 0; c < columns; ++c) {
                CellRef& ref = cells[size_t(r) * size_t(columns) + size_t(c)];
                const QVariant value = rows.value(r, c);
                double d = 0;
                // The number itself is not stored; the second pass reads the value again.
                if (asNumber(value, &d)) {
                    ref = kNumber;
                    continue;
                }
                const QString text =
                    cellTextForSheet(value.typeId() == QMetaType::QString ? value.toString() : rows.text(r, c));
                if (text.isEmpty())
                    continue;
                // Only wrapping cells, from a multi-line column or a text with a line break, can
                // raise the row's line count.
                const bool wraps = rows.column(c).multiLine || text.contains(QLatin1Char('\n'));
                ref = stringRef(sst.add(text), wraps);
                if (wraps)
                    lines[size_t(r)] =
                        std::uint8_t(std::max<int>(lines[size_t(r)], estimatedLines(text, rows.column(c).width)));
            }
        }
    }

    // Workbook globals.
    QByteArray out;
    // A size hint only: 14 bytes per cell for a Number record, 32 per unique string, and 64 KiB
    // for the rest.
    out.reserve(qsizetype(dataRows) * columns * 14 + qsizetype(sst.uniqueCount()) * 32 + 65536);
    putRecord(out, RecordType::Bof, bofData(0x0005));
    putRecord(out, RecordType::Codepage, codepageData());
    putRecord(out, RecordType::Window1, window1Data());
    // Four regular fonts, then the bold one, so it lands at index 5 (kBoldFont).
    for (int i = 0; i < 4; ++i)
        putRecord(out, RecordType::Font, fontData(false));
    putRecord(out, RecordType::Font, fontData(true));
    for (unsigned xf = 0; xf < Xf::Count; ++xf)
        putRecord(out, RecordType::Xf, xfData(xf));
    putRecord(out, RecordType::Style, normalStyleData());
    std::vector<int> sheetPositionAt;
    for (int s = 0; s < sheets; ++s) {
        // The +4 skips the record header, so the position points at the sheet-offset field that
        // boundSheetData writes as 0.
        sheetPositionAt.push_back(int(out.size()) + 4);
        putRecord(out, RecordType::BoundSheet, boundSheetData(QStringLiteral("Sheet%1").arg(s + 1)));
    }
    sst.writeTo(out);
    putRecord(out, RecordType::Eof, QByteArray());

    // Second pass: the sheets, their rows in blocks of 32 (row heights first, then cells).
    for (int s = 0; s < sheets; ++s) {
        // The sheet's BOF starts here, so its offset is written into the BoundSheet record kept in
        // the globals.
        setU32At(out, sheetPositionAt[size_t(s)], std::uint32_t(out.size()));
        const SheetRange range = sheetRange(s, dataRows);
        putRecord(out, RecordType::Bof, bofData(0x0010));
        for (int c = 0; c < columns; ++c)
            putRecord(out, RecordType::ColInfo, colInfoData(c, rows.column(c).width));
        putRecord(out, RecordType::Dimensions, dimensionsData(columns ? 1 + range.end - range.first : 0, columns));
        // Counts the header row plus this sheet's data rows.
        const int sheetRows = 1 + range.end - range.first;
        // With no columns, no block is written, and the sheet holds only its BOF, DIMENSIONS,
        // WINDOW2 and EOF records.
        for (int block = 0; block < sheetRows && columns > 0; block += kRowsPerBlock) {
            const int blockEnd = std::min(sheetRows, block + kRowsPerBlock);
            // Row 0 is the header; ROW records are written only for rows that need more than one
            // line, so 3 lines give 900 twips.
            for (int sheetRow = std::max(block, 1); sheetRow < blockEnd; ++sheetRow) {
                const int n = lines[size_t(range.first + sheetRow - 1)];
                if (n > 1)
                    putRecord(out, RecordType::Row, rowData(sheetRow, columns, n * kLineTwips));
            }
            for (int sheetRow = block; sheetRow < blockEnd; ++sheetRow) {
                if (sheetRow == 0) {
                    for (int c = 0; c < columns; ++c)
                        if (isString(header[size_t(c)]))
                            putLabelSst(out, 0, c, Xf::Header, sstOf(header[size_t(c)]));
                    continue;
                }
                const int r = range.first + sheetRow - 1;
                for (int c = 0; c < columns; ++c) {
                    const CellRef ref = cells[size_t(r) * size_t(columns) + size_t(c)];
                    if (isString(ref)) {
                        putLabelSst(out, sheetRow, c, bodyFormat(rows.column(c), wrapsOf(ref)), sstOf(ref));
                    } else if (ref == kNumber) {
                        double d = 0;
                        // The same value passed asNumber in the first pass, so d is filled again.
                        asNumber(rows.value(r, c), &d);
                        putNumber(out, sheetRow, c, bodyFormat(rows.column(c), false), d);
                    }
                }
            }
        }
        // Only the first sheet is written as selected and shown.
        putRecord(out, RecordType::Window2, window2Data(s == 0));
        putRecord(out, RecordType::Eof, QByteArray());
    }
    return out;
}

}  // namespace exporting::biff
