/*
 * Converts a voice file to a WAV file by loading the decoder library for one call, resolving
 * Aud2Wav, and unloading it again. AudToWav checks the input, computes the target path, removes an
 * old WAV there, runs the call, and judges success only by whether the WAV exists afterwards. Its
 * result is either that path or a short code; isDecoderCode tells the two apart by length, and
 * decoderCodeMessage maps codes to text. Test hooks can replace the library path and run code
 * between the two existence checks.
 */
#include "media/VoiceDecoder.h"

#include "aud/Aud.h"
#include "aud/AudAccess.h"
#include "media/MediaFiles.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace media {
namespace {
std::function<void()> g_betweenChecks;
QString g_libraryOverride;
}  // namespace

QString decoderLibraryPath()
{
    if (!g_libraryOverride.isEmpty())
        return g_libraryOverride;
    return platform::libraryDir() + QStringLiteral("/libAud.so");
}

DecoderCall callAud2Wav(const QString& libraryPath, const QString& src, const QString& dst)
{
    // RTLD_NOW resolves every symbol while loading, so a library with unresolved dependencies is
    // reported as NotLoaded rather than failing during the call.
    void* library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return DecoderCall::NotLoaded;
    auto entry = reinterpret_cast<Aud2WavFunction>(dlsym(library, "Aud2Wav"));
    if (!entry) {
        dlclose(library);
        return DecoderCall::NoEntry;
    }
    DecoderCall result = DecoderCall::Called;
    // Only C++ exceptions reach catch(...). AudToWav treats Threw like Called and decides from the
    // WAV file.
    try {
        entry(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData(), AUD_ACCESS_STRING);
    } catch (...) {
        result = DecoderCall::Threw;
    }
    // Every path that loaded the library unloads it before returning.
    dlclose(library);
    return result;
}

QString AudToWav(const QString& Spath) { return AudToWav(Spath, decoderLibraryPath()); }

QString AudToWav(const QString& Spath, const QString& libraryPath)
{
    // An empty or missing voice file gives "0".
    if (Spath.isEmpty() || !QFileInfo::exists(Spath))
        return QStringLiteral("0");
    const QString wav = decodedWavPath(Spath);
    if (g_betweenChecks)
        g_betweenChecks();
    // Checked again after the hook; if the file has gone meanwhile, the result is "2".
    if (!QFileInfo::exists(Spath))
        return QStringLiteral("2");
    // The stale WAV is removed so it cannot pass for this decode's output. With an empty target
    // path nothing is removed and the result ends as "1".
    if (!wav.isEmpty())
        QFile::remove(wav);

    // Events are pumped before and after the blocking call.
    platform::pumpEvents();
    const DecoderCall call = callAud2Wav(libraryPath, Spath, wav);
    if (call == DecoderCall::NotLoaded)
        return QStringLiteral("6");
    if (call == DecoderCall::NoEntry)
        return QStringLiteral("7");
    platform::pumpEvents();

    if (!wav.isEmpty() && QFileInfo::exists(wav))
        return wav;
    return QStringLiteral("1");
}

// Codes are a single character, and any real WAV path is longer than two characters. For example,
// "1" is a code, while "/t/a.wav" is a path.
bool isDecoderCode(const QString& result) { return result.size() <= 2; }

QString decoderCodeMessage(const QString& code)
{
    static const struct {
        const char* code;
        const char* message;
    } table[] = {
        {"0", "解码失败!未检测到生成文件！ Code:0001"},
        {"1", "解码失败! Code:0093"},
        {"2", "解码失败! Code:0086"},
        {"6", "装载Aud.dll失败! Code:00066"},
        {"7", "获取Aud.dll位址失败! Code:0077"},
    };
    // Any string not in the table, a path included, gives an empty message.
    for (const auto& row : table) {
        if (code == QLatin1String(row.code))
            return QString::fromUtf8(row.message);
    }
    return QString();
}

namespace test {
void setDecoderLibraryPath(const QString& path) { g_libraryOverride = path; }
void setBetweenChecksHook(std::function<void()> hook) { g_betweenChecks = std::move(hook); }
}  // namespace test

}  // namespace media
