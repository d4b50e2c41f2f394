// The conversation of the focused friend (with its head picture, picture list and count
// label) and of the focused group, the group list, the list handlers, and the colouring of
// the message views' text by direction.
#include "app/MainWindow.h"

#include "app/FriendListModel.h"
#include "platform/LongJob.h"
#include "platform/MessageBox.h"
#include "store/Account.h"
#include "store/Conversations.h"
#include "store/HeadPicture.h"

#include <QLabel>
#include <QPixmap>

QString TForm1::focusedFriendQQ() const { return cxGrid1TableView1->displayText(cxGrid1TableView1->focusedRow(), 2); }

void TForm1::serh0()
{
    if (cxGrid1TableView1->rowCount() == 0)
        return;
    const platform::LongJob job;
    showAllResults(false);
    rpic();
    const store::FriendConversation shown =
        store::showFriendConversation(m_records, focusedFriendQQ(), store::Reading::Paged);
    showFriendCount(shown.countLabel);
    startDateBoxes(m_records.UniQ1);
}

void TForm1::rpic()
{
    Image1->clear();
    const int row = cxGrid1TableView1->focusedRow();
    const QString qq = cxGrid1TableView1->displayText(row, 2);
    const QString copy = store::copyHeadPicture(m_records.account, qq);
    QPixmap picture;
    if (!copy.isEmpty() && picture.load(copy))
        Image1->setPixmap(picture);
    Label3->setText(QStringLiteral("QQ:") + qq);
    Label2->setText(cxGrid1TableView1->displayText(row, 0));
}

void TForm1::serh8()
{
    if (cxGridDBTableView3->rowCount() == 0)
        return;
    const platform::LongJob job;
    const int generation = m_records.account.generation;
    const store::GroupRow group =
        store::groupRowAt(m_records.UniQ4.result(), generation, cxGridDBTableView3->focusedRow());
    // A group without messages may have no table at all: that stays silent. A table that
    // cannot be read is said, not shown as an empty conversation.
    QString failure;
    store::showGroupConversation(m_records, generation, group.code, group.discussion, &failure,
                                 store::Reading::Paged);
    if (!failure.isEmpty())
        platform::showEngineError(this, failure);
    startDateBoxes(m_records.UniQ5);
}

bool TForm1::LoadGroupList()
{
    const store::GroupListResult loaded = store::LoadGroupList(m_records, m_records.account.generation);
    cxGridDBTableView3->setItemShown(1, !loaded.lastChatHidden);
    if (!loaded.ok) {
        platform::showEngineError(this, loaded.error);
        return false;
    }
    return true;
}

void TForm1::cxGrid1TableView1CellClick() { serh0(); }
void TForm1::cxGrid1TableView1KeyUp() { serh0(); }
void TForm1::cxGridDBTableView3CellClick() { serh8(); }
void TForm1::cxGridDBTableView3KeyUp() { serh8(); }

// Both message views: the account owner's messages green, everything else maroon, in the
// columns captioned "内容" or with no caption.
void TForm1::cxGridDBTableView1CustomDrawCell(app::GridView* sender, app::CustomDrawCell& cell)
{
    app::directionTextColour(cell.caption, sender->displayText(cell.row, 1), &cell.textColour);
}
