// aud-bench-player [RUNS]: how soon the voice player plays a SILK clip after the double-click.
// For a 4 s and a 60 s clip as QQ writes them (the SILK SDK's encoder), it opens the player
// the way a double-click on a voice row does (showVoicePlayer: window, decode through
// libAud.so, level curve, play) RUNS times and prints the time from that call until the
// sound plays: median and largest. Run it with SDL_AUDIODRIVER=dummy where no sound card is.
#include "fixtures/Voice.h"
#include "media/AudioLayer.h"
#include "media/VoiceDecoder.h"
#include "media/VoicePlayer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace audio = media::audio;

namespace {

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    media::test::setDecoderLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/libAud.so"));
    QTemporaryDir dir;
    for (const int seconds : {4, 60}) {
        const QString clip = dir.filePath(QStringLiteral("Voice_%1s.amr").arg(seconds));
        QFile file(clip);
        if (!file.open(QIODevice::WriteOnly) || file.write(fixtures::encodeVoice(fixtures::VoiceCodec::Silk, seconds * 1000)) <= 0)
            return 1;
        file.close();
        std::vector<double> times, cpuTimes;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            double playingAfter = -1, cpuAfter = -1;
            const double cpuBefore = processCpuMs();
            // Polls the open player; once its sound plays, notes the time and closes it.
            QTimer poll;
            poll.setInterval(1);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                TForm10* form = TForm10::instance();
                if (form && form->playStream() && audio::channelIsActive(form->playStream()) == audio::Playing) {
                    playingAfter = clock.nsecsElapsed() / 1e6;
                    cpuAfter = processCpuMs() - cpuBefore;
                    poll.stop();
                    form->close();
                } else if (form && !form->decoderResult().isEmpty() && media::isDecoderCode(form->decoderResult())) {
                    poll.stop();
                    form->close();
                }
            });
            poll.start();
            clock.start();
            media::showVoicePlayer(clip, nullptr);
            if (playingAfter < 0) {
                std::fprintf(stderr, "aud-bench-player: the %d s clip did not play\n", seconds);
                return 1;
            }
            times.push_back(playingAfter);
            cpuTimes.push_back(cpuAfter);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        // The CPU time as well: the wall time suffers when other work shares the machine.
        std::printf("player start, %d s SILK clip, %d runs: median %.1f ms, largest %.1f ms (target <= 200 ms: %s); "
                    "CPU time median %.1f ms\n",
                    seconds, runs, times[times.size() / 2], times.back(), times.back() <= 200 ? "met" : "NOT met",
                    cpuTimes[cpuTimes.size() / 2]);
    }
    return 0;
}
