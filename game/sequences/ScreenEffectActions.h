#pragma once
// Screen effect actions: the HUD's full-screen fade (game/hud/ScreenFade.h).
// Application thread only.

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
