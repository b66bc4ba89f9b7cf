#pragma once
// The visual effects as the engine assembles them: the effects system of
// SFX templates and entities (scene/sfx) and the sound side their sound
// elements play through (the sound entries table on the sound engine).
//
// Application thread, during the engine's start and stop.

void InstallSFX();
void UninstallSFX();
// After the renderer resumed and made its device objects again: every
// playing effect rebuilds its instances, keeping where it was.
void RebuildSFXAfterResume();
