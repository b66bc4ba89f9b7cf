#pragma once
// The main screen as the tactical controller's HUD: the controller sets the
// layout of each camera mode, shows the tactical map's hint, and offers
// every touch to the HUD first (touch-downs, released taps, world taps).
// Application thread only.

#include "game/tactical/TacticalHud.h"

#include "core/containers/SafePointer.h"

class MainScreen;
class UIElement;

class MainScreenTacticalHud : public TacticalHud {
public:
    // The screen may go first: the link then does nothing.
    void SetScreen(MainScreen* screen);
    MainScreen* GetScreen() const;

    void SetMode(uint32_t mode, bool immediate) override;
    void PrepareModeSwitch(uint32_t mode) override;
    // Forced past the screen's own tactical-hint rule: this is that hint.
    void ShowHint(bool shown) override;
    void SetHintText(const char* key) override;
    void ClearEtaMarkers() override;
    uint32_t GetElementAt(const Vector& screenPosition, bool& hit) override;
    // A blocked input acts as a drag: the columns take nothing.
    bool OnTouchDown(uint32_t elementId, uint32_t tapId, bool inputBlocked) override;
    // A release that was no click is a drag's end.
    bool HandleTouch(uint32_t elementId, uint32_t tapId, bool inputBlocked, bool click) override;
    bool HandleWorldTap(const Vector& worldPosition, uint32_t elementId) override;
    bool IsSpeedUpHeld() const override;

private:
    SafePointer<UIElement> screen_;
};
