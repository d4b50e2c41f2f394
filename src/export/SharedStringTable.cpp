/*
 * Gathers cell texts into a de-duplicated list and writes them as one SST record with CONTINUE
 * records after it, followed by an EXTSST index. `add` gives each new text the next index and
 * returns the stored index for a repeat, counting every call as a reference. `writeTo` sends the
 * bytes through `ContinuedRecord`, which starts a new record whenever the data would not fit.
 * While it writes, it notes where every `perBucket`-th string begins, and EXTSST is built from
 * those positions.
 */
#include "export/SharedStringTable.h"

#include "export/BiffRecords.h"

#include <algorithm>
#include <vector>

namespace exporting::biff {
namespace {

// Collects record data and cuts it into SST/CONTINUE records as it fills up. The stream
// position of every byte is known, which EXTSST needs.
class ContinuedRecord {
public:
    // The caller owns `stream`. Each finished record is appended to it, so what `stream` already
    // holds sets the positions reported for later bytes.
    ContinuedRecord(QByteArray& stream, std::uint16_t firstType) : m_stream(stream), m_type(firstType) {}

    int room() const { return kMaxRecordData - int(m_data.size()); }
    QByteArray& data() { return m_data; }
    // Stream position of the next byte written, and its offset from the record's start
    // (the 4-byte record header included).
    std::uint32_t streamPos() const { return std::uint32_t(m_stream.size() + 4 + m_data.size()); }
    std::uint16_t offsetInRecord() const { return std::uint16_t(4 + m_data.size()); }

    // Writes the full record and goes on with a CONTINUE record. Any byte written after this
    // belongs to the new record.
    void next()
    {
        finish();
        m_type = RecordType::Continue;
    }
    void finish()
    {
        putRecord(m_stream, m_type, m_data);
        m_data.clear();
    }

private:
    QByteArray& m_stream;
    std::uint16_t m_type;
    QByteArray m_data;
};

struct BucketStart {
    std::uint32_t streamPos;
    std::uint16_t offsetInRecord;
};

}  // namespace

// A repeated text keeps its first index and raises only the reference count. For example, adding
// "a", "b", "a" returns 0, 1, 0, with 3 references and 2 unique strings.
std::uint32_t SharedStringTable::add(const QString& text)
{
    ++m_references;
    const auto it = m_index.constFind(text);
    if (it != m_index.constEnd())
        return *it;
    const auto index = std::uint32_t(m_strings.size());
    m_index.insert(text, index);
    m_strings.append(text);
    return index;
}

void SharedStringTable::writeTo(QByteArray& stream) const
{
    const int count = int(m_strings.size());
    // Sets the strings per EXTSST bucket to at least 8. With 500 strings, (500 + 127) / 128 is 4,
    // so it stays 8. With 2000 strings it is 2127 / 128 = 16, which gives 125 buckets.
    const int perBucket = std::max(8, (count + 127) / 128);
    std::vector<BucketStart> buckets;

    ContinuedRecord rec(stream, RecordType::Sst);
    putU32(rec.data(), m_references);
    putU32(rec.data(), std::uint32_t(count));

    for (int i = 0; i < count; ++i) {
        const QString& s = m_strings.at(i);
        const bool oneByte = fitsOneByte(s);
        const int charBytes = oneByte ? 1 : 2;
        const unsigned flags = oneByte ? 0x00 : 0x01;
        // The 3-byte header and the first character stay together.
        if (rec.room() < 3 + (s.isEmpty() ? 0 : charBytes))
            rec.next();
        // The break check comes first, so a bucket's position points into the record that really
        // holds the string's header.
        if (i % perBucket == 0)
            buckets.push_back({rec.streamPos(), rec.offsetInRecord()});
        putU16(rec.data(), unsigned(s.size()));
        putU8(rec.data(), flags);
        int done = 0;
        while (done < s.size()) {
            int fit = rec.room() / charBytes;
            // When the record is full partway through a string, the next record begins with the
            // flags byte again, and then the characters go on.
            if (fit == 0) {
                rec.next();
                putU8(rec.data(), flags);
                fit = rec.room() / charBytes;
            }
            const int take = std::min(fit, int(s.size()) - done);
            putChars(rec.data(), QStringView(s).mid(done, take), oneByte);
            done += take;
        }
    }
    rec.finish();

    QByteArray ext;
    putU16(ext, unsigned(perBucket));
    for (const BucketStart& b : buckets) {
        putU32(ext, b.streamPos);
        putU16(ext, b.offsetInRecord);
        // Each EXTSST entry is the stream position, the offset inside its record, and a reserved
        // zero.
        putU16(ext, 0);
    }
    putRecord(stream, RecordType::ExtSst, ext);
}

}  // namespace exporting::biff
