#pragma once
// HQPanelBase: what the main screen asks of the HQ panel (the squad's
// roster, where units are bought, sold, upgraded and reordered). The panel
// itself lives in HQPanel.h and derives from this; the main screen makes it
// through the creator installed with MainScreen::SetHQPanelCreator and
// keeps it as its HQ member (shown through the HQ requester). Without a
// creator the screen has no HQ panel and every HQ operation does nothing.
//
// Application thread only.

#include "game/hud/HUDElement.h"

#include <cstdint>

class FileReader;
class FileWriter;

class HQPanelBase : public HUDElement {
public:
    // A touch-down while the panel is shown (drag tracking of unit slots).
    virtual void OnTouchDown(uint32_t elementId, uint32_t tapId) = 0;
    // A released tap while the panel is shown; -1 is the back request.
    virtual void OnTap(int64_t elementId) = 0;
    // Once per main screen update (drags, deferred refresh, pulses).
    virtual void Update() = 0;
    // Every slot picture flashes white once.
    virtual void FlashSlots() = 0;
    virtual void SetBuyBlocked(bool blocked) = 0;
    virtual void SetSellBlocked(bool blocked) = 0;
    virtual void SetUpgradeBlocked(bool blocked) = 0;
    virtual void SetExitButtonActive(bool active) = 0;
    // The blocks cleared, the exit allowed and shown.
    virtual void Reset() = 0;
    // True while no slot has four or more action buttons (the hint box may
    // show over the panel then).
    virtual bool LeavesRoomForHint() const = 0;
    // Buy, sell and upgrade blocks and the exit flag, one byte each.
    virtual bool SaveState(FileWriter& out) const = 0;
    virtual bool LoadState(FileReader& in) = 0;
};
