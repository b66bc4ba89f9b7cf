/*
 * Shows queued messages one at a time on a panel that slides down from above the screen's top edge
 * and back up. QueueMessage() only stores a message; ShowNotifier() wakes a hidden notifier, and
 * Update() then steps through the states until the queue is empty and it hides again. Each timed
 * state measures from startTime_, which is reset when a slide or the display begins. Without a
 * panel all of these do nothing.
 */
#include "game/scorecenter/ScoreCenterNotifier.h"

#include "game/scorecenter/ScoreCenterTab.h"

#include "Engine/loop/Game.h"

#include "ui/UIPicture.h"
#include "ui/UIRecipe.h"
#include "ui/UITextBase.h"

#include "core/base/GameConsole.h"

#include <string>

namespace {

constexpr uint32_t kSlideFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE;
constexpr int32_t kSlideChannel = 3;

}  // namespace

ScoreCenterNotifier::ScoreCenterNotifier(const char* recipeName)
    : ScoreCenterNotifier(UIElement::CreateFromRecipe(recipeName, kSubrecipeName))
{
}

// The controller learns of the notifier even when the panel is null; the rest of the setup needs a
// panel.
ScoreCenterNotifier::ScoreCenterNotifier(UIElement* panel)
{
    RaiseFlag(UIFLAG_TRANSPARENT);
    root_ = panel;
    controller_.SetNotifier(this);
    if (!root_)
        return;
    AddChild(root_);
    controller_.SetRoot(root_);
    const UIElementRecipe* recipe = root_->GetRecipe();
    const Vector size = recipe ? recipe->GetSize() : Vector();
    const Vector position = recipe ? recipe->GetPosition() : Vector(0, 0, 0, 1);
    // The slide is exactly one panel height. In a layout 1000 wide, a panel of 400 by 100 with
    // recipe height 20 rests at x (1000 - 400) * 0.5 = 300 and y 20 - 100 = -80, and slides down
    // to y 20.
    slideDistance_ = size.y;
    // Waits above the screen's top edge, centred across the layout.
    restPosition_ = Vector((UIScreen::GetLayoutWidth() - size.x) * 0.5f, position.y - size.y, position.z, 1.0f);
    UIElement* image = root_->FindElementByName("NotifyImage");
    // An element of the wrong type counts as missing, and PopMessage() leaves that part out.
    image_ = image && image->IsUIPicture() ? static_cast<UIPicture*>(image) : nullptr;
    UIElement* message = root_->FindElementByName("NotifyMessage");
    messageText_ = message && message->IsUITextBase() ? static_cast<UITextBase*>(message) : nullptr;
    UIElement* title = root_->FindElementByName("AdditionalNotifyMessage");
    titleText_ = title && title->IsUITextBase() ? static_cast<UITextBase*>(title) : nullptr;
    root_->SetPosition(restPosition_);
}

void ScoreCenterNotifier::QueueMessage(const char* message, const char* title, const char* picture, int32_t tileX,
                                       int32_t tileY, int32_t tilesAcross, int32_t tilesDown, bool sticky,
                                       bool localized)
{
    if (!root_)
        return;
    Message record;
    record.message = message;
    record.title = title;
    record.picture = picture;
    record.tileX = tileX;
    record.tileY = tileY;
    record.tilesAcross = tilesAcross;
    record.tilesDown = tilesDown;
    record.sticky = sticky;
    record.localized = localized;
    messages_.push_back(record);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Notify added %s", record.message.c_str());
}

void ScoreCenterNotifier::ShowNotifier()
{
    // Does nothing while the notifier is visible: messages queued then are taken when Update()
    // gets back to STATE_TAKE_NEXT.
    if (!IsHidden() || !root_)
        return;
    sticky_ = false;
    // Drops a fade-out left from the last hiding, which could otherwise hide the notifier again;
    // the colour below brings back full opacity.
    RemoveAllActions(-1);
    ClearFlag(UIFLAG_HIDDEN);
    SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    state_ = STATE_TAKE_NEXT;
}

bool ScoreCenterNotifier::PopMessage()
{
    if (!root_ || messages_.empty())
        return false;
    // A reference into the queue, so the entry may be erased only after its last use, the log line
    // below.
    const Message& next = messages_.front();
    if (messageText_) {
        messageText_->SetText("");
        if (next.localized)
            messageText_->SetLocalizedText(next.message.c_str());
        else
            messageText_->SetText(next.message.c_str());
        // A positive number follows the text after a space, so 3 adds " 3"; zero and below add
        // nothing.
        if (next.number > 0)
            messageText_->AppendText((" " + std::to_string(next.number)).c_str());
    }
    if (titleText_)
        titleText_->SetLocalizedText(next.title.c_str());
    // A message without a picture leaves the image as it was.
    if (image_ && !next.picture.IsEmpty()) {
        image_->SetTexture(next.picture.c_str(), 0);
        image_->SetTextureTile(float(next.tileX), float(next.tileY), float(next.tilesAcross), float(next.tilesDown));
    }
    // A sticky message waits only while a screen is shown under it.
    const UIScreen* second = gGame.GetMainUIScreen();
    sticky_ = next.sticky && second && !second->IsHidden();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Removing message %s", next.message.c_str());
    messages_.erase(messages_.begin());
    return true;
}

void ScoreCenterNotifier::Update()
{
    if (!root_)
        return;
    const float now = ScoreCenterTab::Now();
    const float elapsed = now - startTime_;
    // The lowered position, worked out from the rest position so that both ends of the slide share
    // x and z.
    const Vector down(restPosition_.x, restPosition_.y + slideDistance_, restPosition_.z, 1.0f);
    switch (state_) {
    case STATE_TAKE_NEXT:
        if (PopMessage()) {
            startTime_ = now;
            // Clears whatever still acts on the panel, so that only the new move drives it.
            root_->RemoveAllActions(-1);
            root_->Move(kSlideTime, down, kSlideFlags, kSlideChannel);
            state_ = STATE_SLIDING_DOWN;
        } else {
            RemoveAllActions(-1);
            // The queue is empty: the notifier hides without a visible fade, and ShowNotifier()
            // can start it again because it is hidden.
            BlendOutAndHide(0.0f, UIACTIONFLAG_SYSTEMTIME, kSlideChannel);
            state_ = STATE_IDLE;
        }
        return;
    case STATE_SLIDING_DOWN:
        if (elapsed > kSlideTime) {
            // Restarts the clock, so the display time counts from the end of the slide and not
            // from its start.
            startTime_ = now;
            state_ = sticky_ ? STATE_HELD : STATE_SHOWING;
        }
        return;
    case STATE_HELD:
        // No time limit here: the panel stays down until sticky_ is false, and Update() does not
        // clear it itself.
        if (!sticky_) {
            root_->Move(kSlideTime, restPosition_, kSlideFlags, kSlideChannel);
            startTime_ = now;
            state_ = STATE_SLIDING_UP;
        }
        return;
    case STATE_SLIDING_UP:
        // The next message is taken only after the panel has had time to leave, so its text does
        // not change in view.
        if (elapsed > kSlideTime)
            state_ = STATE_TAKE_NEXT;
        return;
    case STATE_SHOWING:
        // An unsticky message takes kSlideTime + kDisplayTime + kSlideTime in all, plus a little,
        // since each step ends on the first update past its limit.
        if (elapsed > kDisplayTime) {
            startTime_ = now;
            root_->Move(kSlideTime, restPosition_, kSlideFlags, kSlideChannel);
            state_ = STATE_SLIDING_UP;
        }
        return;
    case STATE_IDLE: return;
    }
}
