#pragma once
// Column tables of the main window's grids: for each item index, its caption, the result
// column it shows, its width and how it is drawn. Views, their models and the command line
// read the same table, so item indexes mean the same everywhere.
#include <QString>

#include <vector>

namespace core {

struct GridColumn {
    QString caption;  // header text; empty when the column has none
    QString field;    // result column shown (matched without regard to case)
    int width = 0;    // design width in pixels; 0 when none is given
    bool hidden = false;
    bool merged = false;  // equal adjacent cells are drawn as one
    bool centred = false;
    bool bold = false;
    bool multiLine = false;
    bool recordFont = false;  // set in the 14-pixel record font
};

using ColumnTable = std::vector<GridColumn>;

// Friend message view (cxGridDBTableView1): type0, flag0, mes0, time0, msgId, content, type.
const ColumnTable& friendMessageColumns();
// Group message view (cxGridDBTableView4): type0, senduin, nickName, mes0, time0, msgId.
const ColumnTable& groupMessageColumns();
// Search results of all conversations (cxGridDBTableView6): the conversation's name, then the
// sender (item 1, so the account owner's words are coloured as in the friend view), text,
// time, and hidden what opens the conversation: convKind, convCode, msgId, time, content.
const ColumnTable& allConversationsColumns();
// Friend list (cxGrid1TableView1): name, last chat, hidden QQ number.
const ColumnTable& friendListColumns();
// Group list (cxGridDBTableView3): group name, last chat (hidden in generation 2), hidden code.
const ColumnTable& groupListColumns();
// Picture list (cxGridDBTableView5), a grid that is never shown.
const ColumnTable& pictureListColumns();

// Item index of the column showing `field` (case-insensitive), or -1.
int columnIndexOf(const ColumnTable& columns, const QString& field);

}  // namespace core
