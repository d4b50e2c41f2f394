/*
 * Opens a double-clicked message row in the window that suits its type. Text and video-call rows
 * show the view's text in the text window. Pictures go to the picture viewer: friend pictures by
 * message id within the conversation's picture list, group pictures by the file their content
 * resolves to. Voice files go to the voice player (friends) or the desktop's default program
 * (groups), and short videos and files go to the viewer or the default program. Any other type
 * shows the row's raw content.
 */
#include "media/OpenMessage.h"

#include "media/MediaFiles.h"
#include "media/PictureViewer.h"
#include "media/TextWindow.h"
#include "media/VoicePlayer.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QFileInfo>

namespace media {
namespace {
// The values `row.type` is compared with; short videos (181) and files (4) share the friend view's
// picture path below.
enum Kind { Text = 0, Picture = 1, Voice = 3, File = 4, VideoCall = 12, ShortVideo = 181 };

// An empty path is rejected before QFileInfo is built, and a directory at the path does not count
// as a file.
bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }
}  // namespace

void openFriendMessage(const MessageRow& row, const PictureList& pictures, const MediaFolders& folders,
                       ViewerPosition& position, QWidget* owner)
{
    switch (row.type) {
    case Text:
    case VideoCall:
        showTextWindow(row.mes0, owner);
        break;
    case Picture:
        showFriendPicture(row.msgId, pictures, folders, position, owner);
        break;
    // A row absent from the list (pictureIndexOf gives -1) falls back to the view's shown text.
    case ShortVideo:
    case File:
        // Stepped through with the pictures where the list holds them.
        if (pictureIndexOf(pictures, row.msgId) >= 0)
            showFriendPicture(row.msgId, pictures, folders, position, owner);
        else
            showTextWindow(row.mes0, owner);
        break;
    case Voice: {
        // The voice file is looked up from the media folder and the row's content; when it is
        // missing the user is warned instead of opening a player.
        const QString voice = voiceFilePath(folders.mediaFolder, row.content);
        if (fileExists(voice))
            showVoicePlayer(voice, owner);
        else
            platform::warn(owner, QStringLiteral("该条语音丢失，请尝试重新导出！"));
        break;
    }
    // Unknown types show `content`, not `mes0`.
    default:
        showTextWindow(row.content, owner);
        break;
    }
}

void openGroupMessage(const MessageRow& row, const MediaFolders& folders, ViewerPosition& position, QWidget* owner)
{
    switch (row.type) {
    case Text:
    case VideoCall:
        showTextWindow(row.mes0, owner);
        break;
    case Picture: {
        // An empty name means no local file was found for the picture, so only a notice appears.
        const QString file = groupPictureFile(row.content, folders);
        if (!file.isEmpty())
            showGroupPicture(file, folders, position, owner);
        else
            platform::notify(owner, QStringLiteral("图片文件丢失或未成功下载"));
        break;
    }
    case Voice: {
        const QString voice = voiceFilePath(folders.mediaFolder, row.content);
        // Unlike the friend view, a missing group voice file does nothing at all.
        if (fileExists(voice))
            platform::openLocalPath(voice);
        break;
    }
    case ShortVideo:
    case File: {
        // attachedFile is given the type so short videos and files are resolved differently; an
        // empty result shows the text instead.
        const QString file = attachedFile(row.type, row.content, folders);
        if (!file.isEmpty())
            platform::openLocalPath(file);
        else
            showTextWindow(row.mes0, owner);
        break;
    }
    default:
        showTextWindow(row.content, owner);
        break;
    }
}

}  // namespace media
