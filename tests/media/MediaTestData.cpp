/*
 * Builds throwaway media fixtures and the helpers the media tests share. A DataFolder owns a
 * temporary folder whose "data" subfolder is the root for account 10001. Its constructor opens the
 * settings file in that temporary folder and its destructor closes it again, so each DataFolder is
 * meant to live for one test or one case. WAV clips are written with libsndfile, while AMR, SILK
 * and PNG bytes come from encoders. waitUntil and withModal keep the Qt event loop running so that
 * audio callbacks and modal windows can make progress while a test waits.
 */
#include "MediaTestData.h"

#include "core/Settings.h"
#include "fixtures/Voice.h"
#include "store/Account.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <sndfile.h>

#include <vector>

namespace mediatest {
namespace {
// Every media test plays through SDL's dummy driver: the real audio path, no sound card.
const bool kDummyAudio = qputenv("SDL_AUDIODRIVER", "dummy");
}  // namespace

// m_root is built from m_dir.path(), which is valid only because m_dir is declared before m_root
// in the class.
DataFolder::DataFolder(int generation) : m_root(m_dir.path() + QStringLiteral("/data")), m_generation(generation)
{
    (void)kDummyAudio;
    m_account = store::makeAccountState(m_root, QStringLiteral("10001"));
    m_account.generation = generation;
    // The settings file is opened in the temporary folder, beside the data root rather than inside
    // it, and the destructor closes it.
    core::openSettings(m_dir.path() + QStringLiteral("/VeskWX.Dat"));
}

DataFolder::~DataFolder() { core::closeSettings(); }

media::MediaFolders DataFolder::folders() const { return media::mediaFoldersOf(m_account); }

QString DataFolder::put(const QString& relative, const QByteArray& bytes) const
{
    const QString path = m_root + QLatin1Char('/') + relative;
    testsupport::writeFile(path, bytes);
    return path;
}

bool writeWav(const QString& path, int channels, int rate, int frames,
              const std::function<std::int16_t(int, int)>& sample)
{
    // The parent folder is created first because sf_open does not create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!sf)
        return false;
    // Samples are stored frame by frame and interleaved: in a stereo clip, frame 3's right sample
    // sits at index 3 * 2 + 1 = 7.
    std::vector<std::int16_t> data(size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[size_t(f * channels + c)] = sample(f, c);
    // sf_writef_short counts whole frames, not single samples. True is returned only when every
    // frame was written and the file also closed cleanly.
    const bool ok = sf_writef_short(sf, data.data(), frames) == frames;
    return sf_close(sf) == 0 && ok;
}

QByteArray amrClip(int ms) { return fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, ms); }

QByteArray silkClip(int ms) { return fixtures::encodeVoice(fixtures::VoiceCodec::Silk, ms); }

QByteArray pngBytes(const QColor& colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString realDecoder() { return testsupport::binDir() + QStringLiteral("/libAud.so"); }

QString fakeDecoder(const char* name)
{
    // FAKE_AUD_DIR comes from the build; fakeDecoder("x") gives FAKE_AUD_DIR/libx.so.
    return QStringLiteral(FAKE_AUD_DIR "/lib") + QLatin1String(name) + QStringLiteral(".so");
}

// done is checked before each round, so a predicate that already holds returns true at once. The
// limit is checked only after a failed check, so the wait can run one round of up to 10 ms past
// limitMs.
bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// action blocks inside the modal window's nested event loop, and the 5 ms timer keeps firing
// there. Only the first modal window seen is inspected and closed, and closing it lets action
// return. If no modal window appears, the result is false once action returns.
bool withModal(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen)
            return;
        seen = true;
        inspect(modal);
        modal->close();
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

}  // namespace mediatest
