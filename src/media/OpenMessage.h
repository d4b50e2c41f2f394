#pragma once
// Opening a message on a double-click in either message view: a text in the text window,
// a picture in the picture viewer, a voice message in the voice player (friends) or in the
// desktop's default program (groups). The main window forwards the clicked row's values.
#include "media/MediaFiles.h"
#include "media/PictureList.h"

#include <QString>

class QWidget;

namespace media {

// The values of the double-clicked row that opening a message needs.
struct MessageRow {
    int type = 0;     // `type` of a friend message, `sMsgType` of a group message
    QString mes0;     // the view's shown text
    QString content;  // `content` of a friend message, `strMsg` of a group message
    QString msgId;    // the message id (friend pictures)
};

// Friend message view double-click. `pictures` is the conversation's picture list,
// `folders` those of the account read, `position` the opener's picture viewer position.
void openFriendMessage(const MessageRow& row, const PictureList& pictures, const MediaFolders& folders,
                       ViewerPosition& position, QWidget* owner);

// Group message view double-click.
void openGroupMessage(const MessageRow& row, const MediaFolders& folders, ViewerPosition& position, QWidget* owner);

}  // namespace media
