#pragma once
// The call of the outside voice decoder libAud.so (entry Aud2Wav), loaded for each decode
// and unloaded after it, and AudToWav, which turns a voice file into a temporary WAV file.
#include <QString>

#include <functional>

namespace media {

// libraryDir() + "/libAud.so" (or the library a test chose).
QString decoderLibraryPath();

// How one call of the decoder library went.
enum class DecoderCall {
    Called,     // Aud2Wav ran; whether it wrote the WAV is judged by the file alone
    NotLoaded,  // the library could not be loaded
    NoEntry,    // the library has no Aud2Wav
    Threw,      // the call raised an exception, which was swallowed
};

// Loads `libraryPath`, calls Aud2Wav(src, dst, access string) and unloads the library.
DecoderCall callAud2Wav(const QString& libraryPath, const QString& src, const QString& dst);

// Decodes the voice file `Spath` to decodedWavPath(Spath). Returns the WAV path, or a
// one-character code: "0" the voice file does not exist, "1" no WAV file afterwards,
// "2" the voice file disappeared between two checks, "6" the library could not be loaded,
// "7" it has no Aud2Wav. A WAV left at that path by an earlier decode is removed first,
// so a failed decode is never taken for a successful one.
QString AudToWav(const QString& Spath);
QString AudToWav(const QString& Spath, const QString& libraryPath);

// True when an AudToWav result is a code (two characters or fewer) rather than a path.
bool isDecoderCode(const QString& result);

// The message the player shows for a code; empty for anything else.
QString decoderCodeMessage(const QString& code);

namespace test {
// Makes decoderLibraryPath() answer `path` (empty: the program folder's library again).
void setDecoderLibraryPath(const QString& path);
// Runs between AudToWav's two checks that the voice file exists (null: nothing).
void setBetweenChecksHook(std::function<void()> hook);
}  // namespace test

}  // namespace media
