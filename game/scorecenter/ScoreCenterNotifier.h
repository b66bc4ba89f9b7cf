#pragma once
// ScoreCenterNotifier: a screen of its own over the score centre that slides
// a message panel down into view and back up, one queued message after the
// other (first in, first out): the message (localised or plain), its title
// and a picture. A message shows for 3 s; a sticky one stays down until a
// tab releases it (ReleaseNotice, ResetContent); after the last one the
// screen fades out and hides.
//
// The panel is the subrecipe "ScoreCenterNotifier" of the recipe it is
// given, with "NotifyImage", "NotifyMessage" and "AdditionalNotifyMessage";
// without it the notifier stays empty and queues nothing. The notifier has
// a tab controller of its own, without a request, on the panel (its root)
// and this notifier.
//
// Application thread.

#include "game/scorecenter/ScoreCenterTab.h"

#include "ui/UIScreen.h"

#include "core/math/Vector.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <vector>

class UIPicture;
class UITextBase;

class ScoreCenterNotifier : public UIScreen {
public:
    enum State : int32_t {
        STATE_TAKE_NEXT = 0,
        STATE_SLIDING_DOWN = 1,
        STATE_HELD = 2,
        STATE_SLIDING_UP = 3,
        STATE_SHOWING = 4,
        STATE_IDLE = 5,
    };
    struct Message {
        NameString message;
        int32_t number = -1;
        NameString title;
        NameString picture;
        int32_t tileX = 0;
        int32_t tileY = 0;
        int32_t tilesAcross = 1;
        int32_t tilesDown = 1;
        bool sticky = false;
        bool localized = false;
    };
    static constexpr const char* kSubrecipeName = "ScoreCenterNotifier";
    static constexpr float kDisplayTime = 3.0f;
    static constexpr float kSlideTime = 0.75f;

    explicit ScoreCenterNotifier(const char* recipeName);
    // Around a panel built from the subrecipe (null: empty).
    explicit ScoreCenterNotifier(UIElement* panel);

    void QueueMessage(const char* message, const char* title, const char* picture, int32_t tileX, int32_t tileY,
                      int32_t tilesAcross, int32_t tilesDown, bool sticky, bool localized);
    // Starts the queue when hidden: state 0, unhidden, full colour.
    void ShowNotifier();
    void Show() override { ClearFlag(UIFLAG_HIDDEN); }
    void Update() override;

    void SetSticky(bool sticky) { sticky_ = sticky; }
    bool IsSticky() const { return sticky_; }
    State GetState() const { return state_; }
    size_t GetMessageCount() const { return messages_.size(); }
    UIElement* GetPanel() const { return root_; }
    ScoreCenterTab& GetController() { return controller_; }
    const Vector& GetRestPosition() const { return restPosition_; }
    float GetSlideDistance() const { return slideDistance_; }

private:
    bool PopMessage();

    std::vector<Message> messages_;
    ScoreCenterTab controller_{nullptr};
    UIElement* root_ = nullptr;
    UIPicture* image_ = nullptr;
    UITextBase* messageText_ = nullptr;
    UITextBase* titleText_ = nullptr;
    Vector restPosition_;
    float slideDistance_ = 0.0f;
    float startTime_ = 0.0f;
    bool sticky_ = false;
    State state_ = STATE_IDLE;
};
