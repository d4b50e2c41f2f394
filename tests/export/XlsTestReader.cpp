/*
 * Reads an exported .xls back with no outside library. readCompoundStream checks the compound
 * file's header, gathers the FAT sectors from the header and the DIFAT chain, follows FAT chains
 * to the directory and then to the named stream, and returns that stream's bytes. readWorkbook
 * splits those bytes into BIFF records. It reads the globals up to their EOF: code page, fonts,
 * formats, the sheet list, and the shared strings with their CONTINUE records and EXTSST index. It
 * then walks each sheet from the offset its sheet record gives. Both functions stop at the first
 * problem and report it as text, readCompoundStream through `error` and readWorkbook through
 * Workbook::error.
 */
#include "XlsTestReader.h"

#include <cstring>

namespace xlsread {
namespace {

// A little-endian read. A position outside the buffer gives all ones instead of reading past the
// end, and later checks treat that as an invalid sector or value.
std::uint32_t u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0xFFFFFFFF;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
// The same bounds rule as u32, for 16 bits, giving 0xFFFF outside the buffer.
unsigned u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0xFFFF;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return p[0] | (p[1] << 8);
}

// The FAT value that ends a chain, also taken as the end mark of the DIFAT chain.
constexpr std::uint32_t kEnd = 0xFFFFFFFE;

// The 512-byte header comes first, so sector n starts at 512 + n × 512: sector 0 at byte 512,
// sector 3 at byte 2,048. A sector past the file yields fewer than 512 bytes.
QByteArray sector(const QByteArray& file, std::uint32_t n) { return file.mid(512 + qsizetype(n) * 512, 512); }

// One BIFF record. `data` excludes the 4-byte type and length header.
struct Record {
    unsigned type;
    qsizetype pos;  // stream position of the record header
    QByteArray data;
};

}  // namespace

QByteArray readCompoundStream(const QByteArray& file, const QString& name, QString* error, int* difatSectors)
{
    // Sets the message and returns an empty array, which callers also treat as failure.
    auto fail = [&](const QString& why) {
        *error = why;
        return QByteArray();
    };
    // The file must carry the compound-file signature and consist of whole 512-byte units.
    if (!file.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) || file.size() % 512 != 0)
        return fail(QStringLiteral("not a compound file of whole sectors"));
    // The sector size is stored as a power of two, so 9 means 512, and only major version 3 is
    // accepted.
    if (u16(file, 0x1E) != 9 || u16(file, 0x1A) != 3)
        return fail(QStringLiteral("not version 3 with 512-byte sectors"));
    const std::uint32_t fatCount = u32(file, 0x2C);
    std::vector<std::uint32_t> fatSectors;
    // The header itself lists up to 109 FAT sectors; the rest come from DIFAT sectors.
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(file, 0x4C + i * 4));
    std::uint32_t difat = u32(file, 0x44);
    const std::uint32_t difatCount = u32(file, 0x48);
    int seen = 0;
    // Each DIFAT sector holds 127 FAT sector numbers, and its last slot holds the number of the
    // next DIFAT sector.
    while (difat != kEnd && fatSectors.size() < fatCount) {
        // Counting sectors against the header's count stops a looping chain.
        if (++seen > int(difatCount))
            return fail(QStringLiteral("DIFAT chain longer than the header says"));
        const QByteArray s = sector(file, difat);
        for (int i = 0; i < 127 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(s, i * 4));
        difat = u32(s, 127 * 4);
    }
    // Both the number of DIFAT sectors followed and the number of FAT sectors found must match the
    // header exactly, so a short or extra chain fails.
    if (seen != int(difatCount) || fatSectors.size() != fatCount)
        return fail(QStringLiteral("DIFAT does not list every FAT sector"));
    // Reports how many DIFAT sectors were followed, which the tests use to check the large-file
    // case.
    if (difatSectors)
        *difatSectors = seen;
    std::vector<std::uint32_t> fat;
    // Each FAT sector adds 128 four-byte entries, one per sector of the file.
    for (std::uint32_t s : fatSectors) {
        const QByteArray bytes = sector(file, s);
        if (bytes.size() != 512)
            return fail(QStringLiteral("FAT sector outside the file"));
        for (int i = 0; i < 128; ++i)
            fat.push_back(u32(bytes, i * 4));
    }
    // Every sector that holds the FAT must itself be marked in the FAT as a FAT sector.
    for (std::uint32_t s : fatSectors)
        if (s >= fat.size() || fat[s] != 0xFFFFFFFD)
            return fail(QStringLiteral("FAT sector not marked as such"));
    // Concatenates the sectors of a chain. A sector number outside the FAT, or more steps than the
    // FAT has entries (a cycle), gives an empty result.
    auto chain = [&](std::uint32_t start) {
        QByteArray out;
        for (std::uint32_t s = start, steps = 0; s != kEnd; s = fat[s]) {
            if (s >= fat.size() || ++steps > fat.size())
                return QByteArray();
            out += sector(file, s);
        }
        return out;
    };
    // The directory chain starts at the sector named in the header.
    const QByteArray dir = chain(u32(file, 0x30));
    if (dir.isEmpty())
        return fail(QStringLiteral("broken directory chain"));
    // Entry 0 must be named "Root Entry" and have the root type. Its child field at byte 76 names
    // the one entry reached from it.
    if (QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData()), 10) != QLatin1String("Root Entry")
        || dir.at(66) != 5)
        return fail(QStringLiteral("first directory entry is not the root"));
    const std::uint32_t child = u32(dir, 76);
    // Directory entries are 128 bytes each, and only stream entries with a name are considered.
    for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
        const int nameBytes = int(u16(dir, e + 64));
        if (nameBytes < 2 || dir.at(e + 66) != 2)
            continue;
        // The stored name length is in bytes and counts the terminating zero, so 18 bytes give an
        // 8-character name such as "Workbook".
        const QString entry =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + e), nameBytes / 2 - 1);
        if (entry != name)
            continue;
        // Only the root's direct child is accepted, so the stream must be that child and not sit
        // elsewhere in the tree.
        if (std::uint32_t(e / 128) != child)
            return fail(QStringLiteral("stream not reachable from the root"));
        const std::uint32_t size = u32(dir, e + 120);
        // Smaller streams would live in the mini-stream, which this reader does not follow.
        if (size < 4096)
            return fail(QStringLiteral("stream below the mini-stream cutoff"));
        const QByteArray data = chain(u32(dir, e + 116));
        // The chain must cover the size with less than one sector to spare. A 5,000-byte stream
        // needs exactly 10 sectors, 5,120 bytes.
        if (data.size() < qsizetype(size) || data.size() - qsizetype(size) >= 512)
            return fail(QStringLiteral("stream chain does not match its size"));
        return data.left(size);
    }
    return fail(QStringLiteral("no stream named ") + name);
}

Workbook readWorkbook(const QByteArray& stream)
{
    Workbook book;
    std::vector<Record> records;
    // Each record is a 2-byte type and a 2-byte length, followed by that many data bytes.
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const unsigned type = u16(stream, pos), length = u16(stream, pos + 2);
        if (type == 0 && length == 0)
            break;  // padding after the last record
        // 8,224 bytes is the most a record's data may hold; a length running past the stream fails
        // too.
        if (length > 8224 || pos + 4 + length > stream.size()) {
            book.error = QStringLiteral("record %1 at %2 too long").arg(type, 0, 16).arg(pos);
            return book;
        }
        records.push_back({type, pos, stream.mid(pos + 4, length)});
        pos += 4 + length;
    }
    // Maps each record's stream position to its index, so that sheet offsets can be checked to
    // land on a record start.
    std::map<qsizetype, size_t> recordAt;
    for (size_t i = 0; i < records.size(); ++i)
        recordAt[records[i].pos] = i;
    // The first record must be a BOF whose second field marks the globals.
    if (records.empty() || records[0].type != 0x0809 || u16(records[0].data, 2) != 0x0005) {
        book.error = QStringLiteral("stream does not start with the globals BOF");
        return book;
    }

    std::vector<std::pair<std::uint32_t, QString>> boundSheets;
    std::vector<int> fontWeights;
    std::vector<std::pair<qsizetype, int>> stringStart;  // stream position, offset in record
    size_t i = 1;
    // The globals end at the first EOF record. `i` jumps past any CONTINUE records the string
    // table used.
    for (; i < records.size() && records[i].type != 0x000A; ++i) {
        const Record& r = records[i];
        if (r.type == 0x0042) {
            book.codepage = int(u16(r.data, 0));
        } else if (r.type == 0x0031) {
            // Font weights are kept in order, so a format's font index selects its weight
            // directly.
            fontWeights.push_back(int(u16(r.data, 6)));
            if (fontWeights.size() == 4)
                fontWeights.push_back(0);  // there is no font 4
        } else if (r.type == 0x00E0) {
            const unsigned font = u16(r.data, 0);
            CellFormat f;
            // A font index with no font read for it gives -1.
            f.fontWeight = font < fontWeights.size() ? fontWeights[font] : -1;
            // The low three bits of this byte give the horizontal alignment, and the next bit
            // gives text wrap.
            f.horizontal = r.data.at(6) & 0x07;
            f.wrap = r.data.at(6) & 0x08;
            book.formats.push_back(f);
        } else if (r.type == 0x0085) {
            // The name's length and its one-byte or two-byte form come before the name itself; the
            // record starts with the stream position of the sheet's BOF.
            const int cch = quint8(r.data.at(6));
            const bool wide = r.data.at(7) & 1;
            QString name;
            for (int k = 0; k < cch; ++k)
                name += wide ? QChar(char16_t(u16(r.data, 8 + 2 * k))) : QChar(quint8(r.data.at(8 + k)));
            boundSheets.emplace_back(u32(r.data, 0), name);
        } else if (r.type == 0x00FC) {
            // The total number of string references from cells comes first, then the number of
            // distinct strings that follow.
            book.sstReferences = u32(r.data, 0);
            const std::uint32_t unique = u32(r.data, 4);
            size_t rec = i;
            qsizetype at = 8;
            // Makes `bytes` bytes available at `at`. Moving on is allowed only when `at` sits
            // exactly at the end of the current record and the next record is CONTINUE, so a
            // header split anywhere else fails. When a string's characters go on, the new record
            // starts with a flags byte that may switch between one-byte and two-byte characters.
            auto ensure = [&](int bytes, bool charsOfString, bool* wide) {
                if (at + bytes <= records[rec].data.size())
                    return true;
                if (at != records[rec].data.size() || rec + 1 >= records.size() || records[rec + 1].type != 0x003C)
                    return false;
                ++rec;
                ++book.continueRecords;
                at = 0;
                if (charsOfString) {  // a string goes on: its option flags byte comes again
                    *wide = records[rec].data.at(0) & 1;
                    at = 1;
                    ++book.stringsSplit;
                }
                return true;
            };
            for (std::uint32_t s = 0; s < unique; ++s) {
                bool wide = false;
                if (!ensure(3, false, &wide)) {
                    book.error = QStringLiteral("string header %1 split or missing").arg(s);
                    return book;
                }
                // Remembers where the string starts, as EXTSST must give it: its position in the
                // stream and its offset within the record, counting the 4-byte header.
                stringStart.emplace_back(records[rec].pos + 4 + at, int(4 + at));
                const unsigned cch = u16(records[rec].data, at);
                const int flags = quint8(records[rec].data.at(at + 2));
                // Only the two-byte-characters bit may be set; rich text runs or extended data are
                // not parsed and fail.
                if (flags & ~1) {
                    book.error = QStringLiteral("string %1 has rich text or extended flags").arg(s);
                    return book;
                }
                wide = flags & 1;
                at += 3;
                QString text;
                // Reads one character at a time, because each CONTINUE may switch the width
                // midway. cch counts characters, not bytes.
                while (unsigned(text.size()) < cch) {
                    if (at == records[rec].data.size() && !ensure(1, true, &wide)) {
                        book.error = QStringLiteral("string %1 runs past the SST").arg(s);
                        return book;
                    }
                    // A two-byte character must not be split across records.
                    if (wide && at + 2 > records[rec].data.size()) {
                        book.error = QStringLiteral("character of string %1 split").arg(s);
                        return book;
                    }
                    text +=
                        wide ? QChar(char16_t(u16(records[rec].data, at))) : QChar(quint8(records[rec].data.at(at)));
                    at += wide ? 2 : 1;
                }
                book.sharedStrings << text;
            }
            // The table must end exactly at the end of its last record.
            if (at != records[rec].data.size()) {
                book.error = QStringLiteral("bytes left over after the last string");
                return book;
            }
            // Skips the CONTINUE records the strings used, so the globals loop goes on after them.
            i = rec;
        } else if (r.type == 0x00FF) {
            // A count of strings per bucket comes first, then 8-byte entries. The bucket count
            // must be the number of strings divided by it, rounded up: 20 strings at 8 per bucket
            // need 3 buckets.
            const unsigned perBucket = u16(r.data, 0);
            const int buckets = int((r.data.size() - 2) / 8);
            if (perBucket < 8 || buckets != int((stringStart.size() + perBucket - 1) / perBucket)) {
                book.error = QStringLiteral("EXTSST bucket count wrong");
                return book;
            }
            // Each bucket must point at its first string, string b × perBucket, by the stream
            // position and record offset recorded while the table was read.
            for (int b = 0; b < buckets; ++b) {
                const auto& expect = stringStart[size_t(b) * perBucket];
                if (u32(r.data, 2 + 8 * b) != std::uint32_t(expect.first)
                    || int(u16(r.data, 6 + 8 * b)) != expect.second) {
                    book.error = QStringLiteral("EXTSST bucket %1 does not point at its string").arg(b);
                    return book;
                }
            }
        }
    }

    // Each sheet is found at the stream position its sheet record gave, which must be a BOF
    // marking a worksheet.
    for (const auto& [pos, name] : boundSheets) {
        const auto found = recordAt.find(pos);
        if (found == recordAt.end() || records[found->second].type != 0x0809
            || u16(records[found->second].data, 2) != 0x0010) {
            book.error = QStringLiteral("sheet %1 offset does not point at a worksheet BOF").arg(name);
            return book;
        }
        Sheet sheet;
        sheet.name = name;
        size_t k = found->second + 1;
        for (; k < records.size() && records[k].type != 0x000A; ++k) {
            const Record& r = records[k];
            // Cell records start with row and column. Other records read these two fields as well
            // but do not use them.
            const std::pair<int, int> cell{int(u16(r.data, 0)), int(u16(r.data, 2))};
            if (r.type == 0x0200) {
                sheet.dimensionRows = int(u32(r.data, 4));
                sheet.dimensionColumns = int(u16(r.data, 10));
            } else if (r.type == 0x0208) {
                // A row's height must come before any of its cells.
                const int row = int(u16(r.data, 0));
                // Cells are keyed by (row, column), so lower_bound at column 0 gives the first
                // cell of that row, if any was already read.
                const auto later = sheet.cells.lower_bound({row, 0});
                if (later != sheet.cells.end() && later->first.first == row) {
                    book.error = QStringLiteral("ROW record of row %1 after its cells").arg(row);
                    return book;
                }
                // Only rows with a ROW record get an entry, so a row without one is absent from
                // rowHeights.
                sheet.rowHeights[row] = int(u16(r.data, 6));
            } else if (r.type == 0x00FD) {
                // A shared-string cell: the format index is at offset 4 and the string index at
                // offset 6, checked against the strings read.
                const std::uint32_t isst = u32(r.data, 6);
                if (isst >= std::uint32_t(book.sharedStrings.size())) {
                    book.error = QStringLiteral("cell refers to a string that is not there");
                    return book;
                }
                sheet.cells[cell] = book.sharedStrings.at(int(isst));
                sheet.formats[cell] = int(u16(r.data, 4));
            } else if (r.type == 0x0203) {
                // A number cell: the 8-byte double at offset 6, copied byte for byte.
                double d;
                std::memcpy(&d, r.data.constData() + 6, 8);
                sheet.cells[cell] = d;
                sheet.formats[cell] = int(u16(r.data, 4));
            }
        }
        // Running out of records before the sheet's EOF means the sheet was cut short.
        if (k == records.size()) {
            book.error = QStringLiteral("sheet %1 has no EOF").arg(name);
            return book;
        }
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

}  // namespace xlsread
