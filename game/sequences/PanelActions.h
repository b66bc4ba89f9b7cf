#pragma once
// Interface, path and panel actions: a mission changes what the HUD shows.
// Each acts as it begins and then lasts its Time, except the HQ, info and
// wave panel actions, which last while their panel is open. Application
// thread only; without a main screen the HUD calls do nothing and the panel
// actions finish at their first tick.
//
//   ShowInterface / HideInterface   each true flag of "HQ", "GameInfo", "Ability", "Menu"
//                                   (the side buttons), "UpperBar" shows / hides that part
//   ShowPath / HidePath             the road path shown / hidden
//   OpenHQPanel                     the HQ panel opened; lasts until the player closes it
//   OpenHQPanelWithBlockedCloseButton  opened with its exit hidden (ActivateHQPanelExit or
//                                   CloseHQPanel end that)
//   CloseHQPanel                    closed
//   ActivateHQPanelExit             the exit shown again; "Blink": it blinks once
//   OpenInfoPanel                   the info card with a report ("UnitName", "TowerName",
//                                   "AbilityName", "ElseName", "LangPath", "DebugText", "Icon",
//                                   "IconMapping") or, with "Mission", the mission goal (which
//                                   the session keeps as its objective); "UseBlur" pauses the game
//                                   under a modal pause while the card is open; a skipped
//                                   sequence shows nothing
//   OpenWavePanel                   the card filled with the endless wave's status (number, towers
//                                   spawned, time left; as last filled without an endless wave
//                                   manager); "UseBlur" as above; not skippable
//   ShowCheckpointDescriptions      "Show": the session's checkpoint descriptions
//   ShowTowerDropVisuals            "Show": the session's drop visuals (the marker sound on the
//                                   tactical map when shown)
//   ShowEta                         "Show": the ETA markers over the nodes "NodeNames" (split at
//                                   blanks and commas); rebuilt at once on the tactical map
//
// The panel actions pop exactly the modal pause they pushed: with the fade
// when they end, at once when they are aborted.

#include "game/sequences/PanelActionSchemas.h"

class SequenceActionShowInterface : public SequenceActionShowInterfaceSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionHideInterface : public SequenceActionHideInterfaceSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionShowPath : public SequenceActionShowPathSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionHidePath : public SequenceActionHidePathSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionOpenHQPanel : public SequenceActionOpenHQPanelSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
};

class SequenceActionOpenHQPanelWithBlockedCloseButton : public SequenceActionOpenHQPanelWithBlockedCloseButtonSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionCloseHQPanel : public SequenceActionCloseHQPanelSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionActivateHQPanelExit : public SequenceActionActivateHQPanelExitSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionOpenInfoPanel : public SequenceActionOpenInfoPanelSchema {
public:
    bool CanSaveGame() const override { return false; }
    void Preload(int context, DynArray<NameString>& names) override;
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
    void OnAbort(Sequence* sequence) override;
};

class SequenceActionOpenWavePanel : public SequenceActionOpenWavePanelSchema {
public:
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;
    void OnAbort(Sequence* sequence) override;

private:
    bool pushed_ = false;
};

class SequenceActionShowCheckpointDescriptions : public SequenceActionShowCheckpointDescriptionsSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionShowTowerDropVisuals : public SequenceActionShowTowerDropVisualsSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionShowEta : public SequenceActionShowEtaSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The node names of an ETA list: every run of characters other than blanks
// and commas, each cut to 2047 characters.
DynArray<NameString> SplitEtaNodeNames(const char* text);
