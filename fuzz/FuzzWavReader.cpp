// The audio layer's sound file reader and the level scan the voice player runs on it.
#include "FuzzSupport.h"

#include "media/AudioLayer.h"
#include "media/LevelScan.h"

using namespace media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::writeInput(QStringLiteral("voice.wav"), data, size);
    const audio::Handle stream = audio::streamCreateFile(file, 0);
    if (!stream)
        return 0;
    const std::uint64_t length = audio::channelGetLength(stream);
    audio::channelBytes2Seconds(stream, length);
    audio::channelSetSync(stream, audio::SyncPos, length / 2, [](audio::Handle) {});
    scanLevels(file, length);
    audio::streamFree(stream);
    return 0;
}
