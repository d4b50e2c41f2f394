// TForm10 on real AMR clips, the real libAud.so and SDL's dummy driver.
#include "MediaTestData.h"

#include "core/Settings.h"
#include "media/MediaFiles.h"
#include "media/VoiceDecoder.h"
#include "media/VoicePlayer.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace audio = media::audio;
using platform::test::shownBoxes;

namespace {

// TearDown deletes the form, clears the decoder path and puts SDL_AUDIODRIVER back to "dummy",
// since two tests change it to "no-such-driver".
class VoicePlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::test::clearBoxes();
        platform::test::answerDialogs(true);  // no answer left over from another test
        media::test::setDecoderLibraryPath(mediatest::realDecoder());
    }
    void TearDown() override
    {
        delete form.data();
        media::test::setDecoderLibraryPath(QString());
        qunsetenv("SDL_AUDIODRIVER");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    // Opens the player on `voice` (not modally) and lets it decode.
    TForm10* open(const QString& voice)
    {
        form = new TForm10;
        form->ML->setText(voice);
        form->show();
        // open() waits until decoderResult() is non-empty, which is either a decoder code or a WAV
        // path; every later check assumes the decode is finished.
        EXPECT_TRUE(mediatest::waitUntil([&] { return !form->decoderResult().isEmpty(); }));
        return form;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& box : shownBoxes())
            texts << box.text;
        return texts;
    }
    mediatest::DataFolder data;
    QPointer<TForm10> form;
};

}  // namespace

TEST_F(VoicePlayer, DrawsOneLevelPer20msAndPlays)
{
    const QString voice = data.put("10001/Audio/three.amr", mediatest::amrClip(3000));
    TForm10* player = open(voice);
    EXPECT_TRUE(shownBoxes().empty());
    // One level per 20 ms plus one: 3000 ms gives 150 + 1 = 151, and the curve's picture is one
    // pixel wide per level and as tall as PaintBox1.
    EXPECT_EQ(player->levels().size(), 151u);
    EXPECT_EQ(player->PaintBox1->picture().width(), 151);
    EXPECT_EQ(player->PaintBox1->picture().height(), player->PaintBox1->height());
    // Playback starting on its own disables play (cxButton1) and enables pause (cxButton2).
    EXPECT_TRUE(mediatest::waitUntil([&] { return !player->cxButton1->isEnabled(); }));  // the start sync
    EXPECT_TRUE(player->cxButton2->isEnabled());
    EXPECT_EQ(audio::channelIsActive(player->playStream()), audio::Playing);
}

TEST_F(VoicePlayer, PauseThenPlayResumesWhereItStopped)
{
    TForm10* player = open(data.put("10001/Audio/p.amr", mediatest::amrClip(3000)));
    const audio::Handle play = player->playStream();
    // The test waits for a non-zero position so the pause is known to capture some progress.
    ASSERT_TRUE(mediatest::waitUntil([&] { return audio::channelGetPosition(play) > 0; }));
    player->cxButton2->click();
    EXPECT_TRUE(player->cxButton1->isEnabled());
    EXPECT_FALSE(player->cxButton2->isEnabled());
    EXPECT_FALSE(player->Timer1->isActive());
    const std::uint64_t paused = audio::channelGetPosition(play);
    ASSERT_GT(paused, 0u);

    player->cxButton1->click();
    EXPECT_FALSE(player->cxButton1->isEnabled());
    EXPECT_TRUE(player->Timer1->isActive());
    EXPECT_GE(audio::channelGetPosition(play), paused);
    EXPECT_TRUE(mediatest::waitUntil([&] { return audio::channelGetPosition(play) > paused; }));
    // The marker runs on from the pause point, not from the start.
    const int pausedLeft = int(double(paused) / player->playLength() * player->PaintBox1->width());
    EXPECT_TRUE(mediatest::waitUntil([&] { return player->Shape1->x() > pausedLeft; }));
}

TEST_F(VoicePlayer, ClosesAfterPlayingWhenAskedAndRemembersIt)
{
    // PlayOverC is written before open(), so the checkbox starts checked and the window closes by
    // itself at the end.
    core::settings().writeBool(core::keys::Global, core::keys::PlayOverC, true);
    const QString voice = data.put("10001/Audio/short.amr", mediatest::amrClip(300));
    TForm10* player = open(voice);
    EXPECT_TRUE(player->cxCheckBox2->isChecked());
    const QString wav = player->decoderResult();
    ASSERT_TRUE(QFileInfo::exists(wav));
    EXPECT_TRUE(mediatest::waitUntil([&] { return !player->isVisible(); }));
    // The temporary WAV is deleted along with the window.
    EXPECT_FALSE(QFileInfo::exists(wav));  // the temporary WAV goes with the window
    EXPECT_TRUE(core::settings().readBool(core::keys::Global, core::keys::PlayOverC, false));
    // After playback ends, the marker is back at the left edge of PaintBox1.
    EXPECT_EQ(player->Shape1->x(), player->PaintBox1->x());
}

TEST_F(VoicePlayer, StaysOpenAfterPlayingByDefaultAndWritesTheChoiceOnClose)
{
    TForm10* player = open(data.put("10001/Audio/stay.amr", mediatest::amrClip(300)));
    EXPECT_FALSE(player->cxCheckBox2->isChecked());
    // The end of playback is detected as play enabled again, pause disabled and the stream
    // stopped.
    ASSERT_TRUE(mediatest::waitUntil([&] {
        return player->cxButton1->isEnabled() && !player->cxButton2->isEnabled()
               && audio::channelIsActive(player->playStream()) == audio::Stopped;
    }));
    // The condition never comes true, so this simply waits 200 ms to catch any delayed close
    // before checking visibility.
    mediatest::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(player->isVisible());
    // The choice is stored when the window closes through BitBtn2, not when the box is ticked.
    player->cxCheckBox2->setChecked(true);
    player->BitBtn2->click();
    EXPECT_FALSE(player->isVisible());
    EXPECT_TRUE(core::settings().readBool(core::keys::Global, core::keys::PlayOverC, false));
}

TEST_F(VoicePlayer, SavesACopyOfTheDecodedWavReplacingAnOldFile)
{
    TForm10* player = open(data.put("10001/Audio/save.amr", mediatest::amrClip(500)));
    const QString target = data.put("saved.wav", "an older file");
    // The answer has no extension and the default .wav is added, so saved.wav's older content is
    // replaced.
    platform::test::pushSaveFile(data.root() + "/saved");  // the default extension is added
    player->BitBtn5->click();
    ASSERT_EQ(boxTexts(), QStringList{QStringLiteral("保存成功！")});
    QFile a(player->decoderResult()), b(target);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The saved file must equal the decoded WAV byte for byte.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(VoicePlayer, PlaysAndSavesASilkClipOfALaterQQ)
{
    // Named .amr as QQ names it; the decoder goes by the SILK head.
    TForm10* player = open(data.put("10001/Audio/silk.amr", mediatest::silkClip(3000)));
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_EQ(player->levels().size(), 151u);
    EXPECT_TRUE(mediatest::waitUntil([&] { return !player->cxButton1->isEnabled(); }));
    EXPECT_EQ(audio::channelIsActive(player->playStream()), audio::Playing);
    EXPECT_EQ(audio::channelBytes2Seconds(player->playStream(), audio::channelGetLength(player->playStream())), 3.0);

    platform::test::pushSaveFile(data.root() + "/silk.wav");
    player->BitBtn5->click();
    ASSERT_EQ(boxTexts(), QStringList{QStringLiteral("保存成功！")});
    SF_INFO info{};
    SNDFILE* saved = sf_open(QFile::encodeName(data.root() + "/silk.wav").constData(), SFM_READ, &info);
    ASSERT_NE(saved, nullptr);
    sf_close(saved);
    // The SILK output is read back as 24000 Hz mono, so a 3 s clip has 3 × 24000 = 72000 frames.
    EXPECT_EQ(info.samplerate, 24000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 3 * 24000);
}

TEST_F(VoicePlayer, DamagedSilkClipShowsTheDecodeFailure)
{
    QByteArray clip = mediatest::silkClip(1000);
    // Cutting 7 bytes shortens the last packet; the decoder returns "1" and the box carries
    // Code:0093.
    clip.chop(7);  // the last packet cut short
    TForm10* player = open(data.put("10001/Audio/cut.amr", clip));
    EXPECT_EQ(player->decoderResult(), QStringLiteral("1"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("解码失败! Code:0093")});
}

TEST_F(VoicePlayer, DecoderFailureShowsItsCodeRefusesToSaveAndDeletesNothing)
{
    // A WAV of the same name from an earlier decode must survive a failed one.
    const QString missing = data.root() + "/10001/Audio/gone.amr";
    // An 80-frame silent WAV is written at the path a decode of the missing voice would use, so
    // the test can see whether a failure deletes it.
    const QString earlier = media::decodedWavPath(missing);
    ASSERT_TRUE(mediatest::writeWav(earlier, 1, 8000, 80, [](int, int) { return std::int16_t(0); }));
    TForm10* player = open(missing);
    // "0" is the missing-voice code. Save then gives a second box, a warning, and closing must
    // leave the earlier WAV in place.
    EXPECT_EQ(player->decoderResult(), QStringLiteral("0"));
    player->BitBtn5->click();
    player->close();
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("解码失败!未检测到生成文件！ Code:0001"),
                                       QStringLiteral("解码失败，无法保存！")}));
    EXPECT_EQ(shownBoxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(shownBoxes()[1].caption, QStringLiteral("警告"));
    EXPECT_TRUE(QFileInfo::exists(earlier));
}

TEST_F(VoicePlayer, WavThatCannotBeOpenedGivesCode0002)
{
    // This library yields a path rather than a code, but the file cannot be played, so no stream
    // is created (handle 0) and the box says Code:0002.
    media::test::setDecoderLibraryPath(mediatest::fakeDecoder("fakeaud_junk"));
    TForm10* player = open(data.put("10001/Audio/junk.amr", mediatest::amrClip(200)));
    EXPECT_FALSE(media::isDecoderCode(player->decoderResult()));
    EXPECT_EQ(player->playStream(), 0u);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("解码失败! Code:0002")});
}

TEST_F(VoicePlayer, WithoutAnAudioDeviceSaysSoAndStaysUsable)
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TForm10* player = open(data.put("10001/Audio/mute.amr", mediatest::amrClip(400)));
    // The box says why: no sound device, and the audio system's own reason after it.
    ASSERT_EQ(boxTexts().size(), 1);
    // The box text is split on '\r' into the fixed first line and the reason taken from the audio
    // system, which names the requested driver.
    const QStringList lines = boxTexts()[0].split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("初始化错误：没有可用的声音设备，语音仍可保存。"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("no-such-driver"))) << lines[1].toStdString();
    // 400 ms gives 400 / 20 + 1 = 21 levels, the same rule as 151 for 3000 ms.
    EXPECT_EQ(player->levels().size(), 21u);  // the curve is still drawn
    // Without a device, play leaves the stream stopped, but saving still succeeds.
    player->cxButton1->click();
    EXPECT_EQ(audio::channelIsActive(player->playStream()), audio::Stopped);
    platform::test::pushSaveFile(data.root() + "/mute.wav");
    player->BitBtn5->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("保存成功！"));
}

// The real box, as the user sees it: centred on the player, not at the screen's corner.
TEST_F(VoicePlayer, InitErrorBoxStandsCentredOnThePlayer)
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    // With recording off, the real QMessageBox appears. The 10 ms timer finds it as the active
    // modal widget, records both frames and closes it so open() can go on.
    platform::test::recordBoxes(false);
    QRect boxAt, playerAt;
    QString boxText;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The form pointer is checked because the timer can fire before open() has assigned it.
        if (!box || !form)
            return;
        boxText = box->text();
        boxAt = box->frameGeometry();
        playerAt = form->frameGeometry();
        box->close();
    });
    poll.start();
    open(data.put("10001/Audio/corner.amr", mediatest::amrClip(200)));
    poll.stop();
    // Recording is turned back on so later tests see their boxes in shownBoxes().
    platform::test::recordBoxes(true);
    ASSERT_TRUE(boxText.startsWith(QStringLiteral("初始化错误："))) << boxText.toStdString();
    EXPECT_TRUE(form->isVisible());
    // The box counts as centred when its centre is within 4 pixels (Manhattan distance) of the
    // player's.
    EXPECT_LE((boxAt.center() - playerAt.center()).manhattanLength(), 4)
        << "box at " << boxAt.x() << "," << boxAt.y() << ", player at " << playerAt.x() << "," << playerAt.y();
}
