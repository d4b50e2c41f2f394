// Builds the main window's controls with their texts, sizes and starting states.
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "app/SmallControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The banner at the foot of this column is 245 wide, which leaves 4 pixels spare in the 249-pixel
// column.
constexpr int kLeftColumnWidth = 249;
// This holds the 40-pixel head picture plus the header row's 2-pixel top and bottom margins: 40 +
// 2 + 2 = 44.
constexpr int kHeaderBarHeight = 44;
// The row's 6-pixel top and bottom margins leave 48 pixels for each group's hint line and the row
// of controls under it.
constexpr int kBottomBarHeight = 60;

// The widget comes back with its own type, so it can be built, named and stored in a member in one
// expression. The object name is what findChild and style sheets match on.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Pictures come from the application's current style, so they follow the platform look rather than
// bundled files.
QIcon standardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

QLabel* smallPicture(QStyle::StandardPixmap which, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // 16 by 16 matches the toolbar's icon size, so the small pictures in the bottom bar are the
    // same size as those in the toolbar.
    label->setPixmap(standardIcon(which).pixmap(16, 16));
    label->setFixedSize(16, 16);
    return label;
}

QLabel* hintLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(app::uiFont(12));
    // Only red, green and blue go into the style sheet, so any alpha in the colour is dropped. For
    // example, (128,128,128) becomes "color: rgb(128,128,128);".
    label->setStyleSheet(
        QStringLiteral("color: rgb(%1,%2,%3);").arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    return label;
}

// One group of the bottom bar: a small picture beside a hint label above a row of controls.
QWidget* bottomGroup(QStyle::StandardPixmap picture, QLabel* hint, QLayout* controls, QWidget* parent)
{
    auto* group = new QWidget(parent);
    auto* outer = new QHBoxLayout(group);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(hint);
    column->addLayout(controls);
    // Aligned to the top so the picture sits beside the hint line and is not centred between the
    // hint and the controls.
    outer->addWidget(smallPicture(picture, group), 0, Qt::AlignTop);
    outer->addLayout(column);
    return group;
}

QFrame* separatorLine(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
}  // namespace

void TForm1::buildToolbar()
{
    dxBarManager1Bar1 = named(new QToolBar(this), "dxBarManager1Bar1");
    dxBarManager1Bar1->setMovable(false);
    dxBarManager1Bar1->setFloatable(false);
    // No context menu reaches the main window from the toolbar, so the window's menu for hiding
    // toolbars cannot be opened over it.
    dxBarManager1Bar1->setContextMenuPolicy(Qt::PreventContextMenu);
    dxBarManager1Bar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dxBarManager1Bar1->setIconSize(QSize(16, 16));
    dxBarManager1Bar1->setFont(app::uiFont(12));
    addToolBar(Qt::TopToolBarArea, dxBarManager1Bar1);

    // Each button is an action on the toolbar. It gets its picture, caption, object name and font
    // here, and is returned so the member can keep it for its click handler.
    auto add = [this](QStyle::StandardPixmap picture, const QString& caption, const char* name) {
        QAction* action = dxBarManager1Bar1->addAction(standardIcon(picture), caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setFont(app::uiFont(12));
        return action;
    };
    // The trailing spaces in the captions widen each button past its text, so the buttons stand
    // apart in the bar.
    dxBarButton18 = add(QStyle::SP_DirOpenIcon, QStringLiteral("打开QQ记录文件夹   "), "dxBarButton18");
    dxBarButton23 = add(QStyle::SP_DriveHDIcon, QStringLiteral("一键传输   "), "dxBarButton23");
    dxBarButton19 = add(QStyle::SP_DialogHelpButton, QStringLiteral("帮助   "), "dxBarButton19");
    dxBarButton22 = add(QStyle::SP_DriveNetIcon, QStringLiteral("官方网站   "), "dxBarButton22");
    dxBarButton20 = add(QStyle::SP_MessageBoxInformation, QStringLiteral("关于    "), "dxBarButton20");
}

QWidget* TForm1::buildLeftColumn()
{
    auto* column = named(new QWidget, "leftColumn");
    column->setFixedWidth(kLeftColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);

    cxPageControl1 = named(new QTabWidget(column), "cxPageControl1");
    cxTabSheet1 = named(new QWidget, "cxTabSheet1");
    cxTabSheet2 = named(new QWidget, "cxTabSheet2");
    // Each grid is parented to its tab page now and put into that page's layout by the loop below.
    cxGrid1TableView1 = named(new app::GridView(cxTabSheet1), "cxGrid1TableView1");
    cxGrid1TableView1->setup(core::friendListColumns(), app::GridView::Look::List, QStringLiteral("当前好友数据"));
    cxGridDBTableView3 = named(new app::GridView(cxTabSheet2), "cxGridDBTableView3");
    cxGridDBTableView3->setup(core::groupListColumns(), app::GridView::Look::List, QStringLiteral("当前无群数据"));
    // Each page gets a layout with no margins that holds its grid, so the grid fills the whole
    // tab.
    for (auto [sheet, grid] : {std::pair<QWidget*, QWidget*>{cxTabSheet1, cxGrid1TableView1},
                               std::pair<QWidget*, QWidget*>{cxTabSheet2, cxGridDBTableView3}}) {
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(grid);
    }
    // The groups tab has no header bar: its own "高级导出" exports the group in focus.
    cxButton4 = named(new QPushButton(QStringLiteral("高级导出"), cxTabSheet2), "cxButton4");
    // It stays hidden until BitBtn5Click shows it after an account is read.
    cxButton4->hide();
    // layout() here is the page layout the loop above made. This step must come after that loop,
    // or there is no layout to add to.
    cxTabSheet2->layout()->addWidget(cxButton4);
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("  有记录的好友  "));
    cxPageControl1->addTab(cxTabSheet2, QStringLiteral("  有记录的群  "));

    // The refresh button sits in the tab bar's top-right corner. It stays disabled until a read
    // succeeds, because before that there is no friend list to rebuild.
    cxButton2 = named(new QPushButton(cxPageControl1), "cxButton2");
    cxButton2->setFixedSize(17, 17);
    cxButton2->setIcon(standardIcon(QStyle::SP_BrowserReload));
    cxButton2->setIconSize(QSize(11, 11));
    // Without padding, the 11-pixel icon fits inside the 17-pixel button.
    cxButton2->setStyleSheet(QStringLiteral("QPushButton { padding: 0; }"));
    cxButton2->setToolTip(QStringLiteral("刷新列表"));
    cxButton2->setEnabled(false);
    cxPageControl1->setCornerWidget(cxButton2, Qt::TopRightCorner);
    // A stretch of 1 gives the tabs all the height left over; the banner below keeps its fixed 45
    // pixels.
    layout->addWidget(cxPageControl1, 1);

    Panelimg = named(new QWidget(column), "Panelimg");
    Panelimg->setFixedSize(245, 45);
    auto* bannerLayout = new QVBoxLayout(Panelimg);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    Image6 = named(new QLabel(Panelimg), "Image6");
    Image6->setFixedSize(245, 45);
    bannerLayout->addWidget(Image6);
    // The banner starts hidden, and nothing here gives Image6 a picture.
    Panelimg->hide();
    layout->addWidget(Panelimg, 0, Qt::AlignHCenter);
    return column;
}

QWidget* TForm1::buildHeaderBar()
{
    headerBar = named(new QWidget, "headerBar");
    headerBar->setFixedHeight(kHeaderBarHeight);
    auto* row = new QHBoxLayout(headerBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);

    // The head picture lies over the default one, which shows whenever it is empty.
    auto* head = new QWidget(headerBar);
    head->setFixedSize(40, 40);
    Image2 = named(new QLabel(head), "Image2");
    Image2->setGeometry(0, 0, 40, 40);
    Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/default-head.png")));
    Image2->setScaledContents(true);
    // Image1 is created after Image2, and a later sibling paints on top. Its translucent
    // background lets the default picture show through wherever it has no picture.
    Image1 = named(new QLabel(head), "Image1");
    Image1->setGeometry(0, 0, 40, 40);
    Image1->setScaledContents(true);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    row->addWidget(head);

    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    Label3 = named(new QLabel(headerBar), "Label3");
    Label2 = named(new QLabel(headerBar), "Label2");
    for (QLabel* label : {Label3, Label2}) {
        // A fixed 120 pixels keeps long names from widening the header.
        label->setFixedWidth(120);
        labels->addWidget(label);
    }
    row->addLayout(labels);
    row->addWidget(named(separatorLine(QFrame::VLine, headerBar), "Bevel2"));

    Edit1 = named(new QLineEdit(headerBar), "Edit1");
    Edit1->setFixedWidth(130);
    row->addWidget(Edit1);
    CheckBox1 = named(new QCheckBox(QStringLiteral("倒序"), headerBar), "CheckBox1");
    row->addWidget(CheckBox1);
    ComboBox4 = named(new QComboBox(headerBar), "ComboBox4");
    // Index 1, "全部会话", makes BitBtn6Click search all conversations instead of the focused friend.
    ComboBox4->addItems({QStringLiteral("本会话"), QStringLiteral("全部会话")});
    ComboBox4->setToolTip(QStringLiteral("搜索当前好友，或全部好友和群"));
    row->addWidget(ComboBox4);
    BitBtn6 = named(new QPushButton(QStringLiteral("搜索"), headerBar), "BitBtn6");
    BitBtn6->setIcon(standardIcon(QStyle::SP_FileDialogContentsView));
    BitBtn6->setToolTip(QStringLiteral("搜索后在列表中点击右键试试！"));
    // Search stays disabled until BitBtn5Click enables it after a read.
    BitBtn6->setEnabled(false);
    row->addWidget(BitBtn6);
    Label1 = named(new QLabel(headerBar), "Label1");
    // The font must be set before the width is measured below, because the measurement uses the
    // label's bold 12-point font.
    Label1->setFont(app::uiFont(12, true));
    Label1->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    // Room for any count from the start, and no more: a long count never widens the window.
    Label1->setMinimumWidth(QFontMetrics(Label1->font()).horizontalAdvance(QStringLiteral("共 99999999 条")));
    // The Ignored horizontal policy stops the label's text from asking the row for more room than
    // the minimum width set above.
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(Label1);
    // The stretch pushes the two export panels to the right end of the header.
    row->addStretch(1);

    // Each call makes a hidden panel holding one button, stores the button through the pointer it
    // is given, and returns the panel. BitBtn5Click shows both panels after a read.
    auto panel = [this, row](const char* panelName, const char* buttonName, const QString& caption,
                             QPushButton** button) {
        auto* p = named(new QWidget(headerBar), panelName);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        *button = named(new QPushButton(caption, p), buttonName);
        l->addWidget(*button);
        p->hide();
        row->addWidget(p);
        return p;
    };
    // Panel10 is added first, so "高级导出" sits to the left of "导出".
    Panel10 = panel("Panel10", "cxButton3", QStringLiteral("高级导出"), &cxButton3);
    Panel4 = panel("Panel4", "cxButton1", QStringLiteral("导出"), &cxButton1);
    return headerBar;
}

QWidget* TForm1::buildMessageArea()
{
    auto* area = named(new QWidget, "messageArea");
    // A grid layout lets several views be stacked in the same cell, 0,0, with only one visible at
    // a time.
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    cxGridDBTableView1 = named(new app::GridView(area), "cxGridDBTableView1");
    cxGridDBTableView1->setup(core::friendMessageColumns(), app::GridView::Look::Messages,
                              QStringLiteral("当前无聊天数据"));
    cxGridDBTableView4 = named(new app::GridView(area), "cxGridDBTableView4");
    cxGridDBTableView4->setup(core::groupMessageColumns(), app::GridView::Look::Messages,
                              QStringLiteral("当前无聊天数据"));
    cxGridDBTableView5 = named(new app::GridView(area), "cxGridDBTableView5");
    // The picture view is never added to the layout and is hidden, so it only serves as a model
    // holder. It is given no empty-list text.
    cxGridDBTableView5->setup(core::pictureListColumns(), app::GridView::Look::Messages, QString());
    cxGridDBTableView5->hide();
    cxGridDBTableView6 = named(new app::GridView(area), "cxGridDBTableView6");
    cxGridDBTableView6->setup(core::allConversationsColumns(), app::GridView::Look::Messages,
                              QStringLiteral("当前无聊天数据"));
    // The all-conversations view shares the same cell and starts hidden; showAllResults switches
    // between it and the friend message view.
    stack->addWidget(cxGridDBTableView6, 0, 0);
    cxGridDBTableView6->hide();
    // Both message views share one place; the tab shown decides which is visible.
    stack->addWidget(cxGridDBTableView1, 0, 0);
    stack->addWidget(cxGridDBTableView4, 0, 0);
    cxGridDBTableView4->hide();

    // One menu serves all three message views. N1Click works out which view the command is for by
    // checking which one is visible.
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    N1 = PopupMenu1->addAction(QStringLiteral("查看该条记录的上下文"));
    N1->setObjectName(QStringLiteral("N1"));
    for (app::GridView* view : {cxGridDBTableView1, cxGridDBTableView4, cxGridDBTableView6}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { PopupMenu1->popup(view->viewport()->mapToGlobal(pos)); });
    }
    return area;
}

QWidget* TForm1::buildBottomBar()
{
    auto* bar = named(new QWidget, "bottomBar");
    bar->setFixedHeight(kBottomBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(16);

    cxButtonEdit1 = named(new app::ButtonEdit(bar), "cxButtonEdit1");
    cxButtonEdit1->setFixedWidth(405);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(cxButtonEdit1);
    // The folder group: a folder picture, a grey hint, and the folder edit whose button opens
    // chooseDataFolder.
    row->addWidget(bottomGroup(
        QStyle::SP_DirIcon,
        hintLabel(QStringLiteral("点击这里可以选取传输的QQ目录（详见帮助）"), app::colours::hintGrey(), bar), folderRow,
        bar));

    ComboBox3 = named(new QComboBox(bar), "ComboBox3");
    // Not editable, so an account can only come from the list that showDataFolder fills.
    ComboBox3->setEditable(false);
    ComboBox3->setFixedWidth(182);
    cxLabel4 = named(new app::LinkLabel(QStringLiteral("复制"), bar), "cxLabel4");
    CheckBox2 = named(new QCheckBox(QStringLiteral("记忆"), bar), "CheckBox2");
    // Remember starts checked. CheckBox2Click writes the setting only when the box is clicked.
    CheckBox2->setChecked(true);
    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(8);
    accountRow->addWidget(ComboBox3);
    accountRow->addWidget(cxLabel4);
    accountRow->addWidget(CheckBox2);
    // The starting text is the same fallback showAccountNickname uses, so the hint reads the same
    // before and after a folder with no nicknames is loaded.
    accountHint = named(hintLabel(QStringLiteral("多用户可以选择查看"), app::colours::hintGrey(), bar), "accountHint");
    row->addWidget(bottomGroup(QStyle::SP_ComputerIcon, accountHint, accountRow, bar));
    // The stretch pushes the read group to the right edge of the bar.
    row->addStretch(1);

    // This button starts everything: BitBtn5Click opens the selected account and fills the lists.
    BitBtn5 = named(new QPushButton(QStringLiteral("读取该用户记录"), bar), "BitBtn5");
    BitBtn5->setIcon(standardIcon(QStyle::SP_DialogOpenButton));
    auto* readRow = new QHBoxLayout;
    readRow->addWidget(BitBtn5);
    row->addWidget(bottomGroup(QStyle::SP_ArrowRight,
                               hintLabel(QStringLiteral("一切从这里开始"), app::colours::hintGreen(), bar), readRow,
                               bar));
    return bar;
}
