// A child for the settings kill test: writes the keys K1 … K8 of section "Kill" through the
// program's settings object, round after round, each round one higher than the file held,
// until it is killed. Prints "ready" before its first write and "round N" after each round.
#include "core/Settings.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_writer SETTINGS_FILE\n");
        return 2;
    }
    core::Settings settings(QString::fromLocal8Bit(argv[1]));
    const QString section = QStringLiteral("Kill");
    int round = settings.readInteger(section, QStringLiteral("K1"), 0);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        ++round;
        for (int k = 1; k <= 8; ++k) {
            if (!settings.writeString(section, QStringLiteral("K%1").arg(k), QString::number(round))) {
                std::fprintf(stderr, "write failed\n");
                return 1;
            }
        }
        std::printf("round %d\n", round);
        std::fflush(stdout);
    }
}
