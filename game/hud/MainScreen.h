#pragma once
// MainScreen: the root of the in-game user interface, one UIScreen laid out
// in a 960 x 640 frame, made once by the game application and kept as the
// Game's main screen while a level runs. It owns every HUD widget (ability,
// tactical and side columns, speed-up group, hint, speech and screen-text
// boxes, the HQ panel when one is installed), the in-world marker layers
// (health bars, hacker targets, ETA markers, the targeter overlay), the
// modal-pause blur, the vignette over the screen's edges, the four intro
// texts and the trigger text box. It:
//  - switches the HUD layout with the camera mode (SetMode: 1 battle view,
//    2 tactical map, 3 tactical map with items; 4-11 are the menu modes,
//    which hide the HUD);
//  - routes touch-downs (OnTouchDown) and released taps (HandleTouch) to the
//    right widget in a fixed order, and taps no widget took (OnWorldTap) to
//    ability placement and the hacker markers;
//  - nests modal pauses (game clocks, blur, world rendering);
//  - offers the operations through which gameplay code and the mission's
//    sequence actions show hints, block and blink buttons and open panels.
//
// Visibility: twelve HUD members form the HUD set (HUDSetIndex); every
// caller of SetHUDVisible / ApplyHUDVisibility owns a block of twelve
// requester bytes (HUDRequesterBlock) and votes through it; the screen votes
// through its own named requesters.
//
// The HQ panel plugs in through SetHQPanelCreator (HQPanelBase.h); the
// screen asks the application through MainScreenHost for what lies above
// the HUD (fast forward, the camera's tactical toggle, the squad).
//
// Application thread only: taps arrive inside the logic step, Update runs
// from it, and the elements post their changes to the render thread.

#include "game/hud/HUDElement.h"

#include "ui/UIScreen.h"

#include "core/base/Time.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

class AbilityButtonColumn;
class EtaMarkerLayer;
class FileReader;
class FileWriter;
class GameEntity;
class HackerMarkerLayer;
class HealthBarLayer;
class HintBox;
class HQPanelBase;
class InfoPanel;
class MainScreen;
class ScoreBar;
class WinLostPanel;
struct MissionSummary;
class ScreenTextBox;
class SideButtonColumn;
class SpeechBox;
class SpeedUpButton;
class TacticalItemColumn;
class TargeterLabel;
class TargeterMarker;
class TargeterOverlay;
class TriggerTextBox;
class UIBlur;
class UITemplateView;
class UITextBox;

// What the main screen asks of the game application.
class MainScreenHost {
public:
    virtual ~MainScreenHost() = default;
    // Fast forward request bits (bit value 2: the held fast-forward button).
    virtual void SetFastForward(int on, uint32_t bits) = 0;
    // The tactical view toggled (mode 1 <-> 2); answers the new camera mode.
    virtual int ToggleTacticalView() = 0;
    // The squad may move (the fast-forward button's condition).
    virtual bool CanSquadMove() const = 0;
    // The logged-in profile's achievement counters: counter index of count
    // counters "<name>_UsageCount_NN" gains amount; all of them at the
    // threshold unlock the achievement. Nothing without a profile.
    virtual void AddUsageCount(const char* name, uint32_t count, uint32_t index, uint32_t amount,
                               uint32_t threshold) = 0;
    virtual void UnlockAchievement(const char* name) = 0;
};

// What lies over the HUD and takes the touches first while it wants them
// (the menus); it also hears the HUD's menu button.
class MainScreenOverlay {
public:
    virtual ~MainScreenOverlay() = default;
    virtual void Update() = 0;
    virtual bool OnTouchDown(uint32_t elementId, uint32_t tapId) = 0;
    virtual bool OnTouchEnd(int64_t elementId, uint32_t tapId, bool click) = 0;
    virtual void OnMenuButton() = 0;
    virtual bool TakesTouches() const = 0;
};

// The members of the HUD set, in the order of a requester block.
enum HUDSetIndex : int {
    HUDSET_TARGETER = 0,
    HUDSET_ABILITIES = 1,
    HUDSET_SIDE_BUTTONS = 2,
    HUDSET_HINT = 3,
    HUDSET_SPEECH = 4,
    HUDSET_SCREEN_TEXT = 5,
    HUDSET_SCORE_BAR = 6,
    HUDSET_SPEED_UP = 7,
    HUDSET_INFO_PANEL = 8,
    HUDSET_WIN_LOST = 9,
    HUDSET_HQ = 10,
    HUDSET_ETA = 11,
    HUDSET_COUNT = 12,
};

// A caller's twelve requester bytes, all "allow" at first.
struct HUDRequesterBlock {
    HUDRequester bytes[HUDSET_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

class MainScreen : public UIScreen {
public:
    static constexpr float kLayoutWidth = 960.0f;
    static constexpr float kLayoutHeight = 640.0f;
    static constexpr int kNoAbility = 11;
    static constexpr int kNoTacticalItem = 15;
    static constexpr int kIntroBoxCount = 4;
    // The blur strength of the frame captured behind a modal pause.
    static constexpr float kModalBlurParameter = 2.0f;
    // Fast forward request bit of the held button.
    static constexpr uint32_t kFastForwardBit = 2;
    // The vignette's effect (a 10 x 10 unit quad, scaled over the screen).
    static constexpr const char* kVignetteTemplate = "iPHONE/GRAFIKA/UI/Vinietka_01";

    using HQPanelCreator = HQPanelBase* (*)(MainScreen& screen);
    // The HQ panel's maker, used by every later MainScreen; null: none.
    static void SetHQPanelCreator(HQPanelCreator creator);
    // Where the modal pause reads the engine clock (gEngineTimer; tests
    // install their own; null restores it).
    using EngineClockSource = Time (*)();
    static void SetEngineClock(EngineClockSource clock);
    // The engine clock's time as the HUD reads it.
    static Time EngineNow();

    // Sets the UI layout size, the HUD metrics, then builds the members.
    // The newest main screen is the current one while it lives.
    MainScreen(MainScreenHost* host, float width = kLayoutWidth, float height = kLayoutHeight);
    // The current main screen (the mission's sequence actions reach the HUD
    // through it), or null.
    static MainScreen* GetCurrent();
    MainScreenHost* GetHost() const { return host_; }
    // The overlay updated first each step and offered the touches first (null: none).
    void SetOverlay(MainScreenOverlay* overlay) { overlay_ = overlay; }

    // --- per step -------------------------------------------------------------------------------------
    // Once per logic step, also while the game clock is paused.
    void Update() override;
    void OnProjectionUpdated(const UIProjection& projection, uint32_t backbufferWidth,
                             uint32_t backbufferHeight) override;

    // --- layout -----------------------------------------------------------------------------------------
    // The camera mode's HUD layout; nothing when it is the current mode.
    void SetMode(int mode, bool immediate);
    int GetMode() const { return mode_; }
    // The camera entered a mode without a layout change: outside the
    // tactical modes only the targeter overlay goes (animated).
    void OnCameraModeChanged(int mode);
    // Votes visible through every byte of the caller's block.
    void SetHUDVisible(bool visible, HUDRequesterBlock& block, bool immediate);
    // Votes mask[i] through block byte i for HUD set member i.
    void ApplyHUDVisibility(const uint8_t (&mask)[HUDSET_COUNT], HUDRequesterBlock& block, bool immediate);
    // The HUD set's member, or null when the screen has none for that place.
    HUDElement* GetHUDSetMember(int index) const;
    void HideHUDForMenus();
    // A new level: the HUD back to its start (and taking orders again).
    void ResetForLevel();
    // The level was won or lost: a pending placement cancelled, the held
    // fast forward let go, the HQ panel closed, the HQ, ability and side
    // buttons hidden; from now on no HUD order and no world tap acts (the
    // speech, texts, cards and menus still take their taps).
    void OnLevelEnded();
    bool HasLevelEnded() const { return levelEnded_; }

    // --- taps -------------------------------------------------------------------------------------------
    // A new tap on the element (0: none); true when a widget took it.
    bool OnTouchDown(uint32_t elementId, uint32_t tapId, bool dragging);
    // A released tap (element 0 when the finger left its element, -1 the
    // back request); true when a widget used it.
    bool HandleTouch(int64_t elementId, uint32_t tapId, bool dragging, uint32_t extra);
    // A tap no widget took, at a world position: ability placement, then
    // the hacker markers. Taken without effect while a modal pause covers
    // the world or the level has ended.
    bool OnWorldTap(const Vector& position, uint32_t elementId);
    // A placed ability of the kind counts for the achievements: REPAIR to
    // AIRSTRIKE each count in "TheSuitWorksFine" (its threshold from the
    // units configuration); all seven of them running at once unlock
    // "Multitasker". Other kinds count nothing.
    void CountAbilityAchievements(int kind);
    // The platform's back: closes the topmost closable panel (menus, info
    // card, HQ panel) or opens the in-game menu; true when something took it.
    bool OnBackRequest() { return HandleTouch(-1, uint32_t(-1), false, 0); }

    // --- ability placement ------------------------------------------------------------------------------
    void SelectAbility(int kind);
    void CancelAbilityPlacement();
    int GetPlacementState() const { return placementState_; }
    int GetSelectedAbility() const { return selectedAbility_; }
    int GetSelectedTacticalItem() const { return selectedTacticalItem_; }
    // A finger holds the fast-forward button.
    bool IsFastForwardHeld() const { return fastForwardTap_ != 0; }
    int GetAbilityButtonState(int index) const;
    void BlinkAbilityButton(int index);
    void EnableAbilityButton(int index);
    void DisableAbilityButton(int index);
    void ShowAbilityButtonDisabled(int kind);

    // --- modal pause ---------------------------------------------------------------------------------------
    // The first push pauses the four game clocks and shows the blur; the
    // last pop undoes it. A pop without a push is refused (logged).
    void PushModalPause(bool immediate, bool effect);
    void PopModalPause(bool immediate);
    // On activation: the pauses re-applied without the effect.
    void RefreshModalPause();
    bool IsModalPaused() const { return modalCount_ != 0; }
    int GetModalCount() const { return modalCount_; }

    // --- panels, hints and buttons -----------------------------------------------------------------------
    void OpenHQPanel();
    void CloseHQPanel();
    bool IsHQPanelOpen() const;
    void SetSellBlocked(bool blocked);
    void SetBuyBlocked(bool blocked);
    void SetUpgradeBlocked(bool blocked);
    void BlinkHQUnitSlots();
    void HideInterface(bool hq, bool placeholder, bool abilities, bool sideButtons, bool scoreBar);
    void ShowInterface(bool hq, bool placeholder, bool abilities, bool sideButtons, bool scoreBar);
    void ShowSpeechBox();
    void HideSpeechBox();
    bool IsSpeechBoxShown() const;
    void SetSpeech(const char* text, const char* key, const char* actor, int mode);
    void ShowScreenText(bool shown);
    void SetScreenText(const char* text, const char* key);
    bool IsScreenTextShown() const;
    // Ignored (unless forced) while the tactical hint runs in mode 2.
    void ShowHint(bool shown, bool secondRequester, bool force);
    void SetHintText(const char* key, const char* text, bool force);
    void SetSideButtonEnabled(int index, bool enabled);
    void BlinkSideButton(int role, float time);
    void BlinkSpeedUpButton(float time);
    void ShowIntro(const char* key, float revealTime, uint32_t index);
    void HideIntroTexts(bool immediate);
    void ShowFloatingText(const char* key);
    // The info panel's card shown (as it was last filled) or closed; a tap
    // on it closes it.
    void ShowWavePanel(bool shown);
    bool IsWavePanelShown() const;
    // The endless mode's wave card filled and shown: the wave's number, the
    // towers it spawned and the time a wave has; modal pauses the game.
    void ShowWaveInfo(uint32_t wave, int towersSpawned, float timeLimit, bool modal);
    // The level's end: the win/lost panel filled, shown or hidden. A tap on
    // the finished card hides it (the sequence action that showed it then
    // ends).
    void SetSummary(const MissionSummary& summary);
    void ShowSummaryPanel(bool shown);
    bool IsSummaryPanelShown() const;
    // The score bar's combo text (the game session's kills in a row).
    void SetComboDisplay(bool on, float multiplier);
    // The tactical hint (a camera controller's) is running: unforced hints
    // wait in mode 2.
    void SetTacticalHintActive(bool active) { tacticalHintActive_ = active; }

    // --- markers ---------------------------------------------------------------------------------------------
    // layer 1: the local decoy's layer B, else layer A.
    void AddHealthBar(GameEntity* entity, float height, float scale, int layer);
    void AddEtaMarker(const Vector& position, float seconds);
    void ClearEtaMarkers();
    void SetEtaMarkersVisible(bool visible);
    TargeterLabel* AddTargeterLabel(Entity* entity, const char* textId, const char* text, bool compact,
                                    const Vector& color);
    TargeterMarker* AddTargeterMarker(Entity* entity, const char* text);
    // The targeter element that tracks the entity goes.
    void RemoveTacticalMarker(Entity* entity);
    // Each step: an artillery strike counting down shows its countdown in a
    // targeter marker over its tactical effect, which goes when it strikes.
    void SyncCountdowns();

    // --- trigger text -------------------------------------------------------------------------------------
    // A text trigger's box; nothing while one is shown.
    // False (nothing shown) while another trigger text is open.
    bool ShowTriggerText(const char* text, bool stopGameplay, float displayTime, bool endOnTouch);
    TriggerTextBox* GetTriggerText() const { return triggerText_; }

    // --- saved game ---------------------------------------------------------------------------------------
    // The HQ panel's block flags and exit flag, the interface bytes, the
    // ability buttons' shown flags and states, the side buttons' shown flags.
    bool SaveState(FileWriter& out) const;
    // False, with an error line and nothing applied, when the state is cut short.
    bool LoadState(FileReader& in);

    // --- members --------------------------------------------------------------------------------------------
    HealthBarLayer* GetHealthBarLayer(int layer) const { return layer == 1 ? healthBarsB_ : healthBarsA_; }
    HackerMarkerLayer* GetHackerLayer() const { return hackerLayer_; }
    EtaMarkerLayer* GetEtaLayer() const { return etaLayer_; }
    TargeterOverlay* GetTargeter() const { return targeter_; }
    AbilityButtonColumn* GetAbilityColumn() const { return abilities_; }
    TacticalItemColumn* GetTacticalColumn() const { return tacticalItems_; }
    SideButtonColumn* GetSideButtons() const { return sideButtons_; }
    SpeedUpButton* GetSpeedUp() const { return speedUp_; }
    HintBox* GetHintBox() const { return hint_; }
    SpeechBox* GetSpeechBox() const { return speech_; }
    ScreenTextBox* GetScreenTextBox() const { return screenText_; }
    HQPanelBase* GetHQPanel() const { return hqPanel_; }
    ScoreBar* GetScoreBar() const { return scoreBar_; }
    InfoPanel* GetInfoPanel() const { return infoPanel_; }
    WinLostPanel* GetWinLostPanel() const { return winLost_; }
    UIBlur* GetBlur() const { return blur_; }
    UITemplateView* GetVignette() const { return vignette_; }
    HUDElement* GetFloatingTextLayer() const { return floatingText_; }
    UITextBox* GetIntroBox(uint32_t index) const { return index < kIntroBoxCount ? intro_[index] : nullptr; }

protected:
    void OnRelease() override;

private:
    // The screen's own requester byte of each member it votes on.
    struct Requesters {
        HUDRequester targeter = 1;   // the tactical view's
        HUDRequester eta = 1;        // the modal pause's
        HUDRequester etaHQ = 1;      // the HQ panel's
        HUDRequester abilities = 1;  // the layout's
        HUDRequester tacticalItems = 1;
        HUDRequester sideButtons = 1;
        HUDRequester speedUp = 1;
        HUDRequester hint = 1;
        HUDRequester hint2 = 1;
        HUDRequester floatingText = 1;  // the modal pause's
        HUDRequester hq = 1;
        HUDRequester screenText = 1;
        HUDRequester speech = 1;
        HUDRequester scoreBar = 1;  // the layout's
        HUDRequester info = 1;
        HUDRequester winLost = 1;
    };
    // The four bytes HideInterface / ShowInterface vote through (saved).
    struct InterfaceBlock {
        HUDRequester abilities = 1;
        HUDRequester scoreBar = 1;
        HUDRequester hq = 1;
        HUDRequester sideButtons = 1;
    };

    void Build(float width, float height);
    // Votes through block byte index for HUD set member index; an index
    // outside the set is refused (logged).
    bool VoteHUDSetMember(int index, bool visible, HUDRequesterBlock& block, bool immediate);
    void FadeMarkerLayers(bool layerA, bool layerB, bool hacker, bool immediate);
    bool OnAbilityButtonTap(uint32_t elementId);
    bool OnTacticalItemTap(uint32_t elementId);
    void DeselectAbilities();
    void CloseTriggerText();
    void SetInterface(bool visible, bool hq, bool abilities, bool sideButtons, bool scoreBar);

    MainScreenHost* host_ = nullptr;
    MainScreenOverlay* overlay_ = nullptr;
    float width_ = kLayoutWidth;
    float height_ = kLayoutHeight;
    // Members in child order.
    HealthBarLayer* healthBarsA_ = nullptr;
    HealthBarLayer* healthBarsB_ = nullptr;
    HackerMarkerLayer* hackerLayer_ = nullptr;
    UIBlur* blur_ = nullptr;
    UITemplateView* vignette_ = nullptr;
    TargeterOverlay* targeter_ = nullptr;
    EtaMarkerLayer* etaLayer_ = nullptr;
    AbilityButtonColumn* abilities_ = nullptr;
    TacticalItemColumn* tacticalItems_ = nullptr;
    SideButtonColumn* sideButtons_ = nullptr;
    HintBox* hint_ = nullptr;
    HUDElement* floatingText_ = nullptr;
    HQPanelBase* hqPanel_ = nullptr;
    InfoPanel* infoPanel_ = nullptr;
    WinLostPanel* winLost_ = nullptr;
    HUDPlaceholder* placeholder_ = nullptr;
    ScoreBar* scoreBar_ = nullptr;
    ScreenTextBox* screenText_ = nullptr;
    SpeechBox* speech_ = nullptr;
    SpeedUpButton* speedUp_ = nullptr;
    UITextBox* intro_[kIntroBoxCount] = {};
    TriggerTextBox* triggerText_ = nullptr;
    // The tactical effects that carry a countdown marker.
    std::vector<SafePointer<Entity>> countdownAnchors_;

    Requesters own_;
    InterfaceBlock interface_;
    int mode_ = 0;
    int placementState_ = 0;
    int selectedAbility_ = kNoAbility;
    int selectedTacticalItem_ = kNoTacticalItem;
    uint32_t fastForwardTap_ = 0;
    // modal pause
    int modalCount_ = 0;
    uint32_t pushFrame_ = 0;
    uint32_t popFrame_ = 0;
    uint32_t refreshFrame_ = 0;
    Time pushTime_;
    bool effectOn_ = false;
    bool speechHiddenByHQ_ = false;
    bool tacticalHintActive_ = false;
    bool levelEnded_ = false;
};
