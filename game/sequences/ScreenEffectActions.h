#pragma once
// Screen effect actions: the HUD's full-screen fade (game/hud/ScreenFade.h),
// the camera quake, the switch to another box of full-screen-effect scene
// parameters and an entity's colour blink. Application thread only.

#include "core/math/HDRColor.h"
#include "game/sequences/ScreenEffectActionSchemas.h"

// Blends the fade rectangle from "StartColor" to "EndColor" over its Time:
// every update sets the colour at the action's progress, the last sets
// "EndColor" exactly (a skip sets it at once). A fade that ends with alpha
// above 0 keeps covering the screen until SequenceActionHideFade. Without a
// fade rectangle it finishes at its first tick.
class SequenceActionFade : public SequenceActionFadeSchema {
public:
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

// Removes the fade rectangle: colour (0, 0, 0, 0), hidden.
class SequenceActionHideFade : public SequenceActionHideFadeSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Shakes the Game's camera for its Time (1.2 s by default) with the given
// amplitudes, frequencies and colour shift; "ConstantScale" keeps full
// strength throughout. A shake already running is left alone. A skipped
// quake does not shake, and a quake whose sequence is skipped while it shakes
// stops at once; an aborted one shakes on to its end.
class SequenceActionQuake : public SequenceActionQuakeSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
};

// The scene blends over its own "Time" (system clock) to the full-screen
// effect of the scene parameters box "Name"; an empty name, a blend time not
// above 0 or a name that is no such box is warned about and changes nothing.
class SequenceActionActivateFse : public SequenceActionActivateFseSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The tactical map's colour blink of the entity "Name": "Enable" starts it
// ("Red", "Green", "Blue" at "Speed") or restarts it, false returns the entity
// to white. The game reports unknown names.
class SequenceActionBlinkEntity : public SequenceActionBlinkEntitySchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
