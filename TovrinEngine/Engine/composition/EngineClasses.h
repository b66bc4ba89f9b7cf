#pragma once
// The engine's reflected classes: runs the registration list of every engine
// module (core, render formats and particles, renderer object, scene, SFX,
// UI, sound, sequences with the engine's actions, net) in that order. The
// composition root calls it first; a game calls it before its own lists.
// Running it again changes nothing. Main thread, before the threads start.

void RegisterEngineClasses();
