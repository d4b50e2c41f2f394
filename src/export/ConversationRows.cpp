/*
 * Filters a message result table down to the rows whose time falls in a date range, then reads
 * those rows back by position. The constructor looks up each column index once by name: the group
 * view uses strMsg, sMsgType and MsgTime where the friend view uses content, type and time. It
 * also records the table row numbers it keeps, and at(), bytesAt(), firstTime(), lastTime() and
 * digest() all index through that list. The table is held by reference, so it must outlive this
 * object and stay unchanged while this object is used.
 */
#include "export/ConversationRows.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace exporting {

// Each index comes from columnIndex; digest() treats a negative index as a column this view lacks.
ConversationRows::ConversationRows(const store::ResultTable& t, bool group, const DateRange& range)
    : m_table(t),
      m_group(group),
      m_flag0(t.columnIndex(QStringLiteral("flag0"))),
      m_mes0(t.columnIndex(QStringLiteral("mes0"))),
      m_time0(t.columnIndex(QStringLiteral("time0"))),
      m_content(t.columnIndex(group ? QStringLiteral("strMsg") : QStringLiteral("content"))),
      m_type(t.columnIndex(group ? QStringLiteral("sMsgType") : QStringLiteral("type"))),
      m_time(t.columnIndex(group ? QStringLiteral("MsgTime") : QStringLiteral("time"))),
      m_type0(t.columnIndex(QStringLiteral("type0"))),
      m_flag(t.columnIndex(QStringLiteral("flag"))),
      m_sender(t.columnIndex(QStringLiteral("senduin"))),
      m_nick(t.columnIndex(QStringLiteral("nickName")))
{
    // Reserves for the worst case, where every row is in range.
    m_rows.reserve(std::size_t(t.rowCount()));
    // A whole range keeps every row without reading its time at all.
    const bool whole = range.whole();
    for (int row = 0; row < t.rowCount(); ++row)
        if (whole || range.contains(t.value(row, m_time).toLongLong()))
            m_rows.push_back(row);
}

QByteArray ConversationRows::digest() const
{
    // Tells rows apart, it guards against no one: MD5 is the quickest at hand. Each row's
    // cells are gathered first, so the hash is fed once per row.
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::string scratch;
    QByteArray row;
    // The cells at() reads: nothing else reaches a written file.
    const int columns[] = {m_flag0, m_mes0, m_time0, m_content, m_type, m_time, m_type0, m_flag, m_sender, m_nick};
    for (const int r : m_rows) {
        row.resize(0);
        // Each cell is written as 'A' (absent column), 'N' (null) or an 8-byte length followed by
        // the bytes. With the length in front, cells "ab","c" and "a","bc" hash differently.
        for (const int c : columns) {
            if (c < 0) {
                row += 'A';  // a column this view lacks
                continue;
            }
            if (m_table.isNull(r, c)) {
                row += 'N';
                continue;
            }
            const std::string_view cell = m_table.utf8(r, c, scratch);
            const qint64 size = qint64(cell.size());
            row.append(reinterpret_cast<const char*>(&size), sizeof size);
            row.append(cell.data(), qsizetype(cell.size()));
        }
        row += '\n';
        hash.addData(row);
    }
    // MD5 gives 16 bytes, so the result is 32 hex characters.
    return hash.result().toHex();
}

MessageFields ConversationRows::at(int index) const
{
    // index must lie in [0, count()); operator[] does no bounds check.
    const int row = m_rows[std::size_t(index)];
    MessageFields m;
    m.mes0 = m_table.text(row, m_mes0);
    m.time0 = m_table.text(row, m_time0);
    m.content = m_table.text(row, m_content);
    // toInt gives 0 for text that is not a number.
    m.type = m_table.text(row, m_type).toInt();
    m.time = m_table.value(row, m_time).toLongLong();
    // Reading a null time gives 0, so hasTime tells a missing time from a stored 0.
    m.hasTime = !m_table.isNull(row, m_time);
    m.type0 = m_table.text(row, m_type0);
    m.group = m_group;
    if (m_group) {
        m.senderQQ = m_table.text(row, m_sender);
        m.nickName = m_table.text(row, m_nick);
    } else {
        m.flag0 = m_table.text(row, m_flag0);
        // Group rows carry sender and nick name, and friend rows carry flag0 and flag. A null flag
        // becomes -1.
        m.flag = m_table.isNull(row, m_flag) ? -1 : int(m_table.value(row, m_flag).toLongLong());
    }
    return m;
}

bool ConversationRows::bytesAt(int index, MessageBytes* m, std::string (&scratch)[3]) const
{
    // Returns false for group rows, so callers must fall back to at().
    if (m_group)
        return false;
    const int row = m_rows[std::size_t(index)];
    // Each view points into either the table or its own scratch string. Three strings keep the
    // three views from overwriting one another.
    m->flag0 = m_table.utf8(row, m_flag0, scratch[0]);
    m->mes0 = m_table.utf8(row, m_mes0, scratch[1]);
    m->time0 = m_table.utf8(row, m_time0, scratch[2]);
    // As at() reads it: the number's text read as an int, 0 when that fails.
    const QVariant type = m_table.value(row, m_type);
    // A stored integer is range-checked instead of being formatted and parsed again. For example,
    // 3000000000 does not fit an int and gives 0, just as toInt() gives on overflow.
    if (type.typeId() == QMetaType::LongLong) {
        const qint64 v = type.toLongLong();
        m->type = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : 0;
    } else {
        m->type = m_table.text(row, m_type).toInt();
    }
    return true;
}

qint64 ConversationRows::firstTime() const
{
    // An empty range gives 0, which cannot be told apart from a stored time of 0.
    return m_rows.empty() ? 0 : m_table.value(m_rows.front(), m_time).toLongLong();
}

qint64 ConversationRows::lastTime() const
{
    return m_rows.empty() ? 0 : m_table.value(m_rows.back(), m_time).toLongLong();
}

// Reads row 0 of the whole table, ignoring the range, so the stamp is the same whatever range is
// chosen.
QString ConversationRows::stamp() const { return m_table.rowCount() > 0 ? m_table.text(0, m_time) : QString(); }

}  // namespace exporting
