#pragma once
// The custom-draw hook of a grid: before a cell's text is drawn, the grid's handler may
// change the colour it is drawn in.
#include <QColor>
#include <QString>

#include <functional>

namespace app {

class GridView;

struct CustomDrawCell {
    int row = 0;
    int item = 0;       // item index in the grid's column table
    QString caption;    // the column's caption
    QColor textColour;  // the colour the text will be drawn in; the handler may change it
};

using CustomDrawCellHandler = std::function<void(GridView* sender, CustomDrawCell& cell)>;

// The message views' text colouring: in a column captioned "内容" or with no caption, text
// is green RGB(0,128,0) when the row's item 1 reads "我" (the account owner's message) and
// maroon RGB(128,0,0) otherwise. Other columns keep their colour: returns false.
bool directionTextColour(const QString& caption, const QString& item1Text, QColor* colour);

}  // namespace app
