#pragma once
// AMR files made in the test with the real encoders (opencore-amrnb, vo-amrwbenc) from a
// pure tone, so the decoded sound can be checked for its frequency and level.
#include <QByteArray>
#include <QVector>

namespace audtest {

enum class Band { Narrow, Wide };

struct AmrClip {
    QByteArray bytes;        // the whole file: magic line, then frames
    QVector<int> frameEnds;  // byte offset just past each frame
    int sampleRate = 0;
    int samplesPerFrame = 0;
};

struct ToneSpec {
    Band band = Band::Narrow;
    int mode = 7;  // AMR-NB 0..7 (7 = 12.2 kbit/s), AMR-WB 0..8
    int frames = 50;
    double frequency = 1000.0;
    double amplitude = 8000.0;
    int silentFrames = 0;  // silence after the tone
    bool dtx = false;      // comfort-noise and no-data frames during silence
};

AmrClip encodeTone(const ToneSpec& spec);

// The magic line of a band ("#!AMR\n" or "#!AMR-WB\n").
QByteArray magicOf(Band band);

}  // namespace audtest
