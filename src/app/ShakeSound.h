#pragma once
// The short "Shake" sound of the about window's entrance, played on an audio device of its
// own so that it never disturbs the voice player.
namespace app {

// Starts the sound and returns at once; the device closes by itself when the sound is over.
// Returns false, and plays nothing, when there is no audio output.
bool playShakeSound();

}  // namespace app
