// The settings file VeskWX.Dat as the program reads it at start-up.
#include "FuzzSupport.h"

#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The settings reader only takes a file name, so each input goes to disk first and overwrites
    // the previous run's file.
    const QString file = fuzz::writeInput(QStringLiteral("VeskWX.Dat"), data, size);
    core::Settings settings(file);
    using namespace core::keys;
    for (const char* section : {Global, GlobalQQ, DirverQQ}) {
        // Each key is read as a string, an integer and a bool in every section, so all three
        // conversions see the same bytes.
        for (const char* key : {RecD, PlayOverC, ShowHelp, Remember, ShowNotic, Path, LastID}) {
            settings.readString(QLatin1String(section), QLatin1String(key), QString());
            settings.readInteger(QLatin1String(section), QLatin1String(key), 0);
            settings.readBool(QLatin1String(section), QLatin1String(key), false);
        }
    }
    core::transferRoot(settings);
    return 0;
}
