#pragma once
// TForm3, the picture viewer. With tag 0 it steps through the pictures of a friend
// conversation ("<", ">", the arrow keys); with tag 88 it shows one group picture.
#include "media/MediaFiles.h"
#include "media/PictureList.h"

#include <QByteArray>
#include <QColor>
#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace media {
class PictureBox;
}

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // tag 0: browsing `pictures` (the top bar shown); tag 88: a single picture. `position`
    // belongs to the opener and outlives the window.
    TForm3(int tag, media::PictureList pictures, media::MediaFolders folders, media::ViewerPosition& position,
           QWidget* owner = nullptr);
    ~TForm3() override;

    static TForm3* instance();  // the open viewer, or null
    int tag() const { return m_tag; }

    // Opening: with tag 0, finds ML's message in the list, sets the viewer position and
    // the buttons, and shows that picture. Runs on the first show.
    void FormShow();
    // Looks the picture of content `c` up and shows it, or the tip why it is missing.
    void ShowPic(const QString& c);
    // Loads a picture file into the box; false (box empty) when it cannot be decoded.
    bool loadPicture(const QString& file);

    void sb1Click();      // "<"
    void sb2Click();      // ">"
    void BitBtn5Click();  // "保存图片"
    void arrowLeft();
    void arrowRight();

    // The bytes of the shown picture as they were loaded (empty when none is shown).
    const QByteArray& pictureBytes() const { return m_bytes; }

    QWidget* Panel3;
    QToolButton* sb1;
    QToolButton* sb2;
    QLabel* hintLabel;
    QWidget* ptip;
    QLabel* Labeltip;
    media::PictureBox* Image1;
    QPushButton* BitBtn5;
    QPushButton* BitBtn2;
    QLabel* ML;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTip(const QString& text, const QColor& colour);
    void hideTip();
    void clearPicture();
    void showRow(int index);
    // A short video's or file's entry among the pictures: its name, a link that opens the file.
    void showAttachment(const media::PictureRow& row);

    int m_tag;
    media::PictureList m_pictures;
    media::MediaFolders m_folders;
    media::ViewerPosition& m_position;
    QByteArray m_bytes;
    QString m_attachment;  // the file the tip's link opens
    QObject* m_arrowKeys = nullptr;
    bool m_shown = false;
};

namespace media {

// Opens the viewer with tag 0 on the picture of message `msgId` from `pictures`.
void showFriendPicture(const QString& msgId, const PictureList& pictures, const MediaFolders& folders,
                       ViewerPosition& position, QWidget* owner);
// Opens the viewer with tag 88 on one group picture file.
void showGroupPicture(const QString& file, const MediaFolders& folders, ViewerPosition& position, QWidget* owner);

}  // namespace media
