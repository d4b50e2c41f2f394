/*
 * Plays the embedded Shake.wav once through SDL. The resource is decoded in memory and queued
 * whole on a newly opened audio device. A single-shot timer closes the device and the audio
 * subsystem after the sound's computed length. Each failure path releases what it has acquired so
 * far and returns false.
 */
#include "app/ShakeSound.h"

#include "app/HelpAboutResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <SDL.h>

namespace app {

bool playShakeSound()
{
    loadHelpAboutResources();
    QFile resource(QStringLiteral(":/helpabout/Shake.wav"));
    // The closing timer is parented to the application object, so without one nothing starts.
    if (!resource.open(QIODevice::ReadOnly) || !QCoreApplication::instance())
        return false;
    const QByteArray wav = resource.readAll();

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    SDL_RWops* source = SDL_RWFromConstMem(wav.constData(), int(wav.size()));
    // A freesrc of 1 makes SDL close the memory source itself, whether loading succeeds or not.
    if (!SDL_LoadWAV_RW(source, 1, &spec, &samples, &length)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // No changes allowed: SDL converts to the device's own format itself.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device == 0) {
        SDL_FreeWAV(samples);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const int queued = SDL_QueueAudio(device, samples, length);
    // SDL_QueueAudio copies the samples into the device's queue, so the decoded buffer can be
    // freed here.
    SDL_FreeWAV(samples);
    if (queued != 0) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);

    const int bytesPerSecond = spec.freq * spec.channels * int(SDL_AUDIO_BITSIZE(spec.format) / 8);
    // Play time comes from the byte count. At 44100 Hz, 2 channels and 16 bits there are 176400
    // bytes a second, so 352800 bytes play for 2000 ms.
    const int playMs = bytesPerSecond > 0 ? int(qint64(length) * 1000 / bytesPerSecond) : 0;
    // Some slack for the device's own buffer before it is closed.
    QTimer::singleShot(playMs + 300, QCoreApplication::instance(), [device] {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    return true;
}

}  // namespace app
