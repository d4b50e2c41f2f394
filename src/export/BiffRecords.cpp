/*
 * Appends values to byte arrays in little-endian order and frames BIFF8 records; strings go either
 * one byte per character, when every character is at most 0xFF, or as UTF-16LE.
 */
#include "export/BiffRecords.h"

#include <QtGlobal>

#include <cstring>

namespace exporting::biff {

void putF64(QByteArray& out, double v)
{
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    // Writing the low 32 bits first stores the IEEE bits little-endian.
    putU32(out, std::uint32_t(bits & 0xFFFFFFFFu));
    putU32(out, std::uint32_t(bits >> 32));
}

void setU32At(QByteArray& out, int offset, std::uint32_t v)
{
    // Overwrites four existing bytes in place; offset + 3 must already be inside the array.
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((v >> (8 * i)) & 0xFF);
}

bool fitsOneByte(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

void putChars(QByteArray& out, QStringView text, bool oneByte)
{
    const int start = int(out.size());
    // Resizes once, then fills through the raw pointer.
    out.resize(start + text.size() * (oneByte ? 1 : 2));
    char* p = out.data() + start;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *p++ = char(u & 0xFF);
        if (!oneByte)
            *p++ = char(u >> 8);
    }
}

void putShortString(QByteArray& out, QStringView text)
{
    const bool oneByte = fitsOneByte(text);
    // The length byte keeps only the low 8 bits of the character count.
    putU8(out, unsigned(text.size()));
    putU8(out, oneByte ? 0x00 : 0x01);
    putChars(out, text, oneByte);
}

void putRecord(QByteArray& stream, std::uint16_t type, const QByteArray& data)
{
    Q_ASSERT(data.size() <= kMaxRecordData);
    putU16(stream, type);
    putU16(stream, unsigned(data.size()));
    stream.append(data);
}

}  // namespace exporting::biff
