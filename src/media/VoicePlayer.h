#pragma once
// TForm10, the voice player: decodes a voice file to a temporary WAV, draws its level
// curve, plays it with a marker running along the curve, and can pause, replay and save.
#include "media/AudioLayer.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace media {

// PaintBox1: paints the level picture stretched over its whole area.
class LevelPaintBox : public QWidget {
public:
    explicit LevelPaintBox(QWidget* parent = nullptr) : QWidget(parent) {}
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

}  // namespace media

class TForm10 : public QDialog {
    Q_OBJECT
public:
    // Sets up the marker and an empty level picture, checks the audio layer's version
    // and opens the default output device at 44 100 Hz.
    explicit TForm10(QWidget* owner = nullptr);
    ~TForm10() override;

    static TForm10* instance();  // the open player, or null

    // Decodes ML's voice file, draws the level picture and starts playing. Runs once,
    // right after the window is first shown.
    void FormShow();

    void cxButton1Click();  // "播放"
    void cxButton2Click();  // "暂停"
    void BitBtn5Click();    // "保存wav"
    void Timer1Timer();     // the marker
    void Timer2Timer();     // close after playing

    const QString& decoderResult() const { return m_result; }
    const std::vector<std::uint32_t>& levels() const { return m_levels; }
    media::audio::Handle playStream() const { return m_play; }
    std::uint32_t playLength() const { return m_length; }

    QWidget* blackArea;
    media::LevelPaintBox* PaintBox1;
    QWidget* Shape1;
    QPushButton* cxButton1;
    QPushButton* cxButton2;
    QPushButton* BitBtn5;
    QPushButton* BitBtn2;
    QCheckBox* cxCheckBox2;
    QLabel* thanksLabel;
    QLabel* ML;
    QTimer* Timer1;
    QTimer* Timer2;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncStart();
    void syncEnd();
    void FormClose();
    void moveMarker(int left);

    QString m_result;
    media::audio::Handle m_play = 0;
    std::uint32_t m_length = 0;
    std::vector<std::uint32_t> m_levels;
    bool m_shown = false;
    bool m_closed = false;
    bool m_audioInitFailed = false;
    QString m_audioInitError;  // the audio system's reason
};

namespace media {
// Opens the player modally on a voice file; when one is open, only brings it to the front.
void showVoicePlayer(const QString& voicePath, QWidget* owner);
}  // namespace media
