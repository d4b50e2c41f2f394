#include "export/Biff8Workbook.h"

#include "export/BiffRecords.h"
#include "export/SharedStringTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace exporting::biff {
namespace {

// Cell formats (XF indexes): 0-14 style formats, 15 the default cell format, then ours.
enum CellFormat : unsigned {
    XfDefault = 15,
    XfHeader = 16,     // bold, centred
    XfText = 17,       // top-aligned
    XfTextWrap = 18,   // top-aligned, wrapped (texts with line breaks)
};
constexpr unsigned kBoldFont = 5;   // font index 4 does not exist in BIFF8

// A cell as collected in the first pass: blank, number, or a shared string (+ wrap flag).
using CellRef = std::uint32_t;
constexpr CellRef kBlank = 0;
constexpr CellRef kNumber = 1;
CellRef stringRef(std::uint32_t sst, bool wrap) { return (sst << 2) | 2u | (wrap ? 1u : 0u); }
bool isString(CellRef r) { return (r & 2u) != 0; }
std::uint32_t sstOf(CellRef r) { return r >> 2; }
bool wrapsOf(CellRef r) { return (r & 1u) != 0; }

bool asNumber(const QVariant& v, double* out)
{
    if (v.typeId() == QMetaType::LongLong) {
        const qint64 i = v.toLongLong();
        constexpr qint64 exact = qint64(1) << 53;   // beyond this a double would change it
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

QByteArray bof(unsigned streamKind)
{
    QByteArray d;
    putU16(d, 0x0600);   // BIFF8
    putU16(d, streamKind);   // 0x0005 workbook globals, 0x0010 worksheet
    putU16(d, 0x0DBB);   // build
    putU16(d, 0x07CC);   // year
    putU32(d, 0);        // file history
    putU32(d, 0x0006);   // lowest version that can read it
    return d;
}

QByteArray window1()
{
    QByteArray d;
    putU16(d, 0x01E0);
    putU16(d, 0x005A);
    putU16(d, 0x3FCF);
    putU16(d, 0x2A4E);
    putU16(d, 0x0038);   // horizontal and vertical scroll bars, sheet tabs
    putU16(d, 0);        // active sheet
    putU16(d, 0);        // first visible tab
    putU16(d, 1);        // selected sheets
    putU16(d, 0x0258);   // tab bar width
    return d;
}

QByteArray font(bool bold)
{
    QByteArray d;
    putU16(d, 200);           // 10 points, in twips
    putU16(d, 0);
    putU16(d, 0x7FFF);        // automatic colour
    putU16(d, bold ? 700 : 400);
    putU16(d, 0);             // no super-/subscript
    putU8(d, 0);              // no underline
    putU8(d, 0);              // family
    putU8(d, 1);              // default character set
    putU8(d, 0);
    putShortString(d, u"微软雅黑");
    return d;
}

QByteArray xf(unsigned fontIndex, bool isStyle, unsigned alignment)
{
    QByteArray d;
    putU16(d, fontIndex);
    putU16(d, 0);                              // number format "General"
    putU16(d, isStyle ? 0xFFF5 : 0x0001);      // locked; style records have no parent
    putU8(d, alignment);                       // horizontal bits 0-2, wrap bit 3, vertical bits 4-6
    putU8(d, 0);                               // rotation
    putU8(d, 0);                               // indent
    putU8(d, isStyle ? 0xF4 : 0xF8);           // which attribute groups this record sets
    putU32(d, 0);                              // no borders
    putU32(d, 0);
    putU16(d, 0x20C0);                         // pattern colours: system foreground/background
    return d;
}

QByteArray boundSheet(const QString& name)
{
    QByteArray d;
    putU32(d, 0);   // stream position of the sheet's BOF, patched later
    putU8(d, 0);    // visible
    putU8(d, 0);    // worksheet
    putShortString(d, name);
    return d;
}

QByteArray colInfo(int column, int widthPixels)
{
    // Width in 1/256 of a character; a character is about 7 pixels in the default font.
    const int width = std::clamp((std::max(widthPixels, 8) * 256 + 3) / 7, 256, 255 * 256);
    QByteArray d;
    putU16(d, unsigned(column));
    putU16(d, unsigned(column));
    putU16(d, unsigned(width));
    putU16(d, XfDefault);
    putU16(d, 0);
    putU16(d, 0);
    return d;
}

QByteArray dimensions(int rows, int columns)
{
    QByteArray d;
    putU32(d, 0);
    putU32(d, std::uint32_t(rows));   // one past the last row
    putU16(d, 0);
    putU16(d, unsigned(columns));     // one past the last column
    putU16(d, 0);
    return d;
}

QByteArray window2(bool active)
{
    QByteArray d;
    // grid lines, headers, zeros, automatic grid colour, outline symbols; + selected, shown
    putU16(d, active ? 0x06B6 : 0x00B6);
    putU16(d, 0);
    putU16(d, 0);
    putU16(d, 0x0040);
    putU16(d, 0);
    putU16(d, 0);
    putU16(d, 0);
    putU32(d, 0);
    return d;
}

void labelSst(QByteArray& stream, int row, int column, unsigned format, std::uint32_t sst)
{
    QByteArray d;
    putU16(d, unsigned(row));
    putU16(d, unsigned(column));
    putU16(d, format);
    putU32(d, sst);
    putRecord(stream, RecordType::LabelSst, d);
}

void number(QByteArray& stream, int row, int column, double value)
{
    QByteArray d;
    putU16(d, unsigned(row));
    putU16(d, unsigned(column));
    putU16(d, XfText);
    putF64(d, value);
    putRecord(stream, RecordType::Number, d);
}

}  // namespace

QString cellTextForSheet(const QString& text)
{
    if (text.size() <= kMaxCellChars)
        return text;
    int keep = kMaxCellChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

int sheetCountFor(int dataRows)
{
    return std::max(1, (dataRows + kMaxDataRowsPerSheet - 1) / kMaxDataRowsPerSheet);
}

QByteArray buildWorkbookStream(const GridExportRows& rows)
{
    const int columns = rows.columnCount();
    const int dataRows = rows.rowCount();
    const int sheets = sheetCountFor(dataRows);

    // First pass: every text into the shared string table, in sheet order.
    SharedStringTable sst;
    std::vector<CellRef> header(size_t(columns), kBlank);
    std::vector<CellRef> cells(size_t(dataRows) * size_t(columns), kBlank);
    for (int s = 0; s < sheets; ++s) {
        for (int c = 0; c < columns; ++c)
            if (!rows.column(c).caption.isEmpty())
                header[size_t(c)] = stringRef(sst.add(cellTextForSheet(rows.column(c).caption)), false);
        const int first = s * kMaxDataRowsPerSheet;
        const int end = std::min(dataRows, first + kMaxDataRowsPerSheet);
        for (int r = first; r < end; ++r) {
            for (int c = 0; c < columns; ++c) {
                const QVariant v = rows.value(r, c);
                double d = 0;
                CellRef& ref = cells[size_t(r) * size_t(columns) + size_t(c)];
                if (asNumber(v, &d)) {
                    ref = kNumber;
                    continue;
                }
                const QString text = cellTextForSheet(rows.text(r, c));
                if (!text.isEmpty())
                    ref = stringRef(sst.add(text), text.contains(QLatin1Char('\n')));
            }
        }
    }

    // Workbook globals.
    QByteArray out;
    putRecord(out, RecordType::Bof, bof(0x0005));
    QByteArray codepage;
    putU16(codepage, 1200);   // UTF-16
    putRecord(out, RecordType::Codepage, codepage);
    putRecord(out, RecordType::Window1, window1());
    for (int i = 0; i < 4; ++i)
        putRecord(out, RecordType::Font, font(false));
    putRecord(out, RecordType::Font, font(true));
    putRecord(out, RecordType::Xf, xf(0, true, 0x20));
    for (int i = 1; i < 15; ++i)
        putRecord(out, RecordType::Xf, xf(0, true, 0x20));
    putRecord(out, RecordType::Xf, xf(0, false, 0x20));
    putRecord(out, RecordType::Xf, xf(kBoldFont, false, 0x12));
    putRecord(out, RecordType::Xf, xf(0, false, 0x00));
    putRecord(out, RecordType::Xf, xf(0, false, 0x08));
    QByteArray normalStyle;
    putU16(normalStyle, 0x8000);   // built-in style on XF 0
    putU8(normalStyle, 0);         // "Normal"
    putU8(normalStyle, 0xFF);
    putRecord(out, RecordType::Style, normalStyle);
    std::vector<int> sheetPositionAt;
    for (int s = 0; s < sheets; ++s) {
        sheetPositionAt.push_back(int(out.size()) + 4);
        putRecord(out, RecordType::BoundSheet, boundSheet(QStringLiteral("Sheet%1").arg(s + 1)));
    }
    sst.writeTo(out);
    putRecord(out, RecordType::Eof, QByteArray());

    // Second pass: the sheets.
    for (int s = 0; s < sheets; ++s) {
        setU32At(out, sheetPositionAt[size_t(s)], std::uint32_t(out.size()));
        const int first = s * kMaxDataRowsPerSheet;
        const int end = std::min(dataRows, first + kMaxDataRowsPerSheet);
        putRecord(out, RecordType::Bof, bof(0x0010));
        for (int c = 0; c < columns; ++c)
            putRecord(out, RecordType::ColInfo, colInfo(c, rows.column(c).width));
        putRecord(out, RecordType::Dimensions, dimensions(columns ? 1 + end - first : 0, columns));
        for (int c = 0; c < columns; ++c)
            if (isString(header[size_t(c)]))
                labelSst(out, 0, c, XfHeader, sstOf(header[size_t(c)]));
        for (int r = first; r < end; ++r) {
            const int sheetRow = 1 + r - first;
            for (int c = 0; c < columns; ++c) {
                const CellRef ref = cells[size_t(r) * size_t(columns) + size_t(c)];
                if (isString(ref)) {
                    labelSst(out, sheetRow, c, wrapsOf(ref) ? XfTextWrap : XfText, sstOf(ref));
                } else if (ref == kNumber) {
                    double d = 0;
                    asNumber(rows.value(r, c), &d);
                    number(out, sheetRow, c, d);
                }
            }
        }
        putRecord(out, RecordType::Window2, window2(s == 0));
        putRecord(out, RecordType::Eof, QByteArray());
    }
    return out;
}

}  // namespace exporting::biff
