// aud-bench-clip OUT.amr SECONDS: a speech-like AMR-NB clip (12.2 kbit/s) for the benchmark.
#include "fixtures/Voice.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // A SECONDS that atoi reads as zero or below (say "abc", which gives 0) ends with the usage
    // message and code 2.
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: aud-bench-clip OUT.amr SECONDS\n");
        return 2;
    }
    // The length goes in as milliseconds, so 3 seconds asks for 3000.
    const QByteArray clip = fixtures::encodeVoice(fixtures::VoiceCodec::AmrNb, seconds * 1000);
    QFile out(QString::fromLocal8Bit(argv[1]));
    // An empty clip, a failed open or a short write all end with code 1.
    if (clip.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(clip) != clip.size()) {
        std::fprintf(stderr, "aud-bench-clip: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
