#pragma once
// The workbook's shared string table (SST): every distinct cell text once, referenced by
// index from the cells. Written as an SST record followed by as many CONTINUE records as
// the strings need, then the EXTSST index that lets a reader find every 8th-or-so string.
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace exporting::biff {

class SharedStringTable {
public:
    // Index of `text`, added when new; every call counts as one reference from a cell.
    std::uint32_t add(const QString& text);
    std::uint32_t uniqueCount() const { return std::uint32_t(m_strings.size()); }
    std::uint32_t referenceCount() const { return m_references; }

    // Appends SST, its CONTINUE records and EXTSST to the workbook stream. A string that
    // does not fit in the current record goes on in a CONTINUE record, which then begins
    // with the string's option flags byte again; characters and string headers are never
    // split.
    void writeTo(QByteArray& stream) const;

private:
    QHash<QString, std::uint32_t> m_index;
    QStringList m_strings;
    std::uint32_t m_references = 0;
};

}  // namespace exporting::biff
