#pragma once
// Message rows for the export tests: a small SQLite file with the friend message view's
// columns, read back through the store's own query so the writers see a real ResultTable.
#include "export/GridExport.h"
#include "export/GridExportRows.h"
#include "store/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace exporttest {

// One message row: type0, flag0, mes0, time0 (shown), then msgId, content, type (hidden).
struct MessageRow {
    QVariant type0, flag0, mes0, time0;
    qint64 msgId = 0;
    QString content;
    int type = 0;
};

// The friend message view's visible columns, as the program exports them.
using exporting::friendMessageExportColumns;

// A database file in `folder` holding `rows`, and the query result over it.
class MessageTable {
public:
    MessageTable(const QString& folder, const std::vector<MessageRow>& rows);
    // `count` generated rows (see generatedCell) inserted by SQLite itself, for big tables.
    MessageTable(const QString& folder, int count);
    ~MessageTable();

    const store::ResultTable& result() const;
    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }

private:
    bool openResult();
    QString m_file;
    std::unique_ptr<store::Connection> m_connection;
    std::unique_ptr<store::Query> m_query;
    bool m_ok = false;
    QString m_error;
};

// The shown texts of generated row `row` (0-based), column `column` of the four visible ones.
QString generatedCell(int row, int column);

}  // namespace exporttest
