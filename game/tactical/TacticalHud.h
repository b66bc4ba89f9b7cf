#pragma once
// What the tactical controller asks of the in-game HUD (the main screen):
// the layout that goes with a camera mode, the tactical hint, and the touch
// routing. The controller reads the Game's taps inside the logic step and
// offers each to the HUD first; what the HUD does not take moves the camera
// or becomes a tap on the world. Application thread only.

#include "core/math/Vector.h"

#include <cstdint>

class TacticalHud {
public:
    virtual ~TacticalHud() = default;

    // --- layout --------------------------------------------------------------------------
    // The HUD layout of a camera mode (1 battle view, 2 and 3 tactical map,
    // 4 to 11 menus), animated unless immediate.
    virtual void SetMode(uint32_t mode, bool immediate) = 0;
    // A blended switch into the tactical map: the HUD switches now, the
    // camera follows when the clouds cover the view.
    virtual void PrepareModeSwitch(uint32_t mode) = 0;
    // The tactical map's hint (shown while the map is open, when the
    // session asks for one).
    virtual void ShowHint(bool /*shown*/) {}
    virtual void SetHintText(const char* /*key*/) {}
    // The ETA markers of the battle view's route go when the map closes.
    virtual void ClearEtaMarkers() {}

    // --- touches ---------------------------------------------------------------------------
    // A marker where a new touch began (screen position, 0 to 1 from the top left).
    virtual void ShowTouchMarker(const Vector& /*screenPosition*/) {}
    // The id of the HUD element under the screen position as last drawn (0:
    // none); hit is its persistent-tap flag (a touch that slides off it is
    // still its touch).
    virtual uint32_t GetElementAt(const Vector& screenPosition, bool& hit) = 0;
    // A touch began on a HUD element: true when the HUD takes it.
    virtual bool OnTouchDown(uint32_t elementId, uint32_t tapId, bool inputBlocked) = 0;
    // A touch that began on a HUD element ended (elementId 0 when the finger
    // left the element it went down on; click when it barely moved), or a
    // held HUD touch is cancelled (elementId 0, click false). True when taken.
    virtual bool HandleTouch(uint32_t elementId, uint32_t tapId, bool inputBlocked, bool click) = 0;
    // A click on the world that no widget took (the ground point under it):
    // true when the HUD used it (placing an ability).
    virtual bool HandleWorldTap(const Vector& worldPosition, uint32_t elementId) = 0;
    // While set no touch moves the camera.
    virtual bool IsTouchLocked() const { return false; }
    // A finger holds the speed-up button.
    virtual bool IsSpeedUpHeld() const { return false; }
};
