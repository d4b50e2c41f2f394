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
    const store::Query& query = m_records.UniQ5;
    const int row = index.row();
    auto text = [&](const QString& name) {
        if (query.isPaged())
            return query.pages().text(row, query.pages().columnIndex(name));
        return query.result().text(row, query.result().columnIndex(name));
    };
    media::MessageRow message;
    message.type = text(QStringLiteral("sMsgType")).toInt();
    message.mes0 = text(QStringLiteral("mes0"));
    message.content = text(QStringLiteral("strMsg"));
    message.msgId = text(QStringLiteral("msgId"));
    media::openGroupMessage(message, media::mediaFoldersOf(m_records.account), m_viewerPosition, this);
}
