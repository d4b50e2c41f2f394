// The voice decoder library's entry on arbitrary voice file bytes.
#include "FuzzSupport.h"

#include "aud/Aud.h"
#include "aud/AudAccess.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = fuzz::writeInput(QStringLiteral("voice.amr"), data, size);
    const QString target = fuzz::scratchDir() + QStringLiteral("voice.wav");
    const int result =
        Aud2Wav(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), AUD_ACCESS_STRING);
    // Success and the written file go together: callers judge by the file.
    if ((result == AUD_OK) != QFile::exists(target))
        __builtin_trap();
    QFile::remove(target);
    return 0;
}
