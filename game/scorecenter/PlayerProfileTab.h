#pragma once
// PlayerProfileTab: the score centre's PlayerProfile tab. Two text inputs
// ("PlayerName", "PlayerEmail", typed through the screen's focused input),
// a confirm button ("ProfileConfirmButton", id -4), the spinning
// "LoadingIcon" and "ToHideContainer", hidden while the profile loads.
// Becoming current it shows the texts the service keeps for the player;
// confirming sends the typed texts and turns the service's answer into a
// warning (or, accepted, the stored texts back in the inputs).
//
// Application thread.

#include "game/scorecenter/ScoreCenterTab.h"

class ScoreServiceProfileRequest;
class UIUniTextInput;

class PlayerProfileTab : public ScoreCenterTab {
public:
    enum State : int32_t { STATE_LOADING = 1, STATE_SAVING = 2, STATE_START = 3, STATE_IDLE = 4 };
    static constexpr int32_t kConfirmId = -4;
    // The service's answers to an update and the warning each raises.
    enum Status : uint32_t {
        STATUS_SAVED = 0,
        STATUS_EMAIL_TAKEN = 1,
        STATUS_EMAIL_INVALID = 2,
        STATUS_NAME_TAKEN = 4,
        STATUS_NAME_INVALID = 8,
        STATUS_NAME_TOO_SHORT = 16,
    };
    // The warning key of a status, or null for 0 and for values the tab does not know.
    static const char* WarningOf(uint32_t status);

    explicit PlayerProfileTab(ScoreServiceProfileRequest* request);

    void Init() override;
    void Enter() override;
    void Tick() override;
    void OnEvent(int32_t id) override;
    // Characters 32 to 125 go into the focused input, 8 deletes backwards.
    bool OnCharacter(int8_t character, UIElement* focused) override;
    bool IsProfileSaved() const override { return saved_; }

    void ShowResult();
    UIUniTextInput* GetNameInput() const { return name_; }
    UIUniTextInput* GetEmailInput() const { return email_; }

private:
    ScoreServiceProfileRequest& Request() const;
    void ShowStoredTexts();
    void EnableControls(bool enabled);

    UIUniTextInput* name_ = nullptr;
    UIUniTextInput* email_ = nullptr;
    UIElement* confirm_ = nullptr;
    UIElement* toHide_ = nullptr;
    UIPicture* loadingIcon_ = nullptr;
    bool saved_ = false;
};
