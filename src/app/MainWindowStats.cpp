// TForm1: "统计" beside "高级导出" (the friend or group in focus) and "聊天统计" on the
// toolbar (the whole account), both opening the statistics window.
#include "app/AppLook.h"
#include "app/GridView.h"
#include "app/MainWindow.h"

#include "platform/MessageBox.h"
#include "stats/StatsWindow.h"
#include "store/Conversations.h"
#include "store/SearchAll.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

// Creates two "统计" buttons and the toolbar action "聊天统计". One button goes in Panel10 and one
// starts hidden in the groups tab cxTabSheet2. The action is inserted before dxBarButton19. Both
// buttons share StatsButton1Click, which decides from the current tab what is counted.
void TForm1::connectStatsButtons()
{
    StatsButton1 = new QPushButton(QStringLiteral("统计"), Panel10);
    StatsButton1->setObjectName(QStringLiteral("StatsButton1"));
    Panel10->layout()->addWidget(StatsButton1);
    StatsButton2 = new QPushButton(QStringLiteral("统计"), cxTabSheet2);
    StatsButton2->setObjectName(QStringLiteral("StatsButton2"));
    StatsButton2->hide();
    cxTabSheet2->layout()->addWidget(StatsButton2);
    StatsAction1 = new QAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), QStringLiteral("聊天统计   "), this);
    StatsAction1->setObjectName(QStringLiteral("StatsAction1"));
    StatsAction1->setFont(app::uiFont(12));
    dxBarManager1Bar1->insertAction(dxBarButton19, StatsAction1);
    connect(StatsButton1, &QPushButton::clicked, this, &TForm1::StatsButton1Click);
    connect(StatsButton2, &QPushButton::clicked, this, &TForm1::StatsButton1Click);
    connect(StatsAction1, &QAction::triggered, this, &TForm1::StatsAction1Click);
}

void TForm1::StatsButton1Click()
{
    stats::StatsRequest request;
    // With the groups tab showing, the focused group row is counted. A focused row below zero
    // means nothing is focused, so nothing opens.
    if (cxPageControl1->currentWidget() == cxTabSheet2) {
        if (cxGridDBTableView3->focusedRow() < 0)
            return;
        const store::GroupRow row = store::groupRowAt(m_records.UniQ4.result(), m_records.account.generation,
                                                      cxGridDBTableView3->focusedRow());
        // The row's discussion flag picks Scope::Discussion over Scope::Group; the row's code
        // names it in both cases.
        request.scope = row.discussion ? stats::Scope::Discussion : stats::Scope::Group;
        request.code = row.code;
    } else {
        // On any other tab the current friend is counted. An empty friend code means no friend is
        // chosen, and nothing opens.
        if (m_records.conversation.currentFriend.isEmpty())
            return;
        request.scope = stats::Scope::Friend;
        request.code = m_records.conversation.currentFriend;
    }
    // The window also receives the account's conversation names, as store::conversationNames lists
    // them.
    stats::openStatsWindow(this, m_records.account, request, store::conversationNames(m_records, m_records.account));
}

void TForm1::StatsAction1Click()
{
    // Whole-account statistics need the records connection open. While UniC1 is closed, the
    // warning asks the user to read the records first.
    if (!m_records.UniC1.isOpen()) {
        platform::warn(this, QStringLiteral("请先读取QQ记录！"));
        return;
    }
    // A default StatsRequest, with no scope or code set, is what opens the whole-account
    // statistics.
    stats::openStatsWindow(this, m_records.account, stats::StatsRequest(),
                           store::conversationNames(m_records, m_records.account));
}
