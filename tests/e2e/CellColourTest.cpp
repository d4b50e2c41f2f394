// The message views' text colours as the window paints them: the owner's messages green,
// the friend's maroon, in the direction and content columns; group content always maroon.
#include "BrowseData.h"
#include "BrowseWindow.h"

#include <QImage>
#include <QTabWidget>

using namespace browsetest;

namespace {
const QColor kGreen(0, 128, 0);
const QColor kMaroon(128, 0, 0);

bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    constexpr int kTolerance = 24;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                <= kTolerance)
                return true;
        }
    return false;
}

// "g" when the cell holds green text, "m" for maroon, "-" for neither.
QString cellColour(app::GridView* view, const QImage& image, int row, int item)
{
    const QRect cell = view->visualRect(view->model()->index(row, item));
    const bool green = hasColour(image, cell, kGreen);
    const bool maroon = hasColour(image, cell, kMaroon);
    return green && !maroon ? "g" : maroon && !green ? "m" : green ? "?" : "-";
}
}  // namespace

TEST_F(BrowseWindowTest, MessageTextIsColouredByDirection)
{
    openOn(twoAccounts());
    read(kGen1);
    clickRow(grid("cxGrid1TableView1"), 1);  // 张三: 我, 对方, 我
    app::GridView* friends = grid("cxGridDBTableView1");
    const QImage shot = friends->viewport()->grab().toImage();
    QStringList rows;
    for (int row = 0; row < 3; ++row)
        rows << cellColour(friends, shot, row, 0) + cellColour(friends, shot, row, 1)
                    + cellColour(friends, shot, row, 2) + cellColour(friends, shot, row, 3);
    // type (black), direction, content, time (black)
    EXPECT_EQ(rows, (QStringList{"-gg-", "-mm-", "-gg-"}));

    control<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    app::GridView* groups = grid("cxGridDBTableView4");
    const QImage groupShot = groups->viewport()->grab().toImage();
    EXPECT_EQ(cellColour(groups, groupShot, 0, 3) + cellColour(groups, groupShot, 1, 3), "mm");
    EXPECT_EQ(cellColour(groups, groupShot, 0, 2), "-");
}
