/*
 * Builds the column tables the grids share. Each table is a function-local static built on first
 * call and returned by reference, so every caller reads the same object. column() turns a flag
 * mask into GridColumn's booleans, and columnIndexOf finds an item index by field name.
 */
#include "core/GridColumns.h"

namespace core {
namespace {

// Each flag is a separate bit, so flags combine with | and are tested with &.
enum Flag : unsigned {
    None = 0,
    Hidden = 1,
    Merged = 2,
    Centred = 4,
    Bold = 8,
    MultiLine = 16,
    RecordFont = 32,
};

// Each flag bit sets its own boolean: Merged | Centred sets merged and centred, and everything
// else stays false.
GridColumn column(const char* caption, const char* field, int width, unsigned flags = None)
{
    GridColumn c;
    c.caption = QString::fromUtf8(caption);
    c.field = QString::fromLatin1(field);
    c.width = width;
    c.hidden = flags & Hidden;
    c.merged = flags & Merged;
    c.centred = flags & Centred;
    c.bold = flags & Bold;
    c.multiLine = flags & MultiLine;
    c.recordFont = flags & RecordFont;
    return c;
}

}  // namespace

const ColumnTable& friendMessageColumns()
{
    // The order of entries is the item index used by views, models and the command line, so
    // inserting or moving an entry shifts every later index.
    static const ColumnTable table{
        column("类型", "type0", 54, Merged | Centred | RecordFont),
        column("", "flag0", 52, Merged | Centred | Bold | RecordFont),
        column("内容", "mes0", 476, MultiLine | RecordFont),
        column("发送时间", "time0", 113, Centred),
        column("", "msgId", 20, Hidden | Merged),
        column("", "content", 0, Hidden),
        column("", "type", 0, Hidden),
    };
    return table;
}

const ColumnTable& groupMessageColumns()
{
    static const ColumnTable table{
        column("类型", "type0", 59, Merged | Centred | RecordFont),
        column("QQ", "senduin", 78, Merged),
        column("昵称", "nickName", 79, Merged | Centred),
        column("内容", "mes0", 373, MultiLine | RecordFont),
        column("发送时间", "time0", 113, Centred),
        column("", "msgId", 20, Hidden | Merged),
    };
    return table;
}

const ColumnTable& allConversationsColumns()
{
    static const ColumnTable table{
        column("会话", "conv0", 110, Merged | Bold | RecordFont),
        column("发送者", "sender0", 70, Centred | RecordFont),
        column("内容", "mes0", 400, MultiLine | RecordFont),
        column("发送时间", "time0", 113, Centred),
        column("", "convKind", 0, Hidden),
        column("", "convCode", 0, Hidden),
        column("", "msgId", 0, Hidden),
        column("", "time", 0, Hidden),
        column("", "content", 0, Hidden),
    };
    return table;
}

const ColumnTable& friendListColumns()
{
    // No widths are given for the friend list; it shares the group list's.
    static const ColumnTable table{
        column("好友名", "name", 123, Bold | RecordFont),
        column("最后聊天", "date", 120, Centred),
        column("", "QQ", 0, Hidden),
    };
    return table;
}

const ColumnTable& groupListColumns()
{
    // Generation 2 lists only `groupcode` and `GroupName0`: its model takes the code from
    // `groupcode` and leaves the last-chat column empty (the view hides it).
    static const ColumnTable table{
        column("群名", "GroupName0", 123, Bold | RecordFont),
        column("最后聊天", "ltime0", 120, Centred),
        column("", "GroupCode0", 0, Hidden),
    };
    return table;
}

const ColumnTable& pictureListColumns()
{
    // No column here has a width, and uin and msgId are the only ones not hidden.
    static const ColumnTable table{
        column("", "uin", 0),           column("", "flag", 0, Hidden), column("", "content", 0, Hidden),
        column("", "time0", 0, Hidden), column("", "msgId", 0),
    };
    return table;
}

int columnIndexOf(const ColumnTable& columns, const QString& field)
{
    // The first match wins; for example, "MSGID" in friendMessageColumns finds msgId at index 4.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

}  // namespace core
