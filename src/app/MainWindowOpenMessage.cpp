// Double-clicks on the message views: the row's values go to the media windows.
#include "app/MainWindow.h"

#include "media/OpenMessage.h"
#include "media/PictureList.h"
#include "store/Database.h"

void TForm1::cxGridDBTableView1CellDblClick(const QModelIndex& index)
{
    // Items: 2 mes0, 4 msgId, 5 content, 6 type.
    const app::GridView* view = cxGridDBTableView1;
    const int row = index.row();
    media::MessageRow message;
    message.type = view->displayText(row, 6).toInt();
    message.mes0 = view->displayText(row, 2);
    message.content = view->displayText(row, 5);
    message.msgId = view->displayText(row, 4);
    media::openFriendMessage(message, media::pictureListFromResult(m_records.UniQPic1.result()),
                             media::mediaFoldersOf(m_records.account), m_viewerPosition, this);
}

void TForm1::cxGridDBTableView4CellDblClick(const QModelIndex& index)
{
    // The group view shows neither the kind nor the raw text: both come from the row itself.
    const store::ResultTable& rows = m_records.UniQ5.result();
    const int row = index.row();
    media::MessageRow message;
    message.type = rows.text(row, rows.columnIndex(QStringLiteral("sMsgType"))).toInt();
    message.mes0 = rows.text(row, rows.columnIndex(QStringLiteral("mes0")));
    message.content = rows.text(row, rows.columnIndex(QStringLiteral("strMsg")));
    message.msgId = rows.text(row, rows.columnIndex(QStringLiteral("msgId")));
    media::openGroupMessage(message, media::mediaFoldersOf(m_records.account), m_viewerPosition, this);
}
