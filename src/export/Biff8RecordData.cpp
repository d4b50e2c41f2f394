#include "export/Biff8RecordData.h"

#include "export/BiffRecords.h"

#include <algorithm>

namespace exporting::biff {

QByteArray bofData(unsigned streamKind)
{
    QByteArray d;
    putU16(d, 0x0600);  // BIFF8
    putU16(d, streamKind);
    putU16(d, 0x0DBB);  // build
    putU16(d, 0x07CC);  // year
    putU32(d, 0);       // file history
    putU32(d, 0x0006);  // lowest version that can read it
    return d;
}

QByteArray codepageData()
{
    QByteArray d;
    putU16(d, 1200);
    return d;
}

QByteArray window1Data()
{
    QByteArray d;
    putU16(d, 0x01E0);
    putU16(d, 0x005A);
    putU16(d, 0x3FCF);
    putU16(d, 0x2A4E);
    putU16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
    putU16(d, 0);       // active sheet
    putU16(d, 0);       // first visible tab
    putU16(d, 1);       // selected sheets
    putU16(d, 0x0258);  // tab bar width
    return d;
}

QByteArray fontData(bool bold)
{
    QByteArray d;
    putU16(d, 200);  // 10 points, in twips
    putU16(d, 0);
    putU16(d, 0x7FFF);  // automatic colour
    putU16(d, bold ? 700 : 400);
    putU16(d, 0);  // no super-/subscript
    putU8(d, 0);   // no underline
    putU8(d, 0);   // family
    putU8(d, 1);   // default character set
    putU8(d, 0);
    putShortString(d, u"微软雅黑");
    return d;
}

QByteArray xfData(unsigned xfIndex)
{
    const bool isStyle = xfIndex < Xf::StyleCount;
    unsigned font = 0;
    unsigned alignment = 0x20;  // horizontal bits 0-2, wrap bit 3, vertical bits 4-6 (2 = bottom)
    if (xfIndex == Xf::Header) {
        font = kBoldFont;
        alignment = 0x12;  // centred, vertically centred
    } else if (xfIndex >= Xf::Body) {
        const unsigned variant = xfIndex - Xf::Body;
        alignment = ((variant & Xf::BodyCentred) ? 0x02 : 0x00) | ((variant & Xf::BodyWrap) ? 0x08 : 0x00);
    }
    QByteArray d;
    putU16(d, font);
    putU16(d, 0);                          // number format "General"
    putU16(d, isStyle ? 0xFFF5 : 0x0001);  // locked; style records have no parent
    putU8(d, alignment);
    putU8(d, 0);                      // rotation
    putU8(d, 0);                      // indent
    putU8(d, isStyle ? 0xF4 : 0xF8);  // which attribute groups this record sets
    putU32(d, 0);                     // no borders
    putU32(d, 0);
    putU16(d, 0x20C0);  // pattern colours: system foreground/background
    return d;
}

QByteArray normalStyleData()
{
    QByteArray d;
    putU16(d, 0x8000);  // built-in style on XF 0
    putU8(d, 0);        // "Normal"
    putU8(d, 0xFF);
    return d;
}

QByteArray boundSheetData(const QString& name)
{
    QByteArray d;
    putU32(d, 0);
    putU8(d, 0);  // visible
    putU8(d, 0);  // worksheet
    putShortString(d, name);
    return d;
}

QByteArray colInfoData(int column, int widthPixels)
{
    // Width in 1/256 of a character; a character is about 7 pixels in the default font.
    const int width = std::clamp((std::max(widthPixels, 8) * 256 + 3) / 7, 256, 255 * 256);
    QByteArray d;
    putU16(d, unsigned(column));
    putU16(d, unsigned(column));
    putU16(d, unsigned(width));
    putU16(d, Xf::Default);
    putU16(d, 0);
    putU16(d, 0);
    return d;
}

QByteArray dimensionsData(int rows, int columns)
{
    QByteArray d;
    putU32(d, 0);
    putU32(d, std::uint32_t(rows));  // one past the last row
    putU16(d, 0);
    putU16(d, unsigned(columns));  // one past the last column
    putU16(d, 0);
    return d;
}

QByteArray rowData(int row, int columns, int heightTwips)
{
    QByteArray d;
    putU16(d, unsigned(row));
    putU16(d, 0);
    putU16(d, unsigned(columns));
    putU16(d, unsigned(std::clamp(heightTwips, 1, kMaxRowTwips)));
    putU16(d, 0);
    putU16(d, 0);
    putU32(d, 0x0140 | (Xf::Default << 16));  // height set by us, not from the font
    return d;
}

void putLabelSst(QByteArray& stream, int row, int column, unsigned xf, std::uint32_t sst)
{
    putU16(stream, RecordType::LabelSst);
    putU16(stream, 10);
    putU16(stream, unsigned(row));
    putU16(stream, unsigned(column));
    putU16(stream, xf);
    putU32(stream, sst);
}

void putNumber(QByteArray& stream, int row, int column, unsigned xf, double value)
{
    putU16(stream, RecordType::Number);
    putU16(stream, 14);
    putU16(stream, unsigned(row));
    putU16(stream, unsigned(column));
    putU16(stream, xf);
    putF64(stream, value);
}

QByteArray window2Data(bool active)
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

}  // namespace exporting::biff
