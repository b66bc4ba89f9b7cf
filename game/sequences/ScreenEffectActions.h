#pragma once
// Screen effect actions: the HUD's full-screen fade (game/hud/ScreenFade.h).
// Application thread only.

#include "core/math/HDRColor.h"
#include "sequences/SequenceAction.h"

// Blends the fade rectangle from "StartColor" to "EndColor" over its Time:
// every update sets the colour at the action's progress, the last sets
// "EndColor" exactly (a skip sets it at once). A fade that ends with alpha
// above 0 keeps covering the screen until SequenceActionHideFade. Without a
// fade rectangle it finishes at its first tick.
class SequenceActionFade : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;

private:
    HDRColor endColor_ = HDRColor::ZERO;
    HDRColor startColor_ = HDRColor::ZERO;
};

// Removes the fade rectangle: colour (0, 0, 0, 0), hidden.
class SequenceActionHideFade : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void OnBegin(Sequence* sequence, bool skipping) override;
};
