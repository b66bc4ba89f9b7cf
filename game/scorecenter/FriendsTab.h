#pragma once
// FriendsTab: the score centre's Friends tab. Two views share the sliding
// container "FriendsContainer": the friends view ("FriendsDisplayContainer":
// the list "FriendsList" of "FriendEntry" lines, each with a remove button)
// and the search view ("SearchFriendsContainer": the text input
// "SearchedPlayerLoginOrEmail", "SearchButton" and the list
// "SearchResultsList" of "SearchedFriendEntry" lines, each with an add
// button, marked "AlreadyAdded" for a friend). "ShowFriendsModeButton" (-5)
// and "SearchFriendsModeButton" (-4) switch the views; a search needs two
// characters at least. The view shown is the tab's own record (the
// fade-out of the other view ends on the render side only).
//
// Application thread.

#include "game/scorecenter/ScoreCenterTab.h"

#include "core/math/Vector.h"

class ScoreServiceFriendsRequest;
class UIUniTextInput;

class FriendsTab : public ScoreCenterTab {
public:
    enum State : int32_t {
        STATE_LOADING = 1,
        STATE_SEARCHING = 2,
        STATE_REMOVING = 3,
        STATE_ADDING = 4,
        STATE_IDLE = 5
    };
    static constexpr int32_t kSearchId = -3;
    static constexpr int32_t kSearchModeId = -4;
    static constexpr int32_t kFriendsModeId = -5;
    static constexpr int32_t kReloadId = -2;
    static constexpr int32_t kMinimumSearchLength = 2;
    static constexpr float kSlideTime = 0.5f;
    static constexpr const char* kAlreadyAddedPreset = "AlreadyAdded";
    static constexpr const char* kPlaceholderKey = "ScoreService/SearchedEmailOrLogin";

    explicit FriendsTab(ScoreServiceFriendsRequest* request);

    void Init() override;
    void Enter() override;
    void Tick() override;
    void OnEvent(int32_t id) override;
    // Characters 32 to 125 go into the search input when it is focused, 8 deletes backwards.
    bool OnCharacter(int8_t character, UIElement* focused) override;

    void FillFriends();
    void FillSearchResults();

    bool IsFriendsMode() const { return friendsMode_; }
    UIUniTextInput* GetSearchInput() const { return input_; }
    UIList* GetFriendsList() const { return friendsList_; }
    UIList* GetResultsList() const { return resultsList_; }

private:
    ScoreServiceFriendsRequest& Request() const;
    void SlideTo(UIElement* shown, UIElement* faded, const Vector& position);

    UIUniTextInput* input_ = nullptr;
    UIList* friendsList_ = nullptr;
    UIList* resultsList_ = nullptr;
    UIElement* container_ = nullptr;
    UIElement* display_ = nullptr;
    UIElement* search_ = nullptr;
    Vector displayPosition_;
    Vector searchPosition_;
    int32_t clickedResult_ = -1;
    bool friendsMode_ = true;
};
