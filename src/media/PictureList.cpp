/*
 * Builds a friend conversation's picture list from a query result and finds a message's row in it
 * by id.
 */
#include "media/PictureList.h"

#include "store/Database.h"

namespace media {

PictureList pictureListFromResult(const store::ResultTable& table)
{
    PictureList list;
    const int content = table.columnIndex(QStringLiteral("content"));
    const int msgId = table.columnIndex(QStringLiteral("msgId"));
    // Without the content or msgId column the list stays empty.
    if (content < 0 || msgId < 0)
        return list;
    const int type = table.columnIndex(QStringLiteral("type"));
    list.reserve(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row)
        list.push_back({table.text(row, content), table.text(row, msgId), type < 0 ? 1 : table.text(row, type).toInt()});
    return list;
}

int pictureIndexOf(const PictureList& pictures, const QString& msgId)
{
    bool wantNumber = false;
    // Ids are compared as numbers when both sides parse. For example, "42" matches " 42" and
    // "0042", while non-numeric ids must match exactly as text.
    const qint64 wanted = msgId.trimmed().toLongLong(&wantNumber);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QString& id = pictures[i].msgId;
        bool isNumber = false;
        const qint64 value = id.trimmed().toLongLong(&isNumber);
        // The ternary tests both parse flags together; if either side is not a number, the
        // untrimmed strings are compared.
        if (wantNumber && isNumber ? value == wanted : id == msgId)
            return int(i);
    }
    return -1;
}

}  // namespace media
