/*
 * TForm3 is a picture dialog with two modes: tag 0 steps through a friend conversation's picture
 * list, and tag 88 shows a single group picture. The opener's ViewerPosition is held by reference.
 * On the first show, FormShow sets that position from the message id in ML, which must be filled
 * before exec. Then "<", ">" and the arrow keys move `index`, and showRow draws either the picture
 * or a short video's or file's link entry. The bytes of the loaded picture are kept for saving.
 * g_form3 lets showFriendPicture and showGroupPicture raise an open viewer rather than open a
 * second one.
 */
#include "media/PictureViewer.h"

#include "media/PictureBox.h"
#include "media/WindowFont.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A QPointer that turns null when the viewer is destroyed, so instance() never hands out a deleted
// form.
QPointer<TForm3> g_form3;

// While a browsing viewer exists, every key press of the application passes here: the
// Left and Right arrows step the viewer and go no further.
class ArrowKeys : public QObject {
public:
    // Parented to the form so it dies with it; the form's destructor removes it from the
    // application first.
    ArrowKeys(TForm3* form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses are inspected. A handled arrow returns true, so no other widget of the
        // application sees it while a browsing viewer lives.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left) {
                m_form->arrowLeft();
                return true;
            }
            if (key == Qt::Key_Right) {
                m_form->arrowRight();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm3* m_form;
};

const QColor kTipMaroon(128, 0, 0);
const QColor kTipGreen(0, 128, 0);
const QColor kHintGrey(128, 128, 128);

// The directory part is kept by cutting the file name's length off the path, and only the name's
// last extension is replaced. For example, "/tmp/a.png" gives "/tmp/a.jpg", and "/tmp/x.y/a" gives
// "/tmp/x.y/a.jpg".
QString withJpgExtension(const QString& file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString base = dot < 0 ? name : name.left(dot);
    return file.left(file.size() - name.size()) + base + QStringLiteral(".jpg");
}
}  // namespace

TForm3::TForm3(int tag, media::PictureList pictures, media::MediaFolders folders, media::ViewerPosition& position,
               QWidget* owner)
    : QDialog(owner),
      m_tag(tag),
      m_pictures(std::move(pictures)),
      m_folders(std::move(folders)),
      m_position(position)
{
    setWindowTitle(QStringLiteral("图片展示"));
    setFont(media::windowFont(12));
    resize(381, 516);

    Panel3 = new QWidget(this);
    sb1 = new QToolButton(Panel3);
    sb1->setText(QStringLiteral("<"));
    sb2 = new QToolButton(Panel3);
    sb2->setText(QStringLiteral(">"));
    hintLabel = new QLabel(QStringLiteral("可以使用键盘“←”，“→”进行浏览"), Panel3);
    hintLabel->setStyleSheet(QStringLiteral("color: %1;").arg(kHintGrey.name()));
    auto* top = new QHBoxLayout(Panel3);
    top->setContentsMargins(6, 4, 6, 4);
    top->addWidget(sb1);
    top->addWidget(sb2);
    top->addSpacing(8);
    top->addWidget(hintLabel, 1);

    ptip = new QWidget(this);
    Labeltip = new QLabel(ptip);
    Labeltip->setAlignment(Qt::AlignCenter);
    auto* tip = new QHBoxLayout(ptip);
    tip->setContentsMargins(4, 2, 4, 2);
    tip->addWidget(Labeltip);
    ptip->hide();

    Image1 = new media::PictureBox(this);

    BitBtn5 = new QPushButton(QStringLiteral("保存图片"), this);
    BitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    ML = new QLabel(this);
    ML->hide();
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 4, 6, 6);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn5);
    bottom->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel3);
    layout->addWidget(ptip);
    layout->addWidget(Image1, 1);
    layout->addLayout(bottom);

    connect(sb1, &QToolButton::clicked, this, &TForm3::sb1Click);
    connect(sb2, &QToolButton::clicked, this, &TForm3::sb2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm3::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::close);
    connect(Image1, &media::PictureBox::clicked, this, &TForm3::close);
    // The tip's link opens the file showAttachment found; when the entry failed, m_attachment is
    // empty and the click does nothing.
    connect(Labeltip, &QLabel::linkActivated, this, [this] {
        if (!m_attachment.isEmpty())
            platform::openLocalPath(m_attachment);
    });

    // Only browsing viewers catch the arrow keys; a single-picture viewer hides the navigation
    // bar.
    if (m_tag == 0) {
        m_arrowKeys = new ArrowKeys(this);
        qApp->installEventFilter(m_arrowKeys);
    } else {
        Panel3->hide();
    }
    // Points at the most recently constructed viewer.
    g_form3 = this;
}

TForm3::~TForm3()
{
    // The filter is removed before child objects, itself included, are destroyed.
    if (m_arrowKeys)
        qApp->removeEventFilter(m_arrowKeys);
}

TForm3* TForm3::instance() { return g_form3; }

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown keeps a later re-show from resetting the position.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm3::FormShow()
{
    // A single-picture viewer leaves the opener's position untouched.
    if (m_tag != 0)
        return;
    media::ViewerPosition& position = m_position;
    if (m_pictures.empty()) {
        // Nothing to step through: the position must not point into an earlier list.
        position = {};
        sb1->setEnabled(false);
        sb2->setEnabled(false);
        return;
    }
    // For example, with 5 pictures and ML's id at index 4, ">" is disabled and "<" stays enabled;
    // with one picture, both are disabled.
    position.count = int(m_pictures.size());
    // A message missing from the list starts the viewer at the first picture.
    position.index = std::max(0, media::pictureIndexOf(m_pictures, ML->text()));
    if (position.index == 0)
        sb1->setEnabled(false);
    if (position.index == position.count - 1)
        sb2->setEnabled(false);
    showRow(position.index);
}

void TForm3::showRow(int index)
{
    if (index < 0 || index >= int(m_pictures.size()))
        return;
    const media::PictureRow& row = m_pictures[size_t(index)];
    // Short videos (181) and files (4) have no picture to draw, so they show a link entry instead.
    if (row.type == 181 || row.type == 4)
        showAttachment(row);
    else
        ShowPic(row.content);
}

void TForm3::showAttachment(const media::PictureRow& row)
{
    clearPicture();
    const QString what = row.type == 181 ? QStringLiteral("短视频") : QStringLiteral("文件");
    // A file's content is cut at the first '|', and the part after the last '/' is taken. For
    // example, "dir/a.txt|123" gives "a.txt"; a short video's content is used whole.
    const QString name =
        row.type == 181 ? row.content : row.content.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('/'), -1);
    m_attachment = media::attachedFile(row.type, row.content, m_folders);
    if (m_attachment.isEmpty()) {
        showTip(QStringLiteral("该") + what + QStringLiteral("没有传输成功：") + name, kTipMaroon);
        return;
    }
    // showTip sets the colour and shows the panel, and then the text is replaced by rich text with
    // a link. The name is HTML-escaped so markup in a file name shows as text.
    showTip(what + QStringLiteral("："), kTipGreen);
    Labeltip->setTextFormat(Qt::RichText);
    Labeltip->setText(what + QStringLiteral("：<a href=\"open\">") + name.toHtmlEscaped() + QStringLiteral("</a>"));
}

void TForm3::ShowPic(const QString& c)
{
    const QString file = media::findPictureFile(c, m_folders);
    if (!file.isEmpty()) {
        loadPicture(file);
        return;
    }
    // Which tip is shown depends on the content lacking "<img>" and the folders' generation being
    // 2.
    const bool builtInFace = !c.contains(QLatin1String("<img>")) && m_folders.generation == 2;
    showTip(builtInFace ? QStringLiteral("该图片为自带表情图片，使用一键传输可正常显示")
                        : QStringLiteral("该图片没有传输成功"),
            kTipMaroon);
    clearPicture();
}

bool TForm3::loadPicture(const QString& file)
{
    // An unreadable file leaves the bytes empty, so fromData gives a null image and the box is
    // cleared.
    QFile in(file);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull()) {
        clearPicture();
        return false;
    }
    // The bytes are kept only when they decode, so the save button never writes undecodable data.
    m_bytes = bytes;
    Image1->setPicture(picture);
    return true;
}

void TForm3::clearPicture()
{
    m_bytes.clear();
    Image1->setPicture(QImage());
}

void TForm3::showTip(const QString& text, const QColor& colour)
{
    Labeltip->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    Labeltip->setTextFormat(Qt::PlainText);
    Labeltip->setText(text);
    ptip->show();
}

void TForm3::hideTip()
{
    ptip->hide();
    Labeltip->clear();
}

void TForm3::sb1Click()
{
    media::ViewerPosition& position = m_position;
    // The guard keeps index within 1..count-1. For example, with count 3 and index 1, the step
    // goes to 0 and disables "<".
    if (position.index <= 0 || position.index >= position.count)
        return;
    if (position.index == 1)
        sb1->setEnabled(false);
    sb2->setEnabled(true);
    hideTip();
    --position.index;
    showRow(position.index);
}

void TForm3::sb2Click()
{
    media::ViewerPosition& position = m_position;
    // For example, with count 3 and index 1, the step goes to 2 and disables ">".
    if (position.index < 0 || position.index >= position.count - 1)
        return;
    if (position.index == position.count - 2)
        sb2->setEnabled(false);
    sb1->setEnabled(true);
    hideTip();
    ++position.index;
    showRow(position.index);
}

void TForm3::arrowLeft()
{
    // At the first picture (or in an empty list) the key only shows a tip, because sb1Click would
    // do nothing.
    if (m_position.index <= 0)
        showTip(QStringLiteral("已经是第一张了！"), kTipGreen);
    else
        sb1Click();
}

void TForm3::arrowRight()
{
    const media::ViewerPosition& position = m_position;
    // With count 0 the test is 0 < -1, so the last-picture tip is shown.
    if (position.index < position.count - 1)
        sb2Click();
    else
        showTip(QStringLiteral("已经是最后一张了！"), kTipGreen);
}

void TForm3::BitBtn5Click()
{
    // Nothing is loaded when a tip replaced the picture or an attachment entry is shown.
    if (m_bytes.isEmpty()) {
        platform::warn(this, QStringLiteral("没有可保存的图片"));
        return;
    }
    const QString chosen =
        platform::chooseSaveFile(this, QStringLiteral("保存图片"), QString(), QStringLiteral("JPEG Image File (*.jpg)"),
                                 nullptr, QStringLiteral(".jpg"));
    if (chosen.isEmpty())
        return;
    // Written as loaded: a PNG keeps its PNG bytes under the .jpg name.
    QFile out(withJpgExtension(chosen));
    // The error text comes from the QFile.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        platform::fail(this, QStringLiteral("保存图片失败：") + out.errorString());
        return;
    }
    // A short write or a failed flush removes the partial file.
    if (out.write(m_bytes) != m_bytes.size() || !out.flush()) {
        platform::fail(this, QStringLiteral("保存图片失败：") + out.errorString());
        out.remove();
    }
}

namespace media {
namespace {
// Raises whichever viewer exists, whatever its tag.
bool raiseOpenViewer()
{
    if (TForm3* open = TForm3::instance()) {
        open->raise();
        open->activateWindow();
        return true;
    }
    return false;
}
}  // namespace

void showFriendPicture(const QString& msgId, const PictureList& pictures, const MediaFolders& folders,
                       ViewerPosition& position, QWidget* owner)
{
    if (raiseOpenViewer())
        return;
    // ML is filled before exec because FormShow runs from the first showEvent inside exec.
    QPointer<TForm3> form = new TForm3(0, pictures, folders, position, owner);
    form->ML->setText(msgId);
    form->exec();
    // If the owner deleted the form during exec, the QPointer is null and deleting null does
    // nothing.
    delete form.data();
}

void showGroupPicture(const QString& file, const MediaFolders& folders, ViewerPosition& position, QWidget* owner)
{
    if (raiseOpenViewer())
        return;
    // The file is loaded before exec; FormShow returns at once for tag 88, so the picture stays as
    // loaded.
    QPointer<TForm3> form = new TForm3(88, PictureList(), folders, position, owner);
    form->loadPicture(file);
    form->exec();
    delete form.data();
}

}  // namespace media
