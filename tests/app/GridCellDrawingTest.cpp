// How grid cells are drawn: the merged-run rule, the direction colour rule, and a merged
// column as painted (text once per run, no line inside a run, the top row shown labelled).
#include "app/CustomDrawCell.h"
#include "app/GridCellDelegate.h"
#include "app/GridView.h"

#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using app::GridView;

TEST(GridCellDrawing, MergedRunsComeFromTheNeighbours)
{
    const QStringList texts{"文字", "文字", "图片", "", "", "文字"};
    auto at = [&](int r) { return texts[r]; };
    struct Case {
        int row;
        bool first;
        bool last;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true},
                 {3, true, false}, {4, false, true}, {5, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const app::MergedRun run = app::mergedRunAt(c.row, int(texts.size()), at);
        EXPECT_EQ(run.first, c.first);
        EXPECT_EQ(run.last, c.last);
    }
}

TEST(GridCellDrawing, DirectionColourAppliesToContentAndUncaptionedColumns)
{
    const QColor green(0, 128, 0), maroon(128, 0, 0);
    struct Case {
        const char* caption;
        const char* item1;
        bool coloured;
        QColor colour;
    } cases[] = {
        {"内容", "我", true, green},     {"内容", "对方", true, maroon},  {"", "我", true, green},
        {"", "", true, maroon},          {"内容", "12345", true, maroon}, {"类型", "我", false, {}},
        {"发送时间", "对方", false, {}}, {"QQ", "我", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + "/" + c.item1);
        QColor colour(1, 2, 3);
        EXPECT_EQ(app::directionTextColour(QString::fromUtf8(c.caption), QString::fromUtf8(c.item1), &colour),
                  c.coloured);
        EXPECT_EQ(colour, c.coloured ? c.colour : QColor(1, 2, 3));
    }
}

namespace {
// `rows` rows in the friend message view's item order; type0 from `types`, times distinct.
QStandardItemModel* messages(const QStringList& types, QObject* parent)
{
    auto* model = new QStandardItemModel(0, 7, parent);
    for (int i = 0; i < types.size(); ++i) {
        QList<QStandardItem*> items;
        for (const QString& v : {types[i], QStringLiteral("我"), QStringLiteral("消息%1").arg(i),
                                 QStringLiteral("2013-06-08 10:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                                 QString::number(i), QString(), QStringLiteral("0")})
            items << new QStandardItem(v);
        model->appendRow(items);
    }
    return model;
}

bool hasDarkPixel(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

QRect cellOf(const GridView& view, int row, int item) { return view.visualRect(view.model()->index(row, item)); }
}  // namespace

TEST(GridCellDrawing, MergedColumnDrawsARunAsOneCell)
{
    GridView view;
    view.setup(core::friendMessageColumns(), GridView::Look::Messages, "当前无聊天数据");
    view.resize(760, 300);
    view.attachModel(messages({"文字", "文字", "图片"}, &view));
    view.clearSelection();
    view.show();
    const QImage shot = view.viewport()->grab().toImage();

    // Text on the first row of the run only; the second row of "文字" is blank.
    EXPECT_TRUE(hasDarkPixel(shot, cellOf(view, 0, 0).adjusted(1, 1, -2, -2)));
    EXPECT_FALSE(hasDarkPixel(shot, cellOf(view, 1, 0).adjusted(1, 1, -2, -2)));
    EXPECT_TRUE(hasDarkPixel(shot, cellOf(view, 2, 0).adjusted(1, 1, -2, -2)));

    // No line between the run's rows in the merged column; lines elsewhere.
    const QColor grid(221, 226, 232);
    const QRect type0 = cellOf(view, 0, 0);
    const QRect time0 = cellOf(view, 0, 3);
    EXPECT_NE(shot.pixelColor(type0.center().x(), type0.bottom()), grid);
    EXPECT_EQ(shot.pixelColor(time0.center().x(), time0.bottom()), grid);
    const QRect runEnd = cellOf(view, 1, 0);
    EXPECT_EQ(shot.pixelColor(runEnd.center().x(), runEnd.bottom()), grid);
}

TEST(GridCellDrawing, LongRunKeepsItsLabelOnTheTopRowShown)
{
    GridView view;
    view.setup(core::friendMessageColumns(), GridView::Look::Messages, "当前无聊天数据");
    view.resize(760, 300);
    view.attachModel(messages(QStringList(200, QStringLiteral("文字")), &view));
    view.clearSelection();
    view.show();
    view.verticalScrollBar()->setValue(50);
    const int top = view.rowAt(0);
    ASSERT_GT(top, 0);
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_TRUE(hasDarkPixel(shot, cellOf(view, top, 0).adjusted(1, 1, -2, -2)));
    EXPECT_FALSE(hasDarkPixel(shot, cellOf(view, top + 1, 0).adjusted(1, 1, -2, -2)));

    // At the end the top row is cut off: the label moves to the first row shown whole.
    view.scrollToBottom();
    const int cut = view.rowAt(0);
    ASSERT_LT(view.rowViewportPosition(cut), 0);
    const QImage end = view.viewport()->grab().toImage();
    const QRect cutShown = cellOf(view, cut, 0).intersected(end.rect()).adjusted(1, 0, -2, -2);
    EXPECT_FALSE(hasDarkPixel(end, cutShown));
    EXPECT_TRUE(hasDarkPixel(end, cellOf(view, cut + 1, 0).adjusted(1, 1, -2, -2)));
}
