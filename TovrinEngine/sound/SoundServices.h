#pragma once
// Hooks the sound engine into the layers below it: the Sounds resource
// container (ResourceManager), the entity sound proxies' service and the
// player of keyframe-animation sound events. Called once at start-up, before
// the ResourceManager starts; UninstallSoundServices undoes it.

class SoundEngine;

void InstallSoundServices(SoundEngine& engine);
void UninstallSoundServices();
