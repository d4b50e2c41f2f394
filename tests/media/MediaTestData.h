#pragma once
// Small fixtures for the media tests: a throwaway data folder with account folders,
// WAV files written with libsndfile, real AMR clips, PNG pictures, and helpers to wait
// for the audio thread and to look into modal windows.
#include "media/MediaFiles.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>

class QWidget;

namespace mediatest {

// A data folder for account 10001 in a temporary folder, with its account state and the
// settings file pointed at it.
class DataFolder {
public:
    explicit DataFolder(int generation = 1);
    ~DataFolder();
    const QString& root() const { return m_root; }
    media::MediaFolders folders() const;
    // Writes `bytes` at `relative` below the data folder; returns the full path.
    QString put(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_root;
    int m_generation;
    store::AccountState m_account;
};

// A 16-bit WAV of `frames` frames; sample(frame, channel) gives each sample.
bool writeWav(const QString& path, int channels, int rate, int frames,
              const std::function<std::int16_t(int frame, int channel)>& sample);
// A real AMR-NB clip of `ms` milliseconds.
QByteArray amrClip(int ms);
// A real SILK v3 clip of `ms` milliseconds as QQ writes it (0x02 "#!SILK_V3", 24 kHz).
QByteArray silkClip(int ms);
// PNG bytes of a picture filled with one colour.
QByteArray pngBytes(const QColor& colour, int width = 40, int height = 30);

// The libAud.so that the build put in the program folder, and the fake ones.
QString realDecoder();
QString fakeDecoder(const char* name);

// Lets events run until `done` holds; false when it still does not after `limitMs`.
bool waitUntil(const std::function<bool()>& done, int limitMs = 10000);

// Runs `action` (which opens a modal window) and, once the modal window is up, calls
// `inspect` with it and closes it. Returns false when no modal window came up.
bool withModal(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect);

}  // namespace mediatest
