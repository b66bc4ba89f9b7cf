#pragma once
// The engine's sound service (sound/SoundService.h) on the real sound engine
// (gSoundEngine) and the sound entry table (gSoundEntriesContainer).
// InstallSoundEngine registers the Sounds resources, the entity sound
// proxies' service and this service (gSubsystems.sound); the composition
// root (Engine/composition/Modules.h) calls it before the engine starts and
// UninstallSoundEngine after the engine has stopped. Application thread.

#include <memory>

class AudioDevice;

// device: where the mix goes (null: the default output device, or silence
// when the machine has none).
void InstallSoundEngine(std::unique_ptr<AudioDevice> device);
void UninstallSoundEngine();
