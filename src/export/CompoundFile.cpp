#include "export/CompoundFile.h"

#include "export/BiffRecords.h"

#include <QIODevice>

#include <cstdint>
#include <vector>

namespace exporting::ole {
namespace {

using biff::putU16;
using biff::putU32;
using biff::putU8;

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr int kEntriesPerSector = kSectorSize / 4;  // 128 sector numbers a sector
constexpr int kHeaderDifatEntries = 109;

struct Layout {
    std::uint32_t streamSectors = 0;
    std::uint32_t directorySector = 0;
    std::uint32_t firstFatSector = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t firstDifatSector = 0;
    std::uint32_t difatSectors = 0;
    std::uint32_t totalSectors = 0;
};

// Stream sectors first, then one directory sector, the FAT sectors, and the DIFAT sectors
// that list FAT sectors beyond the 109 the header holds. FAT and DIFAT also describe
// themselves, so their counts are found by iterating to a fixed point.
Layout planLayout(std::uint32_t streamBytes)
{
    Layout l;
    l.streamSectors = (streamBytes + kSectorSize - 1) / kSectorSize;
    l.directorySector = l.streamSectors;
    std::uint32_t fat = 1, difat = 0;
    for (;;) {
        const std::uint32_t total = l.streamSectors + 1 + fat + difat;
        const std::uint32_t needFat = (total + kEntriesPerSector - 1) / kEntriesPerSector;
        const std::uint32_t needDifat =
            needFat > kHeaderDifatEntries
                ? (needFat - kHeaderDifatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    l.firstFatSector = l.directorySector + 1;
    l.fatSectors = fat;
    l.firstDifatSector = l.firstFatSector + fat;
    l.difatSectors = difat;
    l.totalSectors = l.firstDifatSector + difat;
    return l;
}

QByteArray header(const Layout& l)
{
    QByteArray h;
    h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(16, '\0');  // class id
    putU16(h, 0x003E);   // minor version
    putU16(h, 0x0003);   // major version 3: 512-byte sectors
    putU16(h, 0xFFFE);   // little-endian
    putU16(h, 9);        // sector size 2^9
    putU16(h, 6);        // mini sector size 2^6
    h.append(6, '\0');
    putU32(h, 0);  // directory sectors (always 0 in version 3)
    putU32(h, l.fatSectors);
    putU32(h, l.directorySector);
    putU32(h, 0);  // transaction signature
    putU32(h, kMiniStreamCutoff);
    putU32(h, kEndOfChain);  // no mini FAT
    putU32(h, 0);
    putU32(h, l.difatSectors ? l.firstDifatSector : kEndOfChain);
    putU32(h, l.difatSectors);
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        putU32(h, std::uint32_t(i) < l.fatSectors ? l.firstFatSector + i : kFreeSect);
    return h;
}

void directoryEntry(QByteArray& out, const QString& name, unsigned type, std::uint32_t child, std::uint32_t start,
                    std::uint32_t size)
{
    const int begin = int(out.size());
    biff::putChars(out, name, false);
    out.append(64 - name.size() * 2, '\0');
    putU16(out, name.isEmpty() ? 0 : unsigned((name.size() + 1) * 2));
    putU8(out, type);                    // 0 unused, 2 stream, 5 root
    putU8(out, name.isEmpty() ? 0 : 1);  // black
    putU32(out, kNoStream);              // left sibling
    putU32(out, kNoStream);              // right sibling
    putU32(out, child);
    out.append(16 + 4 + 8 + 8, '\0');  // class id, state bits, creation and change times
    putU32(out, start);
    putU32(out, size);
    putU32(out, 0);  // high half of the size
    Q_ASSERT(out.size() - begin == 128);
    Q_UNUSED(begin);
}

QByteArray directory(const QString& streamName, std::uint32_t streamBytes)
{
    QByteArray d;
    directoryEntry(d, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    directoryEntry(d, streamName, 2, kNoStream, 0, streamBytes);
    directoryEntry(d, QString(), 0, kNoStream, 0, 0);
    directoryEntry(d, QString(), 0, kNoStream, 0, 0);
    return d;
}

QByteArray fatAndDifat(const Layout& l)
{
    std::vector<std::uint32_t> fat(size_t(l.fatSectors) * kEntriesPerSector, kFreeSect);
    for (std::uint32_t s = 0; s < l.streamSectors; ++s)
        fat[s] = s + 1 < l.streamSectors ? s + 1 : kEndOfChain;
    fat[l.directorySector] = kEndOfChain;
    for (std::uint32_t i = 0; i < l.fatSectors; ++i)
        fat[l.firstFatSector + i] = kFatSect;
    for (std::uint32_t i = 0; i < l.difatSectors; ++i)
        fat[l.firstDifatSector + i] = kDifSect;

    QByteArray out;
    out.reserve(int((l.fatSectors + l.difatSectors) * kSectorSize));
    for (const std::uint32_t v : fat)
        putU32(out, v);
    // Each DIFAT sector: 127 more FAT sector numbers, then the next DIFAT sector.
    std::uint32_t listed = kHeaderDifatEntries;
    for (std::uint32_t i = 0; i < l.difatSectors; ++i) {
        for (int k = 0; k < kEntriesPerSector - 1; ++k, ++listed)
            putU32(out, listed < l.fatSectors ? l.firstFatSector + listed : kFreeSect);
        putU32(out, i + 1 < l.difatSectors ? l.firstDifatSector + i + 1 : kEndOfChain);
    }
    return out;
}

bool writeAll(QIODevice* device, const QByteArray& bytes, QString* error)
{
    if (device->write(bytes) == bytes.size())
        return true;
    if (error)
        *error = device->errorString();
    return false;
}

}  // namespace

bool writeSingleStreamFile(QIODevice* device, const QString& streamName, QByteArray stream, QString* error)
{
    // Short streams would belong in the mini stream; zeros after the last record keep
    // this one in regular sectors, and readers stop at the last EOF record.
    if (stream.size() < kMiniStreamCutoff)
        stream.append(kMiniStreamCutoff - stream.size(), '\0');
    const auto size = std::uint32_t(stream.size());
    const Layout l = planLayout(size);

    if (!writeAll(device, header(l), error))
        return false;
    stream.append(int(l.streamSectors) * kSectorSize - stream.size(), '\0');
    if (!writeAll(device, stream, error))
        return false;
    stream = QByteArray();
    return writeAll(device, directory(streamName, size), error) && writeAll(device, fatAndDifat(l), error);
}

}  // namespace exporting::ole
