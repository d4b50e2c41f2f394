#pragma once
// Little-endian byte building and BIFF8 record framing for the spreadsheet writer.
// A BIFF8 record is a 2-byte type, a 2-byte length and at most 8224 bytes of data.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace exporting::biff {

constexpr int kMaxRecordData = 8224;

namespace RecordType {
constexpr std::uint16_t Bof = 0x0809;
constexpr std::uint16_t Eof = 0x000A;
constexpr std::uint16_t Codepage = 0x0042;
constexpr std::uint16_t Window1 = 0x003D;
constexpr std::uint16_t Font = 0x0031;
constexpr std::uint16_t Xf = 0x00E0;
constexpr std::uint16_t Style = 0x0293;
constexpr std::uint16_t BoundSheet = 0x0085;
constexpr std::uint16_t Sst = 0x00FC;
constexpr std::uint16_t Continue = 0x003C;
constexpr std::uint16_t ExtSst = 0x00FF;
constexpr std::uint16_t ColInfo = 0x007D;
constexpr std::uint16_t Dimensions = 0x0200;
constexpr std::uint16_t Row = 0x0208;
constexpr std::uint16_t Window2 = 0x023E;
constexpr std::uint16_t LabelSst = 0x00FD;
constexpr std::uint16_t Number = 0x0203;
}  // namespace RecordType

inline void putU8(QByteArray& out, unsigned v) { out.append(char(v & 0xFF)); }
inline void putU16(QByteArray& out, unsigned v)
{
    putU8(out, v);
    putU8(out, v >> 8);
}
inline void putU32(QByteArray& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}
void putF64(QByteArray& out, double v);
void setU32At(QByteArray& out, int offset, std::uint32_t v);

// True when every character fits in one byte, so the text can be stored "compressed"
// (one byte a character) instead of as UTF-16LE.
bool fitsOneByte(QStringView text);
// Appends the characters only: one byte each when `oneByte`, else UTF-16LE.
void putChars(QByteArray& out, QStringView text, bool oneByte);
// A short Unicode string: 1-byte length, option flags, characters (names of fonts, sheets).
void putShortString(QByteArray& out, QStringView text);

// Appends one record; `data` must not exceed kMaxRecordData bytes.
void putRecord(QByteArray& stream, std::uint16_t type, const QByteArray& data);

}  // namespace exporting::biff
