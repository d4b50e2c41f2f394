#pragma once
// A conversation as the exports read it: the rows of the friend or group message view,
// limited to a date range, one MessageFields at a time.
#include "export/HtmlExportPage.h"
#include "store/Database.h"
#include "store/DateRange.h"

#include <QDate>
#include <QString>

#include <string>
#include <vector>

namespace exporting {

// The exports take the same day ranges as search and jump-to-date.
using store::DateRange;

// The rows of one message view within a range, in grid order.
class ConversationRows {
public:
    ConversationRows(const store::ResultTable& rows, bool group, const DateRange& range = {});

    int count() const { return int(m_rows.size()); }
    MessageFields at(int index) const;
    // The cells of row `index` that a page is built from, in UTF-8, read without building
    // QStrings (each view stays valid until `scratch` is used again); false for group rows.
    bool bytesAt(int index, MessageBytes* message, std::string (&scratch)[3]) const;
    // Stored times of the first and last row in range; 0 when there is none.
    qint64 firstTime() const;
    qint64 lastTime() const;
    // The time of the conversation's first row, in range or not (the conversation stamp).
    QString stamp() const;
    // A digest of the cells at() reads of every row in range (nulls told from empty texts):
    // equal digests mean the same rows would be written, whatever their count and times.
    QByteArray digest() const;

private:
    const store::ResultTable& m_table;
    bool m_group;
    std::vector<int> m_rows;
    int m_flag0, m_mes0, m_time0, m_content, m_type, m_time, m_type0, m_flag, m_sender, m_nick;
};

}  // namespace exporting
