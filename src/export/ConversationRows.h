#pragma once
// A conversation as the exports read it: the rows of the friend or group message view,
// limited to a date range, one MessageFields at a time.
#include "export/HtmlExportPage.h"
#include "store/Database.h"

#include <QDate>
#include <QString>

#include <vector>

namespace exporting {

// From and to dates, both included, in local time as the message views show times. An
// invalid date leaves that side open; two invalid dates mean the whole history.
struct DateRange {
    QDate from;
    QDate to;

    bool whole() const { return !from.isValid() && !to.isValid(); }
    bool contains(qint64 unixSeconds) const;
    // "2013-01-01 至 2013-03-31", "2013-01-01 起", "至 2013-03-31"; empty for the whole history.
    QString label() const;
    // "（" + label + "）" for titles; empty for the whole history.
    QString titleSuffix() const;
    // A text that differs whenever the range does (for comparing exports).
    QString key() const;
};

// Reads "YYYY-MM-DD" texts (either may be empty). False with the message in *error for a
// text that is no date, or for from after to.
bool parseDateRange(const QString& from, const QString& to, DateRange* range, QString* error);

// The refusal of a range whose start lies after its end.
QString rangeOrderMessage();

// The rows of one message view within a range, in grid order.
class ConversationRows {
public:
    ConversationRows(const store::ResultTable& rows, bool group, const DateRange& range = {});

    int count() const { return int(m_rows.size()); }
    MessageFields at(int index) const;
    // Stored times of the first and last row in range; 0 when there is none.
    qint64 firstTime() const;
    qint64 lastTime() const;
    // The time of the conversation's first row, in range or not (the conversation stamp).
    QString stamp() const;

private:
    const store::ResultTable& m_table;
    bool m_group;
    std::vector<int> m_rows;
    int m_flag0, m_mes0, m_time0, m_content, m_type, m_time, m_type0, m_flag, m_sender, m_nick;
};

}  // namespace exporting
