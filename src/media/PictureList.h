#pragma once
// The picture list of a friend conversation (content and message id of each picture
// message, oldest first) and the viewer position that outlives each viewer window.
#include <QString>

#include <vector>

namespace store {
class ResultTable;
}

namespace media {

struct PictureRow {
    QString content;
    QString msgId;
    int type = 1;  // 1 a picture; 181 a short video and 4 a file, shown as their entry
};
using PictureList = std::vector<PictureRow>;

// The rows of the picture list query, by its columns "content", "msgId" and "type" (pictures
// when it has none).
PictureList pictureListFromResult(const store::ResultTable& table);

// Index of the first row whose message id equals `msgId` as a value (numbers compared as
// numbers); -1 when there is none.
int pictureIndexOf(const PictureList& pictures, const QString& msgId);

// The current index into the picture list and the number of pictures (0 and 0 at start-up).
// The main window keeps one for the whole run and hands it to every viewer it opens.
struct ViewerPosition {
    int index = 0;
    int count = 0;
};

}  // namespace media
