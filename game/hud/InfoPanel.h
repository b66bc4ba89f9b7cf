#pragma once
// InfoPanel: the HUD's card in the middle of the screen. So far it carries
// the endless mode's wave information: "Wave 3" over the towers the wave
// spawned and the time each wave has. A tap on the card closes it.
//
// While shown it hides every HUD member but the score bar, the speed-up
// group and itself (its own requester block); a modal card also pauses the
// game's clocks under the screen's modal pause until it closes.
//
// The main screen makes it (HUD set member HUDSET_INFO_PANEL) and shows and
// hides it (MainScreen::ShowWavePanel).
//
// Application thread only.

#include "game/hud/MainScreen.h"

#include <cstdint>
#include <string>

class UIPicture;
class UIRoundedRect;
class UIText;

class InfoPanel : public HUDElement {
public:
    static constexpr float kWaveCardWidth = 600.0f;
    static constexpr float kWaveCardHeight = 240.0f;
    // A report's icon at the card's top left; its texts start right of it.
    static constexpr float kIconX = 20.0f;
    static constexpr float kIconY = 14.0f;
    static constexpr float kIconSize = 100.0f;
    static constexpr float kIconTextX = 140.0f;

    InfoPanel(MainScreen& screen, float layoutWidth, float layoutHeight);

    // The wave card: "Wave <wave>", the towers it spawned and the time a
    // wave has ("m:ss" of timeLimit seconds). modal: showing it pauses the game.
    void ShowWaveInfo(uint32_t wave, int towersSpawned, float timeLimit, bool modal);
    // A mission's report card. With no plain text, a body key and a name,
    // the title follows the first name given (unit report, enemy report,
    // ability unlocked, resource report), the name shows under it and the
    // body key below; otherwise title, name and body stay as they were.
    // A non-empty icon (a texture, with its rectangle u0 v0 u1 v1) is drawn
    // at the card's top left with the texts beside it; an empty one hides
    // the picture.
    void ShowReport(const char* unitName, const char* towerName, const char* abilityName, const char* elseName,
                    const char* bodyKey, const char* plainText, const char* icon, const Vector& iconMapping);
    // The mission-goal card: the goal title over the goal's key.
    void ShowMissionGoal(const char* goalKey);
    // The tap closes the card: a tap on it, or the back request (-1).
    bool IsCloseTap(int64_t elementId) const;

    // --- what is shown (tests) -----------------------------------------------------------------
    uint32_t GetWaveShown() const { return waveShown_; }
    const std::string& GetTowersText() const { return towersText_; }
    const std::string& GetTimeText() const { return timeText_; }
    bool IsModal() const { return modal_; }
    const std::string& GetReportTitle() const { return reportTitle_; }
    const std::string& GetReportName() const { return reportName_; }
    const std::string& GetReportBody() const { return reportBody_; }
    const std::string& GetReportIcon() const { return reportIcon_; }
    UIElement* GetTapArea() const { return tapArea_; }
    UIPicture* GetIcon() const { return icon_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    static constexpr float kLineHalf = 14.0f;  // the texts are placed by their middle
    void LayOutCard(bool report, bool withIcon);

    MainScreen& screen_;
    HUDRequesterBlock block_;
    UIElement* tapArea_ = nullptr;
    UIRoundedRect* frame_ = nullptr;
    UIText* title_ = nullptr;
    UIText* towersLabel_ = nullptr;
    UIText* towers_ = nullptr;
    UIText* timeLabel_ = nullptr;
    UIText* time_ = nullptr;
    UIPicture* icon_ = nullptr;
    UIPicture* arrow_ = nullptr;
    uint32_t waveShown_ = 0;
    std::string towersText_;
    std::string timeText_;
    std::string reportTitle_;
    std::string reportName_;
    std::string reportBody_;
    std::string reportIcon_;
    Vector reportIconMapping_ = Vector(0.0f, 0.0f, 1.0f, 1.0f);
    bool modal_ = false;
    bool pushed_ = false;
    bool steppedBack_ = false;
};
