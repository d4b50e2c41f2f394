// Search of all conversations (the scope box beside "倒序"), its date range, opening a found
// message in its conversation, and the jump to a date in the message views.
#include "app/MainWindow.h"

#include "app/BusyNotice.h"
#include "app/FriendListModel.h"
#include "app/QueryModel.h"
#include "platform/MessageBox.h"
#include "store/Account.h"
#include "store/Conversations.h"
#include "store/DateJump.h"
#include "store/Search.h"
#include "store/SearchAll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>

#include <optional>

namespace {
QDateEdit* dateBox(QWidget* parent, const char* name)
{
    // Each box starts at today, shows year-month-day, and has a calendar popup.
    auto* box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    return box;
}
}  // namespace

QWidget* TForm1::buildDateBar()
{
    // The bar has no parent here; whoever calls this places it.
    Panel11 = new QWidget;
    Panel11->setObjectName(QStringLiteral("Panel11"));
    auto* row = new QHBoxLayout(Panel11);
    row->setContentsMargins(4, 1, 4, 1);
    row->setSpacing(6);

    Panel12 = new QWidget(Panel11);
    Panel12->setObjectName(QStringLiteral("Panel12"));
    auto* range = new QHBoxLayout(Panel12);
    range->setContentsMargins(0, 0, 0, 0);
    range->setSpacing(4);
    CheckBox3 = new QCheckBox(QStringLiteral("时间范围"), Panel12);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setToolTip(QStringLiteral("只搜索这两天之间（含）的记录"));
    DateEdit1 = dateBox(Panel12, "DateEdit1");
    DateEdit2 = dateBox(Panel12, "DateEdit2");
    range->addWidget(CheckBox3);
    range->addWidget(new QLabel(QStringLiteral("从"), Panel12));
    range->addWidget(DateEdit1);
    range->addWidget(new QLabel(QStringLiteral("到"), Panel12));
    range->addWidget(DateEdit2);
    row->addWidget(Panel12);
    // The stretch keeps the search range at the left and the date jump at the right.
    row->addStretch(1);

    row->addWidget(new QLabel(QStringLiteral("跳到日期"), Panel11));
    DateEdit3 = dateBox(Panel11, "DateEdit3");
    DateEdit3->setToolTip(QStringLiteral("定位到这一天的第一条记录"));
    row->addWidget(DateEdit3);
    return Panel11;
}

void TForm1::connectSearchAllHandlers()
{
    m_allResultRows = new app::QueryModel(m_records.UniQAll, app::itemFieldsOf(core::allConversationsColumns()), this);
    // The all-results view gets the same cell colouring as the friend message view.
    cxGridDBTableView6->attachModel(m_allResultRows);
    cxGridDBTableView6->setCustomDrawCell(
        [this](app::GridView* sender, app::CustomDrawCell& cell) { cxGridDBTableView1CustomDrawCell(sender, cell); });
    connect(cxGridDBTableView6, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openFoundMessage(index.row()); });
    // Every date change jumps, except the change startDateBoxes makes under a signal blocker.
    connect(DateEdit3, &QDateEdit::dateChanged, this, &TForm1::jumpToDate);
}

void TForm1::showAllResults(bool shown)
{
    // The count above the view is the one of what it shows.
    if (m_allResultsShown && !shown)
        Label1->setText(m_friendCountLabel);
    m_allResultsShown = shown;
    // On the groups tab both friend views are hidden whatever shown is; on the friends tab exactly
    // one of the two is visible.
    const bool friendsTab = cxPageControl1->currentWidget() == cxTabSheet1;
    cxGridDBTableView6->setVisible(shown && friendsTab);
    cxGridDBTableView1->setVisible(!shown && friendsTab);
}

void TForm1::searchAllConversations()
{
    store::SearchAllRequest request;
    request.keyword = Edit1->text();
    request.newestFirst = CheckBox1->isChecked();
    if (CheckBox3->isChecked()) {
        request.range.from = DateEdit1->date();
        request.range.to = DateEdit2->date();
        // A reversed range is refused before any search runs. With the range box unchecked, the
        // range is left as the request starts it.
        if (request.range.from > request.range.to) {
            platform::warn(this, store::dateRangeReversedMessage());
            return;
        }
    }
    // The first search of an account builds its index: the busy notice shows how far it is.
    std::optional<app::BusyNotice> busy;
    const QString building = QStringLiteral("正在建立搜索索引，请稍候...");
    store::IndexBuildHooks hooks;
    // The notice only appears if an index build starts. Progress reported before that is ignored,
    // because busy is still empty.
    hooks.started = [&] { busy.emplace(this, building); };
    hooks.progress = [&](int percent) {
        if (busy)
            busy->setText(QStringLiteral("正在建立搜索索引 %1%，请稍候...").arg(percent));
    };
    const store::AccountState& account = m_records.account;
    const store::SearchAllResult found = store::searchAll(
        m_records, account, request, store::conversationNames(m_records, account), m_records.UniQAll, hooks);
    // The notice comes down before the results and their count are shown.
    busy.reset();
    // Results from all conversations do not use the friend search's context mode; N1Click routes
    // them through m_allResultsShown.
    m_searchMode = false;
    Label1->setText(found.countLabel);
    showAllResults(true);
}

void TForm1::openFoundMessage(int row)
{
    const store::ResultTable& hits = m_records.UniQAll.result();
    // Rows outside the hit table, such as -1 when nothing is focused, are ignored.
    if (row < 0 || row >= hits.rowCount())
        return;
    auto value = [&](const char* name) { return hits.value(row, hits.columnIndex(QString::fromLatin1(name))); };
    const int kind = value("convKind").toInt();
    const QString code = value("convCode").toString();
    const QVariant msgId = value("msgId"), time = value("time"), content = value("content");

    if (kind == store::kFriendConversation) {
        const QVector<store::FriendRow>& friends = m_friendListRows->rows();
        int at = -1;
        // The loop stops at the first friend whose number matches, because the test requires at to
        // still be negative.
        for (int i = 0; i < friends.size() && at < 0; ++i)
            if (friends[i].qq == code)
                at = i;
        if (at < 0) {
            platform::warn(this, store::contextRefusedMessage());
            return;
        }
        // Focusing the friend and then calling serh0 loads that conversation; the hit is then
        // found in its paged rows by kind, id, time and content.
        cxGrid1TableView1->focusRow(at, true);
        serh0();
        const int found = store::findFoundMessageRow(m_records.UniQ1.pages(), kind, msgId, time, content);
        if (found >= 0)
            cxGridDBTableView1->focusRow(found, true);
    } else {
        const int generation = m_records.account.generation;
        const store::ResultTable& groups = m_records.UniQ4.result();
        int at = -1;
        // Both the code and the discussion flag must match, so a group and a discussion that share
        // a code stay apart.
        for (int i = 0; i < groups.rowCount() && at < 0; ++i)
            if (const store::GroupRow g = store::groupRowAt(groups, generation, i);
                g.code == code && g.discussion == (kind == store::kDiscussionConversation))
                at = i;
        if (at < 0) {
            platform::warn(this, store::contextRefusedMessage());
            return;
        }
        // All-results mode is left before the tab changes, so the friend count comes back and the
        // friend views are hidden.
        showAllResults(false);
        cxPageControl1->setCurrentWidget(cxTabSheet2);
        cxGridDBTableView3->focusRow(at, true);
        serh8();
        const int found = store::findFoundMessageRow(m_records.UniQ5.pages(), kind, msgId, time, content);
        if (found >= 0)
            cxGridDBTableView4->focusRow(found, true);
    }
    m_searchMode = false;
}

void TForm1::showFriendCount(const QString& label)
{
    // The stored label is what showAllResults(false) puts back into Label1.
    m_friendCountLabel = label;
    Label1->setText(label);
}

// The date boxes start at the shown conversation's days rather than today: the jump at its
// first day (without jumping), and the search range, while it is not in use, across it.
void TForm1::startDateBoxes(const store::Query& rows)
{
    QDate first, last;
    // A conversation with no dated rows leaves all three boxes as they were. Paged and unpaged
    // queries are measured from their own storage.
    if (!(rows.isPaged() ? store::daySpan(rows.pages(), &first, &last) : store::daySpan(rows.result(), &first, &last)))
        return;
    {
        // The blocker keeps this setDate from triggering jumpToDate.
        const QSignalBlocker quiet(DateEdit3);
        DateEdit3->setDate(first);
    }
    // A range the user has turned on is kept; only an unused range follows the shown conversation.
    if (!CheckBox3->isChecked()) {
        DateEdit1->setDate(first);
        DateEdit2->setDate(last);
    }
}

void TForm1::jumpToDate(const QDate& day)
{
    // The group message view is the default; on the friends tab the view and rows come from
    // whichever friend view is showing.
    app::GridView* view = cxGridDBTableView4;
    const store::Query* rows = &m_records.UniQ5;
    if (cxPageControl1->currentWidget() == cxTabSheet1) {
        view = m_allResultsShown ? cxGridDBTableView6 : cxGridDBTableView1;
        rows = m_allResultsShown ? &m_records.UniQAll : &m_records.UniQ1;
    }
    const int row = rows->isPaged() ? rows->pages().rowForDate(day) : store::rowForDate(rows->result(), day);
    // A negative row means the rows have no match for that day, and the focus stays where it is.
    if (row >= 0)
        view->focusRow(row, true);
}
