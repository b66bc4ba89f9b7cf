/*
 * Builds the map of missions out of a level chain, or out of a single arena level in modes 1 and
 * 2, and lets the player pick one. Open fills the entries through InitMap, which gives the open
 * ones a marker, and Select then moves the highlight, the area colours and the briefing text
 * together. Touches do not switch panels directly: they store a pending action with a delay, and
 * Update carries it out when it is due, so Update has to keep running while the panel fades. An
 * unlock announcement uses a second timer in the same way to move the selection late.
 */
#include "game/menus/MissionSelector.h"

#include "game/menus/DifficultyOptions.h"
#include "game/menus/MenuHost.h"
#include "game/menus/MenuRoot.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/hud/HUDElement.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/profile/iPhoneGamerProfile.h"
#include "game/ui/MissionSelectorPathRenderer.h"

#include "core/base/GameConsole.h"
#include "core/localisation/StringManager.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include <algorithm>
#include <cstdio>

using namespace menucolour;

namespace {

constexpr const char* kIcons = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";
// The map's pictures are cells of the menu icons: the segment the button band,
// the rings and the icon the ring, the star and the arrow cells.
constexpr const char* kMapIcons = kIcons;
constexpr const char* kRings = kIcons;
// The marker's size on the screen (layout units).
constexpr float kMarker = 96.0f;

const char* ModeLabel(int mode)
{
    return mode == 3 ? "iPhone/Menu/MissionSelector/Trial" : "iPhone/Menu/MissionSelector/Mission";
}

// Reads as chain 0 without a session and for a chain number above 3, so callers never see more
// than 3. Open still compares the result with the chain count of the levels list, which may be
// shorter.
uint32_t SessionChain()
{
    const uint32_t chain = gGameSession ? gGameSession->GetCurrentLevelChain() : 0;
    return chain > 3 ? 0 : chain;
}

// The localised label followed by the number (" 03").
void SetLabel(UIText* text, const char* labelId, const char* number)
{
    // A label without a string shows its id instead. The id is widened char by char, which is
    // right for plain ASCII ids only.
    const char16_t* label = gStringManager ? gStringManager->GetString(labelId, 11, nullptr, true) : nullptr;
    std::u16string shown = label ? std::u16string(label) : std::u16string();
    if (!label)
        for (const char* p = labelId; *p; ++p)
            shown += char16_t(*p);
    for (const char* p = number; *p; ++p)
        shown += char16_t(*p);
    text->SetTextUnicharPtr(shown.c_str());
}

}  // namespace

MissionSelector::MissionSelector(MenuRoot& root, MenuHost& host, MainScreen* screen) : SubmenuPanel(root, host, screen)
{
    SetName("MissionSelector");
    const float w = UIScreen::GetLayoutWidth();
    const float h = UIScreen::GetLayoutHeight();
    path_ = new VKTMissionSelectorPathRenderer();
    path_->SetName("MissionPath");
    path_->RaiseFlag(UIFLAG_TRANSPARENT);
    AddChild(path_);
    // The connecting segments go into the element named "Indicators" and the markers into the one
    // named "Segments", so a lookup by name has to use the names as they are set here.
    segments_ = new UIElement();
    segments_->SetName("Indicators");
    segments_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTS);
    path_->AddChild(segments_);
    markers_ = new UIElement();
    markers_->SetName("Segments");
    markers_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTS);
    path_->AddChild(markers_);

    const float b = 0.95f * w;
    const float c = h / 4.5f;
    UIRoundedRect* box = MakeMenuFrame(b, c, Vector(0.31f, 0.31f, 0.31f, 0.9f), 10.0f);
    box->SetName("BriefingBox");
    box->SetAnchor(b * 0.5f, c * 0.5f);
    box->SetPosition(w * 0.5f, 550.0f);
    box->SetWindowAlignment(UIWINDOWALIGNMENT_BOTTOM);
    AddChild(box);
    briefText_ = new UITextBox("", "CALIBRI.ttf", 32);
    briefText_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    // The subtracted margin and the height are rounded to whole units by adding 0.5 and cutting
    // off. With a layout of 1024 by 768, b is 972.8 and c about 170.7: the margin 48.64 becomes
    // 49, the width 923.8 and the height 102.
    briefText_->SetSize(b - float(int(0.05f * b + 0.5f)), float(int(0.6f * c + 0.5f)));
    briefText_->SetLinearColor(Vector(1.0f, 1.0f, 1.0f, 0.8f));
    briefText_->SetPosition(0.025f * b, 60.0f);
    box->AddChild(briefText_);
    missionName_ = MakeMenuText(nullptr, 25, 0.025f * b, 7.0f);
    missionName_->SetLinearColor(kAmber);
    box->AddChild(missionName_);
    missionLabel_ = MakeMenuText(nullptr, 25, b - 40.0f, 7.0f);
    missionLabel_->SetAlignment(TEXTALIGNMENT_RIGHT, TEXTALIGNMENT_LEFT);
    box->AddChild(missionLabel_);
    next_ = AddButton(new MenuIconButton(NEXT, nullptr, kIcons, 6, 2, 8, 8, 128, 128, false, 200), box);
    next_->SetPosition(b - 24.0f, 22.0f);
    next_->SetScale(0.2f);
    // Uses the same arrow cell as the next button; the half turn below makes it point the other
    // way.
    previous_ = AddButton(new MenuIconButton(PREVIOUS, nullptr, kIcons, 6, 2, 8, 8, 128, 128, false, 200), box);
    previous_->SetPosition(b - 288.0f, 22.0f);
    previous_->SetScale(0.2f);
    previous_->SetRotation(180.0f);
    back_ = AddButton(new MenuIconButton(BACK, nullptr, kIcons, 0, 0, 4, 4, 92, 92, true, 20));
    back_->SetPosition(w * 0.5f + 410.0f, 60.0f);
    back_->SetRotation(180.0f);
    back_->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTTOP);

    UIRoundedRect* scoreBox = MakeMenuFrame(746.0f, 100.0f, Vector(0.0f, 0.0f, 0.0f, 0.9f), 10.0f);
    scoreBox->SetPosition(25.0f, 17.0f);
    scoreBox->SetWindowAlignment(UIWINDOWALIGNMENT_LEFTTOP);
    AddChild(scoreBox);
    scoreTitle_ = MakeMenuText("iPhone/Menu/MissionSelector/GlobalScore", 48, 25.0f, 8.0f);
    scoreBox->AddChild(scoreTitle_);
    scoreValue_ = MakeMenuText(nullptr, 25, 25.0f, 58.0f);
    scoreValue_->SetLinearColor(kYellow);
    scoreBox->AddChild(scoreValue_);
    // The panel starts hidden, and Open shows it.
    Hide();
}

// Entries hold plain pointers to the marker elements deleted here, so the two must go together.
// The selection indices are left as they are; InitMap resets them.
void MissionSelector::ClearMap()
{
    markers_->DeleteChildren();
    segments_->DeleteChildren();
    entries_.clear();
}

// Arenas have fixed ids by mode, "Arena01" and "Arena02". Elsewhere the id is built from the
// position in the chain, counted from 1, and not from the index in entries_, because InitMap can
// leave levels out.
void MissionSelector::LevelIdOf(const Entry& entry, char* out, uint32_t size) const
{
    if (mode_ == 1 || mode_ == 2)
        std::snprintf(out, size, "Arena%02d", mode_);
    else
        SinglePlayerMission::FormatLevelId(SessionChain(), uint32_t(entry.chainIndex + 1), out, size);
}

// unlocked is a count of levels in the chain, while unlocked_ counts entries; they differ when a
// level has no place on the map. With five levels, the third without a place, and unlocked 4, the
// entries have chain indices 0, 1, 3 and 4, the first three are available and unlocked_ is 3.
// Chain order is kept, so the available entries always come first.
void MissionSelector::InitMap(const LevelChain& chain, uint32_t unlocked)
{
    ClearMap();
    selected_ = kNone;
    highlighted_ = kNone;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "InitMap: size = %u", uint32_t(chain.levels.Count()));
    for (int i = 0; i < chain.levels.Count(); ++i) {
        const LevelInfo& level = chain.levels[i];
        gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "InitMap: i = %d, level = %s, flag = %s", i, level.area.c_str(),
                        level.flag.c_str());
        Entry entry;
        if (!host_.FindMissionPlace(level.area.c_str(), level.flag.c_str(), entry.flagPosition))
            continue;
        entry.scene = level.scene;
        entry.area = level.area;
        entry.flag = level.flag;
        entry.chainIndex = i;
        entry.levelNumber = level.levelNumber;
        entry.brief = level.briefPath;
        entry.missionName = level.missionName;
        entry.available = uint32_t(i) < unlocked;
        entry.blocked = level.permanentlyBlocked;
        entries_.push_back(entry);
    }
    // The unlocked count in entries: those whose level is open.
    unlocked_ = int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.available; }));
    const iPhoneGamerProfile* profile = host_.GetProfile();
    // Markers are built in a second pass, after entries_ has its final size and the availability
    // of the following entry is known.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (!entry.available)
            continue;
        char levelId[32] = {};
        if (profile)
            LevelIdOf(entry, levelId, sizeof(levelId));
        // Without a profile the marker gets no id, and so neither a score nor the colour for an
        // unfinished mission.
        BuildMarker(entry, profile ? levelId : nullptr);
        // One segment for each pair of neighbouring available entries: three open missions give
        // two segments, a single one gives none.
        if (i + 1 < entries_.size() && entries_[i + 1].available) {
            UIPicture* segment = new UIPicture();
            segment->SetTexture(kMapIcons);
            segment->SetTextureTile(0, 3, 1, 8);
            segment->SetSize(1.0f, 20.0f);
            segment->SetAnchor(0.0f, 10.0f);
            segment->SetShader("iPhoneUI", "");
            segment->SetLinearColor(kAmber);
            segments_->AddChild(segment);
        }
    }
}

// Builds three levels of elements: the root, which the host ties to the mission's flag, the holder
// at its centre, which Select scales, and the pictures and texts inside. Because the pictures are
// anchored at their own centres on the holder's origin, scaling the holder grows the marker around
// its middle. The element tree owns everything; the entry only keeps pointers for later changes.
void MissionSelector::BuildMarker(Entry& entry, const char* levelId)
{
    const Vector& colour = entry.blocked ? kGrey : kAmber;
    UIElement* root = new UIElement();
    root->SetName("MissionMarker");
    // A permanently blocked mission keeps its marker on the map but does not get the flag that
    // makes it focusable.
    root->RaiseFlag(UIFLAG_TRANSPARENT | (entry.blocked ? 0u : uint32_t(UIFLAG_FOCUSABLEWITHMOUSE)));
    root->SetSize(kMarker, kMarker);
    root->SetAnchor(kMarker * 0.5f, kMarker * 0.5f);
    markers_->AddChild(root);
    host_.TrackFlag(root, entry.flag.c_str());
    UIElement* holder = new UIElement();
    holder->RaiseFlag(UIFLAG_TRANSPARENT);
    holder->SetPosition(kMarker * 0.5f, kMarker * 0.5f);
    root->AddChild(holder);
    UIPicture* ring = new UIPicture();
    ring->SetTexture(kRings);
    ring->SetTextureTile(1, 0, 4, 4);
    ring->SetSize(kMarker * 0.6f, kMarker * 0.6f);
    ring->SetAnchor(kMarker * 0.3f, kMarker * 0.3f);
    ring->SetLinearColor(kAmber);
    holder->AddChild(ring);
    UIPicture* icon = new UIPicture();
    icon->SetTexture(kMapIcons);
    icon->SetTextureTile(2, 0, 4, 4);
    icon->SetSize(kMarker * 0.375f, kMarker * 0.375f);
    icon->SetAnchor(kMarker * 0.1875f, kMarker * 0.1875f);
    icon->SetLinearColor(colour);
    holder->AddChild(icon);
    UIElement* ringHolder = new UIElement();
    ringHolder->RaiseFlag(UIFLAG_TRANSPARENT);
    holder->AddChild(ringHolder);
    UIPicture* turning = new UIPicture();
    turning->SetTexture(kRings);
    turning->SetTextureTile(1, 0, 4, 4);
    turning->SetSize(kMarker * 0.85f, kMarker * 0.85f);
    turning->SetAnchor(kMarker * 0.425f, kMarker * 0.425f);
    // The first action makes a full turn in two seconds, the second sets the angle back to 0 in no
    // time. Both repeat, which gives an endless turn.
    turning->Rotate(2.0f, 360.0f, UIACTIONFLAG_REPEAT | UIACTIONFLAG_SYSTEMTIME);
    turning->Rotate(0.0f, 0.0f, UIACTIONFLAG_REPEAT | UIACTIONFLAG_SYSTEMTIME);
    ringHolder->AddChild(turning);
    ringHolder->Hide();
    UIText* name = MakeMenuText(entry.missionName.c_str(), 20, kMarker * 0.5f, -kMarker * 0.4f);
    name->SetLinearColor(colour);
    holder->AddChild(name);
    char label[64];
    // Pads to two digits: chain index 0 gives " 01", 8 gives " 09" and 9 gives " 10".
    std::snprintf(label, sizeof(label), entry.chainIndex < 9 ? " 0%d" : " %d", entry.chainIndex + 1);
    UIText* labelText = MakeMenuText(nullptr, 16, kMarker * 0.5f, -kMarker * 0.15f);
    SetLabel(labelText, ModeLabel(mode_), label);
    labelText->SetLinearColor(entry.blocked ? kGrey : kWhite);
    holder->AddChild(labelText);
    // InitMap passes an id only when the host has a profile, which is why the profile is used
    // below without a check.
    if (levelId) {
        char score[16];
        std::snprintf(score, sizeof(score), "%u", host_.GetProfile()->GetMissionScore(levelId));
        UIText* scoreText = MakeMenuText(nullptr, 16, kMarker * 1.6f, -kMarker * 0.15f);
        scoreText->SetText(score);
        holder->AddChild(scoreText);
        bool done = false;
        // One finished difficulty, or the trial, is enough to count as done. An open mission with
        // none of these flags has its icon turned red, over the colour set above.
        for (const char* flag : {"MissionDone_Casual", "MissionDone_Normal", "MissionDone_Hard", "MissionDone_Trial"})
            done = done || host_.GetProfile()->CheckMissionFlag(levelId, flag);
        if (!done && !entry.blocked)
            icon->SetLinearColor(Vector(1.0f, 0.0f, 0.0f, 1.0f));
    }
    UIPicture* selection = new UIPicture();
    selection->SetTexture(kIcons);
    selection->SetTextureTile(6, 2, 8, 8);
    selection->SetSize(kMarker * 0.3f, kMarker * 0.3f);
    selection->SetAnchor(kMarker * 0.15f, kMarker * 0.15f);
    selection->SetPosition(kMarker * 0.05f, -kMarker * 0.05f);
    selection->SetLinearColor(kClear);
    selection->Hide();
    holder->AddChild(selection);
    entry.marker = root;
    entry.holder = holder;
    entry.ringHolder = ringHolder;
    entry.selection = selection;
    entry.label = labelText;
}

int MissionSelector::GetSegmentCount() const
{
    int n = 0;
    for (UIElement* e = segments_->GetFirstChild(); e; e = e->GetNextSibling())
        ++n;
    return n;
}

// Looks for the nearest available, unblocked entry on one side of start, never at start itself.
// With entry 1 blocked, a backward search from 2 gives 0. A start equal to the number of entries
// is valid backwards and looks at the last entry first. With fewer than two entries the answer is
// kNone even if the only one is open, so callers must handle a single-entry map themselves.
int MissionSelector::GetFirstUnblockedMission(int start, bool forward) const
{
    const int count = int(entries_.size());
    if (count < 2)
        return kNone;
    for (int i = forward ? start + 1 : start - 1; i >= 0 && i < count; i += forward ? 1 : -1) {
        const Entry& e = entries_[size_t(i)];
        if (e.available && !e.blocked)
            return i;
    }
    return kNone;
}

// Makes an entry the chosen one and brings arrows, markers, areas and texts in line with it. A
// blocked entry is replaced by the nearest unblocked one before it, else by the nearest after it;
// if there is none, or the index is out of range, nothing changes. Availability is not checked for
// the index itself, so callers must pass an available entry. The camera is left to the caller.
void MissionSelector::Select(int index)
{
    if (index < 0 || index >= int(entries_.size()))
        return;
    if (entries_[size_t(index)].blocked) {
        int other = GetFirstUnblockedMission(index, false);
        if (other == kNone)
            other = GetFirstUnblockedMission(index, true);
        if (other == kNone) {
            gConsole.PrintWarningf(CHANNEL_GAME, "Trying to select mission which is permanently blocked.");
            return;
        }
        index = other;
    }
    // Cleared before the test for an unchanged selection, so that choosing the current entry again
    // also cancels an announced switch. Otherwise Update would still move the selection away when
    // the deadline passes.
    deferred_ = kNone;
    if (index == selected_)
        return;
    selected_ = index;
    previous_->SetState(GetFirstUnblockedMission(index, false) != kNone ? MenuButton::NORMAL : MenuButton::DISABLED);
    next_->SetState(GetFirstUnblockedMission(index, true) != kNone ? MenuButton::NORMAL : MenuButton::DISABLED);
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.available)
            continue;
        const bool chosen = int(i) == selected_;
        Vector colour = kAmber;
        colour.w = chosen ? 0.4f : 0.15f;
        host_.ShowMissionArea(e.area.c_str(), true, e.blocked ? Vector(1.2f, 1.2f, 1.2f, 0.08f) : colour);
        if (!e.holder)
            continue;
        // Scaling runs under index 0 and the fade-in of a newly unlocked marker under index 1.
        // Clearing only 0 stops an unfinished scale without cutting off that fade, which is still
        // to run when Update makes the deferred selection.
        e.holder->RemoveAllActions(0);
        if (chosen) {
            e.ringHolder->Show();
            e.holder->Scale(0.1f, 1.56f, UIACTIONFLAG_HALFSINE | UIACTIONFLAG_SYSTEMTIME, 0);
            e.selection->Show();
            e.selection->SetLinearColor(kWhite);
            // Two repeating fades of 0.3 seconds each make the arrow pulse.
            e.selection->ChangeLinearColor(0.3f, kClear, UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE, 0);
            e.selection->ChangeLinearColor(0.3f, kWhite, UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE, 0);
            highlighted_ = int(i);
        } else {
            e.holder->Scale(0.1f, 1.0f, UIACTIONFLAG_HALFSINE | UIACTIONFLAG_SYSTEMTIME, 0);
            e.ringHolder->Hide();
            e.selection->RemoveAllActions();
            e.selection->Hide();
        }
    }
    const Entry& chosen = entries_[size_t(selected_)];
    nameId_ = chosen.missionName.c_str();
    briefId_ = chosen.brief.c_str();
    missionName_->SetLocalizedText(nameId_.c_str());
    briefText_->SetLocalizedText(briefId_.c_str());
    char number[16];
    std::snprintf(number, sizeof(number), " %02d", chosen.chainIndex + 1);
    // Keeps the untranslated id with the number; for chain index 2 in mode 0 that is
    // "iPhone/Menu/MissionSelector/Mission 03". The element itself gets the localised form.
    labelText_ = std::string(ModeLabel(mode_)) + number;
    SetLabel(missionLabel_, ModeLabel(mode_), number);
}

// Presents the newly opened entry: the marker before it flashes cyan and fades to white over 2
// seconds while the camera moves on, and the new marker stays invisible for that time and then
// fades in within 0.3 seconds. An index of 0 is refused because there is no marker before it.
void MissionSelector::AnnounceUnlock(int index)
{
    if (entries_.size() < 2 || index < 1 || index >= int(entries_.size()))
        return;
    Entry& before = entries_[size_t(index - 1)];
    Entry& entry = entries_[size_t(index)];
    if (before.marker) {
        before.marker->RemoveAllActions();
        before.marker->SetLinearColor(Vector(0.0f, 1.0f, 1.0f, 1.0f));
        before.marker->ChangeLinearColor(2.0f, kWhite, UIACTIONFLAG_SINE | UIACTIONFLAG_SYSTEMTIME, 0);
    }
    host_.MoveCameraTo(entry.flagPosition, false);
    if (entry.holder) {
        entry.holder->RemoveAllActions(1);
        entry.holder->SetColor(kClear);
        entry.holder->Wait(2.0f, UIACTIONFLAG_SYSTEMTIME, 1);
        entry.holder->ChangeLinearColor(0.3f, kWhite, UIACTIONFLAG_HALFSINE | UIACTIONFLAG_SYSTEMTIME, 1);
    }
    // Update selects the entry after the same 2 seconds, when its marker begins to appear. This is
    // set after Open has made its own selection, since Select would clear it.
    deferred_ = index;
    deferredDeadline_ = MenuDeadline(2.0f);
    host_.OnUnlockAnnounced(mode_ == 3 ? 1u : SessionChain(), entry.levelNumber);
}

// Rebuilds the map unless it is to be kept, chooses the selection and the camera position, and
// then fades the panel in.
void MissionSelector::Open(bool)
{
    PlayHUDSound("MenuIn");
    scoreTitle_->SetLocalizedText(mode_ == 3 ? "iPhone/Menu/Start/Button_Commander_Trials"
                                             : "iPhone/Menu/MissionSelector/GlobalScore");
    iPhoneGamerProfile* profile = host_.GetProfile();
    if (!keepMap_ && gLevelsList) {
        char total[16];
        std::snprintf(total, sizeof(total), "%u", profile ? profile->GetTotalScore(mode_ == 0) : 0u);
        scoreValue_->SetText(total);
        // An arena becomes a chain of one level with an unlocked count of 1, so it is available
        // whatever the profile says. If the arena or its place is not found, entries_ stays empty
        // and Select(0) does nothing.
        if (mode_ == 1 || mode_ == 2) {
            LevelChain one;
            if (const LevelInfo* arena = gLevelsList->GetEndlessLevel(uint32_t(mode_)))
                one.levels.Add(*arena);
            InitMap(one, 1);
            if (!entries_.empty()) {
                host_.ShowMissionArea(entries_[0].area.c_str(), true, kAmber);
                host_.MoveCameraTo(entries_[0].flagPosition, true);
            }
            Select(0);
        } else {
            const uint32_t chain = SessionChain();
            const uint32_t count = chain < gLevelsList->GetChainCount() ? gLevelsList->GetLevelCount(chain) : 0;
            // The first level is open at all times: no profile gives 1, and kNoLevel gives 0,
            // which is raised to 1 below. A stored value beyond the chain is cut, so 7 in a chain
            // of five gives 5.
            uint32_t unlockedLevels = 1;
            if (profile) {
                const uint32_t last = profile->GetLastUnlockedLevel(chain);
                unlockedLevels = last == iPhoneGamerProfile::kNoLevel ? 0 : (last < count ? last : count);
            }
            unlockedLevels = std::max(unlockedLevels, 1u);
            static const LevelChain kEmpty;
            InitMap(chain < gLevelsList->GetChainCount() ? gLevelsList->GetChain(chain) : kEmpty, unlockedLevels);
            for (const Entry& e : entries_)
                host_.ShowMissionArea(e.area.c_str(), e.available, Vector(kAmber.x, kAmber.y, kAmber.z, 0.15f));
            // A new mission is announced when more entries are open than were last presented, for
            // instance 3 against 2.
            bool announce = profile && profile->GetLastPresentedLevel(chain) < uint32_t(unlocked_) && unlocked_ > 1;
            // A trial is announced only if the one before it has a score. With three open, that is
            // level 2 of chain 1.
            if (announce && mode_ == 3) {
                char id[32];
                SinglePlayerMission::FormatLevelId(1, uint32_t(unlocked_ - 1), id, sizeof(id));
                announce = profile->GetMissionScore(id) != 0;
            }
            if (unlocked_ != 0) {
                if (announce) {
                    // Stored before the animation starts, so the same unlock is not announced
                    // again at the next opening. The selection first goes to a mission before the
                    // new one: with three open, the search starts below index 2 and tries entry 1,
                    // then 0.
                    profile->SetLastPresentedLevel(uint32_t(unlocked_), chain);
                    profile->StoreProgress();
                    Select(GetFirstUnblockedMission(unlocked_ > 1 ? unlocked_ - 1 : 1, false));
                } else {
                    // The session's level number is counted in entries here:
                    // the entry of that level, else the last unlocked one.
                    const uint32_t level = gGameSession ? gGameSession->GetCurrentLevelNumber() : 1;
                    // target is one past the wanted entry, because the backward search leaves out
                    // its start. For a level at entry 2 it is 3, and the search tries 2 first.
                    int target = unlocked_;
                    for (size_t i = 0; i < entries_.size(); ++i)
                        if (entries_[i].available && entries_[i].levelNumber == level)
                            target = int(i) + 1;
                    int pick = GetFirstUnblockedMission(target, false);
                    if (pick == kNone)
                        pick = GetFirstUnblockedMission(0, true);
                    // Needed for a map with a single entry, where both searches above give kNone.
                    if (pick == kNone && !entries_.empty() && entries_[0].available && !entries_[0].blocked)
                        pick = 0;
                    Select(pick);
                }
            }
            // The camera is first put on the selected mission and then sent to the new one by
            // AnnounceUnlock; in the other order it would end at the old one.
            if (highlighted_ != kNone)
                host_.MoveCameraTo(entries_[size_t(highlighted_)].flagPosition, true);
            if (announce && unlocked_ != 0)
                AnnounceUnlock(unlocked_ - 1);
        }
    }
    if (selected_ == 0 && !entries_.empty() && entries_[0].blocked) {
        const int pick = GetFirstUnblockedMission(0, true);
        if (pick != kNone) {
            Select(pick);
            host_.MoveCameraTo(entries_[size_t(pick)].flagPosition, true);
        }
    }
    // Keeping the map holds for one opening only. A leftover pending action must go too, as it
    // would block touches and could still fire in Update.
    keepMap_ = false;
    ClearPending();
    // Must come before the new fade: a Close still in progress has a hide queued, which would
    // otherwise make the reopened panel disappear.
    RemoveAllActions();
    Show();
    SetLinearColor(kClear);
    ChangeLinearColor(0.3f, kWhite, UIACTIONFLAG_SYSTEMTIME);
    host_.ActivateSceneParameters("WHITE", 0.8f);
}

// Without instant, the panel fades for 0.3 seconds and the hide is queued behind the fade.
void MissionSelector::Close(bool instant)
{
    RemoveAllActions();
    if (instant) {
        Hide();
        return;
    }
    ChangeLinearColor(0.3f, kClear, UIACTIONFLAG_SYSTEMTIME);
    BlendOutAndHide(0.0f, UIACTIONFLAG_SYSTEMTIME);
}

bool MissionSelector::OnTouchBegin(uint32_t elementId, int touchId)
{
    if (pendingAction_ >= 0)
        return false;
    // Only the back button reacts to the press itself; markers and arrows act when the touch ends.
    // A press on it is reported as handled even if it cannot be clicked at the moment.
    if (elementId == back_->GetHitId()) {
        if (back_->IsClickable()) {
            back_->SetTouchId(touchId);
            back_->OnPressed();
        }
        return true;
    }
    return false;
}

// Fades the panel and the scene out and blocks further touches through a pending action. Update
// does nothing for action 2, so a caller that wants to leave sets its own action after this call;
// set before, it would be overwritten.
void MissionSelector::StartTransition()
{
    PlayHUDSound("MenuOut");
    back_->SetTouchId(-1);
    back_->OnReleased();
    RemoveAllActions();
    ChangeLinearColor(0.3f, kClear, UIACTIONFLAG_SYSTEMTIME);
    SetPending(2, 0.5f);
    host_.ActivateSceneParameters("WHITE", 0.0f);
    host_.ActivateSceneParameters("BLACK", 0.8f);
}

void MissionSelector::OnTouchEnd(int64_t elementId, int touchId, bool tap)
{
    // The system back is handled before the pending check, so it replaces an action that is
    // already waiting, such as the switch to the difficulty panel.
    if (elementId == -1) {
        StartTransition();
        SetPending(1, 0.5f);
        return;
    }
    if (pendingAction_ >= 0)
        return;
    if (elementId > 0 && tap) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!e.marker || e.marker->GetId() != uint32_t(elementId))
                continue;
            PlayHUDSound("MainScreenButtonPressed");
            // The first tap on a marker selects it; a tap on the highlighted one hides the map and
            // opens the difficulty panel 0.3 seconds later.
            if (int(i) != highlighted_) {
                Select(int(i));
                return;
            }
            SetShown(false, false);
            SetPending(0, 0.3f);
            return;
        }
    }
    MenuButton* button = nullptr;
    bool click = false;
    for (MenuButton* b : buttons_) {
        // A touch that ends outside every element is matched by the touch id stored at the press.
        // The back button is then released again, but it does not count as a click.
        if ((elementId > 0 && b->GetHitId() == uint32_t(elementId)) || (elementId == 0 && b->GetTouchId() == touchId)) {
            button = b;
            click = elementId > 0 && b->IsClickable();
            break;
        }
    }
    if (!button)
        return;
    if (click)
        PlayHUDSound("MainScreenButtonPressed");
    // Arenas have one entry, so their arrows do nothing. Elsewhere the limit is the count of open
    // entries: with three open and entry 2 selected, 3 < 3 fails and the selection stays.
    const bool arrows = mode_ == 0 || mode_ == 3;
    int pick = kNone;
    if (button == next_ && arrows && selected_ + 1 < unlocked_)
        pick = GetFirstUnblockedMission(selected_, true);
    else if (button == previous_ && arrows && selected_ > 0)
        pick = GetFirstUnblockedMission(selected_, false);
    if (pick != kNone) {
        Select(pick);
        if (highlighted_ != kNone)
            host_.MoveCameraTo(entries_[size_t(highlighted_)].flagPosition, false);
    }
    if (button == back_) {
        back_->RemoveAllActions();
        back_->SetTouchId(-1);
        back_->OnReleased();
        if (click) {
            // Blocked for longer than the 0.5 seconds until the pending action, so a second press
            // cannot restart the transition.
            back_->BlockInput(0.8f);
            StartTransition();
            SetPending(1, 0.5f);
        }
    }
}

void MissionSelector::Update()
{
    const int action = DueAction();
    if (action == 1) {
        ClearPending();
        // Camera mode 8 is the one MenuRoot::ShowPanelForMode answers with the start menu.
        host_.SetCameraMode(8);
    } else if (action == 0) {
        ClearPending();
        if (highlighted_ != kNone) {
            const Entry& e = entries_[size_t(highlighted_)];
            DifficultySelection* difficulty = root_.GetDifficultySelection();
            // An arena clears the level and passes its mode as the endless number, while a trial
            // passes its number twice. Level 4 gives level, endless and trial as 4, 0, 0 for a
            // mission and 4, 0, 4 for a trial; the second arena gives 0, 2, 0.
            uint32_t level = e.levelNumber, endless = 0, trial = 0;
            if (mode_ == 1 || mode_ == 2) {
                level = 0;
                endless = uint32_t(mode_);
            } else if (mode_ == 3) {
                trial = e.levelNumber;
            }
            // Prepared before it becomes current, because SetCurrentPanel opens it. The selector
            // is kept as the previous panel and is not closed.
            difficulty->Prepare(e.scene.c_str(), level, endless, trial);
            root_.SetCurrentPanel(difficulty, true);
        }
    }
    if (deferred_ != kNone && MenuDue(deferredDeadline_)) {
        const int index = deferred_;
        // Cleared here and not left to Select, which can return early when no unblocked entry
        // exists; the selection would then be tried again in each frame.
        deferred_ = kNone;
        Select(index);
    }
}
