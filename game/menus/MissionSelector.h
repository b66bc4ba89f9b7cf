#pragma once
// MissionSelector: the panel on which the player picks a mission of a level
// chain laid out on the menu scene's map. Each level of the chain whose area
// mesh and flag the scene holds becomes an entry; the unlocked entries get a
// marker over their flag, joined by path segments (the path renderer of
// game/ui), and one entry is selected: its name and briefing fill the box at
// the bottom and the camera moves to it. Tapping the selected marker again
// opens the difficulty selection with that entry's level.
//
// One index space: the selection, the highlight, the arrows, the unlocked
// count and the texts all count entries; an entry keeps its level's chain
// index only for the label ("Mission 03") and the profile's level id. So a
// chain whose scene lacks some levels never shows or starts another level
// than the marker's.
//
// Modes: 0 the campaign (the session's "CurrentLevelChain"), 1 and 2 the
// first and second endless arena, 3 the commander trials.
//
// Application thread only.

#include "game/menus/SubmenuPanel.h"

#include "core/text/NameString.h"

#include <string>

struct LevelChain;
struct LevelInfo;
class UIPicture;
class UIText;
class UITextBox;
class VKTMissionSelectorPathRenderer;

class MissionSelector : public SubmenuPanel {
public:
    enum ButtonId : int { NEXT = 0, PREVIOUS = 1, BACK = 2 };
    static constexpr int kNone = -1;

    struct Entry {
        NameString scene;
        NameString area;
        NameString flag;
        Vector flagPosition;
        // The level's position in its chain.
        int chainIndex = 0;
        uint32_t levelNumber = 0;
        NameString brief;
        NameString missionName;
        UIElement* marker = nullptr;
        UIElement* holder = nullptr;
        UIElement* ringHolder = nullptr;
        UIPicture* selection = nullptr;
        UIText* label = nullptr;
        bool available = false;
        bool blocked = false;
    };

    MissionSelector(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "MissionSelector"; }
    bool AllowsMenuCamera() const override { return false; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    void Refresh() override { Open(false); }
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;

    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    void SetKeepMap(bool keep) { keepMap_ = keep; }

    // The entries of the chain's levels found in the scene; u levels of the
    // chain are unlocked.
    void InitMap(const LevelChain& chain, uint32_t unlocked);
    // The nearest available, unblocked entry after (forward) or before start; kNone.
    int GetFirstUnblockedMission(int start, bool forward) const;
    // A blocked entry selects its nearest unblocked neighbour instead.
    void Select(int entry);
    void AnnounceUnlock(int entry);

    // --- what is shown (tests) -------------------------------------------------------------
    int GetEntryCount() const { return int(entries_.size()); }
    const Entry& GetEntry(int i) const { return entries_[size_t(i)]; }
    int GetSelected() const { return selected_; }
    int GetHighlighted() const { return highlighted_; }
    int GetUnlockedCount() const { return unlocked_; }
    int GetSegmentCount() const;
    const std::string& GetMissionNameId() const { return nameId_; }
    const std::string& GetBriefId() const { return briefId_; }
    const std::string& GetLabelText() const { return labelText_; }
    MenuButton* GetBackButton() const { return back_; }

private:
    void ClearMap();
    void BuildMarker(Entry& entry, const char* levelId);
    void StartTransition();
    void LevelIdOf(const Entry& entry, char* out, uint32_t size) const;

    std::vector<Entry> entries_;
    int unlocked_ = 0;
    int selected_ = kNone;
    int highlighted_ = kNone;
    VKTMissionSelectorPathRenderer* path_ = nullptr;
    UIElement* markers_ = nullptr;
    UIElement* segments_ = nullptr;
    UITextBox* briefText_ = nullptr;
    UIText* missionName_ = nullptr;
    UIText* missionLabel_ = nullptr;
    UIText* scoreTitle_ = nullptr;
    UIText* scoreValue_ = nullptr;
    MenuIconButton* next_ = nullptr;
    MenuIconButton* previous_ = nullptr;
    MenuIconButton* back_ = nullptr;
    int deferred_ = kNone;
    Time deferredDeadline_;
    int mode_ = 0;
    bool keepMap_ = false;
    std::string nameId_;
    std::string briefId_;
    std::string labelText_;
};
