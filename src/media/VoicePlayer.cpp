/*
 * TForm10 plays one voice message. The constructor builds a fixed-size window and initialises
 * audio. The first show queues FormShow, which decodes ML's voice path to a temporary WAV, opens a
 * stream on it, and registers syncs that queue syncStart and syncEnd onto the GUI thread. It then
 * draws the level picture, starts playback, and starts Timer1, which moves the yellow marker.
 * FormClose runs once, from done or the destructor: it saves the checkbox setting, frees audio and
 * deletes the temporary WAV. showVoicePlayer opens the window modally or raises the one that is
 * open.
 */
#include "media/VoicePlayer.h"

#include "core/Settings.h"
#include "media/LevelCurve.h"
#include "media/VoiceDecoder.h"
#include "media/WindowFont.h"
#include "platform/FileDialog.h"
#include "platform/LongJob.h"
#include "platform/MessageBox.h"
#include "platform/SaveFile.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

namespace audio = media::audio;

namespace {
// A QPointer, so instance() returns null once the player is deleted.
QPointer<TForm10> g_form10;

// Controls are placed by absolute geometry; the window has no layout.
QPushButton* button(const QString& text, const QRect& geometry, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(geometry);
    return b;
}

}  // namespace

namespace media {

void LevelPaintBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

// The level picture is stretched over the whole box, unlike PictureBox, which keeps the aspect
// ratio.
void LevelPaintBox::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
}

}  // namespace media

TForm10::TForm10(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("语音"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(341, 116);
    setFont(media::windowFont(12));

    blackArea = new QWidget(this);
    blackArea->setGeometry(0, 0, 341, 57);
    blackArea->setAutoFillBackground(true);
    QPalette black = blackArea->palette();
    black.setColor(QPalette::Window, Qt::black);
    blackArea->setPalette(black);
    PaintBox1 = new media::LevelPaintBox(blackArea);
    PaintBox1->setGeometry(0, 0, 341, 57);
    Shape1 = new QWidget(blackArea);
    Shape1->setAutoFillBackground(true);
    QPalette yellow = Shape1->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    Shape1->setPalette(yellow);
    // The marker is 2 pixels wide and starts at the box's left edge, one pixel below its top.
    Shape1->setGeometry(PaintBox1->x(), PaintBox1->y() + 1, 2, PaintBox1->height() - 1);
    Shape1->raise();

    cxButton1 = button(QStringLiteral("播放"), QRect(6, 62, 62, 25), this);
    cxButton2 = button(QStringLiteral("暂停"), QRect(72, 62, 62, 25), this);
    BitBtn5 = button(QStringLiteral("保存wav"), QRect(138, 62, 72, 25), this);
    BitBtn2 = button(QStringLiteral("关闭"), QRect(273, 62, 62, 25), this);
    BitBtn2->setDefault(true);
    cxCheckBox2 = new QCheckBox(QStringLiteral("播放结束后关闭本窗口"), this);
    cxCheckBox2->setGeometry(6, 91, 200, 21);
    thanksLabel = new QLabel(QStringLiteral("Thanks SDL2"), this);
    thanksLabel->setGeometry(240, 91, 95, 21);
    thanksLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ML = new QLabel(this);
    ML->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setInterval(50);

    connect(cxButton1, &QPushButton::clicked, this, &TForm10::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &TForm10::cxButton2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm10::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm10::close);
    connect(Timer1, &QTimer::timeout, this, &TForm10::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm10::Timer2Timer);

    // A version mismatch only shows a failure box; construction continues and audio is still
    // initialised.
    if ((audio::getVersion() >> 16) != 0x0204)
        platform::fail(this, QStringLiteral("\"Bass.dll\" 文件版本不合适! "));
    // Told once the window stands where it is shown, so that the box is centred on it.
    m_audioInitFailed = !audio::init(-1, 44100);
    // The error text is kept for the message FormShow shows.
    if (m_audioInitFailed)
        m_audioInitError = audio::lastError();
    g_form10 = this;
}

TForm10::~TForm10() { FormClose(); }

TForm10* TForm10::instance() { return g_form10; }

void TForm10::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Decoding blocks; let the window appear first.
        QTimer::singleShot(0, this, &TForm10::FormShow);
    }
}

void TForm10::FormShow()
{
    // A window closed before the queued call ran does nothing.
    if (m_closed)
        return;
    if (m_audioInitFailed) {
        // Why there is no sound: no device (or no audio system) the program can play on.
        platform::showMessage(this, platform::BoxIcon::None, QString(),
                              QStringLiteral("初始化错误：没有可用的声音设备，语音仍可保存。\r") + m_audioInitError);
        // If the window was closed while the message box was open, it stops here.
        if (m_closed)
            return;
    }
    const QString path = ML->text();
    // The checkbox is restored from settings before the decode and defaults to unchecked.
    cxCheckBox2->setChecked(core::settings().readBool(core::keys::Global, core::keys::PlayOverC, false));

    {
        // The decode lets window messages run: a close asked for meanwhile waits for its end.
        const platform::LongJob job;
        m_result = media::AudToWav(path);
    }
    // On a decode code the window stays open without a stream, and saving later refuses.
    if (media::isDecoderCode(m_result)) {
        platform::fail(this, media::decoderCodeMessage(m_result));
        return;
    }
    m_play = audio::streamCreateFile(m_result, 0);
    // A zero handle means the WAV could not be opened as a stream.
    if (!m_play) {
        platform::fail(this, QStringLiteral("解码失败! Code:0002"));
        return;
    }
    m_length = std::uint32_t(audio::channelGetLength(m_play));
    // The syncs run on the audio thread, so they only queue the slot onto this object's thread
    // rather than touching widgets.
    audio::channelSetSync(m_play, audio::SyncPos, 0, [this](audio::Handle) {
        QMetaObject::invokeMethod(this, &TForm10::syncStart, Qt::QueuedConnection);
    });
    audio::channelSetSync(m_play, audio::SyncEnd, 0, [this](audio::Handle) {
        QMetaObject::invokeMethod(this, &TForm10::syncEnd, Qt::QueuedConnection);
    });

    PaintBox1->setPicture(QImage());
    // The box is emptied first, then filled with levels scanned over the stream's whole length.
    m_levels = media::scanLevels(m_result, audio::channelGetLength(m_play));
    PaintBox1->setPicture(media::drawLevelPicture(m_levels, PaintBox1->height()));

    audio::channelPlay(m_play, false);
    Timer1->start();
}

// `left` is measured from the paint box's left edge; the marker's y stays fixed.
void TForm10::moveMarker(int left) { Shape1->move(PaintBox1->x() + left, Shape1->y()); }

void TForm10::syncStart()
{
    cxButton1->setEnabled(false);
    cxButton2->setEnabled(true);
}

void TForm10::syncEnd()
{
    moveMarker(0);
    cxButton1->setEnabled(true);
    cxButton2->setEnabled(false);
    // Closing waits for Timer2's 50 ms tick instead of happening inside the sync slot.
    if (cxCheckBox2->isChecked())
        Timer2->start();
}

void TForm10::Timer1Timer()
{
    // For example, with length 1000, position 250 and a 341-pixel box, the marker moves to
    // int(85.25) = 85. A zero length is skipped to avoid dividing by zero.
    if (audio::channelIsActive(m_play) != audio::Playing || m_length == 0)
        return;
    const double played = double(audio::channelGetPosition(m_play)) / double(m_length);
    moveMarker(int(played * PaintBox1->width()));
}

void TForm10::Timer2Timer()
{
    Timer2->stop();
    close();
}

void TForm10::cxButton1Click()
{
    audio::channelPlay(m_play, false);
    Timer1->start();
    cxButton1->setEnabled(false);
    cxButton2->setEnabled(true);
}

void TForm10::cxButton2Click()
{
    audio::channelPause(m_play);
    // Timer1 is stopped so the marker stays where the pause left it.
    Timer1->stop();
    cxButton1->setEnabled(true);
    cxButton2->setEnabled(false);
}

void TForm10::BitBtn5Click()
{
    if (media::isDecoderCode(m_result)) {
        platform::warn(this, QStringLiteral("解码失败，无法保存！"));
        return;
    }
    const QString target = platform::chooseSaveFile(this, QStringLiteral("保存wav"), QString(),
                                                    QStringLiteral("WAV (*.wav)"), nullptr, QStringLiteral(".wav"));
    if (target.isEmpty())
        return;
    // Choosing the temporary WAV itself counts as saved without copying. Otherwise the success
    // notice appears only when copyReplacing succeeds.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(m_result).canonicalFilePath()
        || platform::copyReplacing(m_result, target))
        platform::notify(this, QStringLiteral("保存成功！"));
}

// Every way of ending the dialog goes through done, so FormClose runs before the dialog finishes.
void TForm10::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TForm10::FormClose()
{
    // m_closed makes the cleanup run once, although both done and the destructor call it.
    if (m_closed)
        return;
    m_closed = true;
    Timer1->stop();
    Timer2->stop();
    // The checkbox state is written back at each close.
    core::settings().writeBool(core::keys::Global, core::keys::PlayOverC, cxCheckBox2->isChecked());
    // Closing the device stops the audio thread, so no sync arrives after this.
    audio::free();
    m_play = 0;
    // Only a real path is deleted; a code is not a file.
    if (!m_result.isEmpty() && !media::isDecoderCode(m_result))
        QFile::remove(m_result);
}

namespace media {

void showVoicePlayer(const QString& voicePath, QWidget* owner)
{
    if (TForm10* open = TForm10::instance()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // A QPointer, so the delete below is a no-op if the owner destroyed the player during exec.
    QPointer<TForm10> form = new TForm10(owner);
    form->ML->setText(voicePath);
    form->exec();
    delete form.data();
}

}  // namespace media
