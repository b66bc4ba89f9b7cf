#pragma once
// The engine's sound service on the real sound engine (gSoundEngine) and the
// sound entry table (gSoundEntriesContainer). InstallSoundEngine registers
// the Sounds resources, the entity sound proxies' service and this service;
// call it before the engine starts. Application thread.

#include <memory>

class AudioDevice;

// device: where the mix goes (null: the default output device, or silence
// when the machine has none).
void InstallSoundEngine(std::unique_ptr<AudioDevice> device);
