// The search button and the context command "查看该条记录的上下文".
#include "app/MainWindow.h"

#include "platform/MessageBox.h"
#include "store/Search.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

void TForm1::BitBtn6Click()
{
    // Index 1 of the scope box means all conversations, which takes its own path and skips the
    // focused-friend search.
    if (ComboBox4->currentIndex() == 1) {
        searchAllConversations();
        return;
    }
    // With no friends loaded there is no conversation to search.
    if (cxGrid1TableView1->rowCount() == 0)
        return;
    // Leaving the all-results view first brings back the friend message view and its count before
    // the new count is set.
    showAllResults(false);
    const store::SearchResult found = store::serh(m_records, Edit1->text(), store::MessageKinds::TextOnly,
                                                  store::messageOrder(CheckBox1->isChecked()), focusedFriendQQ(),
                                                  store::Reading::Paged);
    // N1Click only jumps to a message's context while this flag is set from a search.
    m_searchMode = found.searchMode;
    showFriendCount(found.countLabel);
}

void TForm1::N1Click()
{
    // While all results are shown, the context command opens the focused hit in its own
    // conversation.
    if (m_allResultsShown && cxGridDBTableView6->isVisible()) {
        if (cxGridDBTableView6->focusedRow() < 0)
            platform::warn(this, store::contextRefusedMessage());
        else
            openFoundMessage(cxGridDBTableView6->focusedRow());
        return;
    }
    const int row = cxGridDBTableView1->focusedRow();
    if (!m_searchMode || row < 0) {
        platform::warn(this, store::contextRefusedMessage());
        return;
    }
    // Column 4 holds the message id. After serh0 reloads the full conversation, that id finds the
    // same message among the paged rows.
    const QString msgId = cxGridDBTableView1->displayText(row, 4);
    serh0();
    const int found = store::findMessageRow(m_records.UniQ1.pages(), msgId);
    if (found >= 0)
        cxGridDBTableView1->focusRow(found, true);
    // Context mode ends after one jump; another search is needed to use it again.
    m_searchMode = false;
}
