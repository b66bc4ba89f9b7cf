#pragma once
// HUDElement: a widget of the in-game HUD whose visibility is the outcome of
// counted votes. Every party that wants to hide or show the element owns one
// requester byte for it (1 at creation: "allow") and votes only through that
// byte, so several parties can hide the same element and it comes back when
// the last of them allows it again. Only the transitions of the hide count
// between 0 and 1 reach ApplyVisibility, which subclasses override for their
// own show and hide animation.
//
// Also here: the HUD's shared metrics (written by the main screen, read by
// the columns), the button-press sound, and HUDPlaceholder.
//
// Application thread only; the elements post their changes to the renderer.

#include "ui/UIElement.h"

#include <cstdint>

// The layout metrics shared by the HUD's columns (MainScreen sets them).
struct HUDMetrics {
    float buttonSize = 103.0f;
    float buttonSpacing = 107.0f;
    float labelScale = 0.66f;
    float columnTop = 126.0f;  // (height - 531) / 2 + 20 + 51.5
    // The values for a layout of that height.
    static void SetForLayout(float height);
};
extern HUDMetrics gHUDMetrics;

// A requester byte: 1 allows the element, 0 hides it.
using HUDRequester = uint8_t;
constexpr HUDRequester kHUDAllow = 1;

class HUDElement : public UIElement {
public:
    HUDElement() = default;

    // Votes visible (1) or hidden (0) through the caller's byte. Nothing
    // happens when the byte already holds the vote; otherwise the hide count
    // moves and its transitions 0 <-> 1 apply the visibility (animated
    // unless immediate).
    void RequestVisible(bool visible, HUDRequester& requester, bool immediate);
    // Shown exactly while no requester holds 0.
    int GetHideCount() const { return hideCount_; }

protected:
    // The show and hide of this widget; the base fades over 0.3 s
    // (in: inverse half sine, out: half sine; immediate: at once).
    virtual void ApplyVisibility(bool visible, bool immediate);

private:
    int hideCount_ = 0;
};

// A plain element kept in the HUD's child order; it never shows itself.
class HUDPlaceholder : public UIElement {
public:
    HUDPlaceholder() { InitFlags(UIFLAG_HIDDEN); }
    void Show() override {}
    void Update() {}
};

// Plays a named sound entry of the HUD without an emitter (volume 1),
// through the installed player (the sound entries by default; tests listen).
void PlayHUDSound(const char* entry);
using HUDSoundPlayer = void (*)(const char* entry);
// Null restores the default player; answers the one it replaces.
HUDSoundPlayer SetHUDSoundPlayer(HUDSoundPlayer player);
