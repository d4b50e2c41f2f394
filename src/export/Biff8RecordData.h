#pragma once
// The data of the individual BIFF8 records a workbook of ours is made of, each built from
// the few values that vary. The record framing is in BiffRecords.h.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace exporting::biff {

// Cell formats (XF indexes): 0-14 style formats, 15 the default cell format, then ours.
namespace Xf {
constexpr unsigned StyleCount = 15;
constexpr unsigned Default = 15;
constexpr unsigned Header = 16;  // bold, centred
constexpr unsigned Body = 17;    // top-aligned; + BodyWrap and/or + BodyCentred
constexpr unsigned BodyWrap = 1;
constexpr unsigned BodyCentred = 2;
constexpr unsigned Count = 21;
}  // namespace Xf

constexpr unsigned kBoldFont = 5;  // font index 4 does not exist in BIFF8
constexpr int kLineTwips = 300;    // one line of the 10-point CJK font, with its spacing
constexpr int kMaxRowTwips = 8190;

QByteArray bofData(unsigned streamKind);  // 0x0005 workbook globals, 0x0010 worksheet
QByteArray codepageData();                // 1200: strings are Unicode
QByteArray window1Data();
QByteArray fontData(bool bold);
QByteArray xfData(unsigned xfIndex);  // the format of each index above
QByteArray normalStyleData();
QByteArray boundSheetData(const QString& name);  // sheet offset patched in later
QByteArray colInfoData(int column, int widthPixels);
QByteArray dimensionsData(int rows, int columns);
QByteArray rowData(int row, int columns, int heightTwips);
// The two cell records, appended whole (header and data) straight to the stream, since
// there is one for every cell.
void putLabelSst(QByteArray& stream, int row, int column, unsigned xf, std::uint32_t sst);
void putNumber(QByteArray& stream, int row, int column, unsigned xf, double value);
QByteArray window2Data(bool active);

}  // namespace exporting::biff
