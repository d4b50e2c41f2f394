#pragma once
// Searching a friend's text messages for a keyword, and finding a message again in the
// whole conversation (the context command).
#include "store/RecordStore.h"

#include <QString>

namespace store {

// Which messages a keyword search looks at: the search button's are text messages only.
enum class MessageKinds { TextOnly };
// The order of the rows by time.
enum class MessageOrder { OldestFirst, NewestFirst };
MessageOrder messageOrder(bool newestFirst);

struct SearchResult {
    bool ok = false;
    QString countLabel;       // "共 N 条", or "共 0 条" when the statement failed
    QString error;            // the engine's text when the statement failed
    bool searchMode = false;  // on after a keyword search, off after a whole conversation
};

// Fills UniQ1 with messages of friend `tb`, in the order `ords`. A keyword that is not
// blanks only is searched as typed (untrimmed) as a LIKE substring of content, with % and _
// as wildcards, among the messages of kinds `strs`; otherwise the whole conversation is
// listed. The keyword is bound as a parameter and `tb` must be a decimal integer.
// With Reading::Paged, UniQ1 keeps its rows by the page (Query::openPaged).
SearchResult serh(RecordStore& store, const QString& keyword, MessageKinds strs, MessageOrder ords, const QString& tb,
                  Reading reading = Reading::Whole);

// serh stepped straight into `onRow` (the column names first into `onColumns`), keeping no
// row in UniQ1: for output that reads each row once, as chatvane-cli does.
SearchResult serhRows(RecordStore& store, const QString& keyword, MessageKinds strs, MessageOrder ords,
                      const QString& tb, const ColumnsHandler& onColumns, const RowHandler& onRow);

// The message shown when the context command has nothing to do.
QString contextRefusedMessage();  // "当前没有记录或者已经在上下文中"

// The first row whose msgId equals `msgId`, compared as values (a stored number equals its
// decimal text); -1 when none does.
int findMessageRow(const ResultTable& rows, const QString& msgId);
// The same in a paged result, asking the database for the matching rows.
int findMessageRow(const PagedRows& rows, const QString& msgId);

}  // namespace store
