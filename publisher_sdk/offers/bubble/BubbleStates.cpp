/*
 * Moves a bubble from its entry to its end through named states that act on the owner's position,
 * speed, scale and alpha. A state's Update answers the name of the state to go to, or nothing to
 * stay; touch and gesture handlers only note a wish that the next Update picks up. A corner-tap
 * bubble goes through introdelay, transtocorner and corner before its release, an automatic one
 * straight from introdelay to releasewithvelocity, and both then float. Notices tell the rest of
 * the program about badges, releases, activation and closing. AddBubbleStates wires all this up
 * and enters the first state.
 */
#include "publisher_sdk/offers/bubble/BubbleStates.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

void Post(const char* name, const void* object, BubbleDictionary userInfo = nullptr)
{
    NotificationCenter::Default().Post(name, object, std::move(userInfo));
}

}  // namespace

// --- shared ------------------------------------------------------------------------------------------------------

void BubbleStateBase::Drag(const BubbleGesture& pan)
{
    // Ends the glide in transtocorner, and makes the end of the touch count as a throw instead of
    // a tap.
    moved_ = true;
    // Touches have y down and the scene has y up, so y changes sign here and in Fling.
    const Point2f t{pan.translation.x, -pan.translation.y};
    if (pan.state == 2)
        lastTranslation_ = t;
    const Point2f position = owner_.Position();
    // The translation is added to the current position, so it has to be the movement since the
    // previous report, not since the pan began.
    owner_.SetPosition(Point2f{position.x + t.x, position.y + t.y});
}

void BubbleStateBase::Fling(const BubbleTouchSet& touches)
{
    // Without a touch there is nothing to measure, and the bubble keeps its direction and speed.
    if (touches.empty())
        return;
    const BubbleTouch& touch = touches.front();
    // The mean of the last touch movement and the last kept pan step, which evens out a jerky
    // final sample. If both are (6, 8) in scene terms, d is (6, 8), its length 10 and the speed
    // 300 before the cap.
    const Point2f d{(touch.location.x - touch.previousLocation.x + lastTranslation_.x) * 0.5f,
                    (-(touch.location.y - touch.previousLocation.y) + lastTranslation_.y) * 0.5f};
    const Point2f position = owner_.Position();
    owner_.SetPosition(Point2f{position.x + d.x, position.y + d.y});
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A throw without length keeps the old direction, as dividing by 0 would spoil it; the speed
    // still becomes 0.
    if (length > 0.0f)
        owner_.SetDirection(Point2f{d.x / length, d.y / length});
    owner_.SetSpeed(std::min(length * 30.0f, FloatingBubbleState::kMaxSpeed));
}

// Silent when the active theme lacks the audio capability or no node could be made for the name.
void BubbleStateBase::PlaySound(const char* name)
{
    if (!OfferThemeManager::SharedInstance().ActiveThemeHasCapability("audio"))
        return;
    if (std::shared_ptr<AudioNode> sound = AudioNode::Create({{"name", name}, {"extension", "wav"}}))
        Scenegraph::SharedInstance().AddNode(sound);
}

// --- introdelay ----------------------------------------------------------------------------------------------------

void IntroDelayState::ParseProperties(const BubbleDictionary& properties)
{
    delayTime_ = DictionaryNumber(properties, "introDelayTime", 0.0);
}

std::optional<std::string> IntroDelayState::Update(double timestep, double /*factor*/)
{
    currentTime_ += timestep;
    // With the default delay of 0 the first update already leaves. Without a next state the bubble
    // waits here however long it has been.
    if (currentTime_ >= delayTime_ && !nextState_.empty())
        return nextState_;
    return std::nullopt;
}

// --- transtocorner -------------------------------------------------------------------------------------------------

void TransitionToCornerState::Enter()
{
    // Wishes left from an earlier stay would otherwise release the bubble at its first update.
    releaseBubble_ = releaseBubbleWithVelocity_ = false;
    nextState_.reset();
    Post(BubbleNotices::kShowBadge, &owner_, {{"offerId", offerId_}});
}

std::optional<std::string> TransitionToCornerState::Update(double /*timestep*/, double factor)
{
    // Each update covers a tenth of the remaining way, scaled by the frame factor: from 100 points
    // off, 10 and then 9 at factor 1. Once a drag has begun the finger alone places the bubble.
    if (!moved_) {
        const Point2f position = owner_.Position();
        const float f = float(factor);
        const Point2f step{0.1f * f * (targetPos_.x - position.x), 0.1f * f * (targetPos_.y - position.y)};
        // The steps shrink without ever reaching the target, so the bubble snaps to it when both
        // are tiny, at factor 1 within 0.05 points.
        if (std::fabs(step.x) < 0.005f && std::fabs(step.y) < 0.005f) {
            owner_.SetPosition(targetPos_);
            nextState_ = "corner";
        } else {
            owner_.SetPosition(Point2f{position.x + step.x, position.y + step.y});
        }
    }
    // Tested after the glide so that a release wins over an arrival in the same update. The notice
    // is posted here because this way out skips the corner state, whose Exit posts it otherwise.
    if (releaseBubble_) {
        Post(BubbleNotices::kShowNextOffer, &owner_);
        nextState_ = "release";
    } else if (releaseBubbleWithVelocity_) {
        Post(BubbleNotices::kShowNextOffer, &owner_);
        nextState_ = "releasewithvelocity";
    }
    return nextState_;
}

void TransitionToCornerState::TouchesEnded(const BubbleTouchSet& touches, OpenGLView* /*view*/)
{
    // A touch that never dragged is left to the tap gesture, which sets the other flag.
    if (!moved_)
        return;
    Fling(touches);
    releaseBubble_ = true;
}

void TransitionToCornerState::GestureRecognised(const BubbleGesture& gesture)
{
    if (gesture.kind == BubbleGesture::Kind::TAP)
        releaseBubbleWithVelocity_ = true;
    else if (gesture.kind == BubbleGesture::Kind::PAN)
        Drag(gesture);
}

bool TransitionToCornerState::GestureShouldBegin(const BubbleGesture& gesture)
{
    return gesture.kind == BubbleGesture::Kind::TAP || gesture.kind == BubbleGesture::Kind::PAN;
}

// --- corner --------------------------------------------------------------------------------------------------------

CornerState::CornerState(FloatingBubbleOwner& owner) : BubbleStateBase(owner)
{
    // An owner without a pulsing icon gets no pulse, so each use of pulse_ tests it first.
    if (auto* icon = dynamic_cast<PulsingIcon*>(&owner))
        pulse_ = std::make_unique<IconPulseBehaviour>(5.0, *icon);
}

void CornerState::ParseProperties(const BubbleDictionary& properties)
{
    if (pulse_)
        pulse_->ParseProperties(properties);
    BubbleDictionary particle = {{"identifier", "cornerHighlight"},
                                 {"duration", 1.0},
                                 {"scaleX", 20.0},
                                 {"scaleY", 20.0},
                                 {"targetAlphaMult", 0},
                                 {"scaleFactor", 1.01},
                                 {"rotateZ", 1.5707964},
                                 {"audio", {{"name", "bubble_highlight"}, {"extension", "wav"}}}};
    if (const auto image = DictionaryString(properties, "cornerHighlightImage"))
        particle["image"] = *image;
    emitterData_ = {{"objectProperties", particle}};
    // The offset depends on the owner's radius at this moment, so the diameter must be set before
    // the properties are parsed.
    emitterOffset_ = DetermineEmitterOffsetFromCorner(int(DictionaryNumber(properties, "corner", 0)));
}

Point2f CornerState::DetermineEmitterOffsetFromCorner(int corner) const
{
    // The angle runs clockwise from straight up, hence sine for x and cosine for y. Each corner's
    // angle points into the screen: corner 1 with radius 64 gives about (21.6, 46.4), up and to
    // the right of the centre. Values other than 1 to 3 are treated as corner 0.
    const float degrees = corner == 1 ? 25.0f : corner == 2 ? 115.0f : corner == 3 ? 205.0f : 335.0f;
    const float angle = degrees * 0.017453292f;
    const float radius = owner_.Radius();
    return Point2f{radius * std::sin(angle) * 0.8f, radius * std::cos(angle) * 0.8f};
}

void CornerState::Enter()
{
    nextState_.reset();
    // The wobble in Update swings about this scale, so it is taken before the first change.
    restScale_ = owner_.Scale();
    counter_ = 0.0f;
    lerp_ = 0.1f;
    // A drag made during the glide must not turn a plain tap here into a throw.
    moved_ = false;
    emitter_ = std::make_shared<EmitterNode>(emitterData_);
    // The emitter has no end of its own; Exit stops it. At 0.2 objects per second a highlight
    // comes about every five seconds, one at a time.
    emitter_->SetDuration(double(FLT_MAX));
    emitter_->SetNumberOfObjectsToEmitPerSecond(0.2f);
    const Point2f position = owner_.Position();
    emitter_->SetPosition(Point2f{position.x + emitterOffset_.x, position.y + emitterOffset_.y});
    emitter_->SetRotation(owner_.Rotation());
    emitter_->SetScale(owner_.Scale());
    emitter_->SetMaximumNumberOfObjectsActive(1);
    emitter_->SetMaximumNumberOfObjectsToEmit(1000);
    emitter_->SetDiameter(2.0f * owner_.Radius());
    emitter_->SetEmitterType(0);
    Scenegraph::SharedInstance().AddNode(emitter_);
}

void CornerState::Exit()
{
    // A pulse cut short would leave the icon swollen and its scale held.
    if (pulse_)
        pulse_->Stop();
    // Whichever way the bubble leaves the corner, the next offer may come out.
    Post(BubbleNotices::kShowNextOffer, &owner_);
    // The duration goes to 0 before the pointer is dropped, since this is the state's last hold on
    // an emitter that would otherwise run on.
    if (emitter_)
        emitter_->SetDuration(0.0);
    emitter_.reset();
}

std::optional<std::string> CornerState::Update(double timestep, double factor)
{
    // The cast cannot give null here, as pulse_ exists only if the same cast succeeded in the
    // constructor.
    if (pulse_)
        pulse_->Update(timestep, factor, *dynamic_cast<PulsingIcon*>(&owner_));
    // The half width swings by 5 and the half height by 3, at different rates: about 251 and 63
    // nominal frames a round. The counter adds up frame factors, so the pace does not depend on
    // the frame rate.
    const Point2f target{restScale_.x + 5.0f * std::sin(counter_ * 0.025f),
                         restScale_.y + 3.0f * std::cos(counter_ * 0.1f)};
    counter_ += float(factor);
    const Point2f scale = owner_.Scale();
    owner_.SetScale(Point2f{scale.x + (target.x - scale.x) * lerp_, scale.y + (target.y - scale.y) * lerp_});
    // The wobble is eased in: the height's target starts 3 above rest, and a first share of 0.1
    // moves it by only 0.3 at once. The share grows by half each update and passes 0.9 after six.
    if (lerp_ < 0.9f)
        lerp_ *= 1.5f;
    return nextState_;
}

void CornerState::TouchesEnded(const BubbleTouchSet& touches, OpenGLView* /*view*/)
{
    // A dragged bubble keeps the speed and direction Fling gave it; an untouched one leaves at the
    // release speed of its next state.
    if (moved_) {
        Fling(touches);
        nextState_ = "release";
    } else {
        nextState_ = "releasewithvelocity";
    }
}

void CornerState::GestureRecognised(const BubbleGesture& gesture)
{
    if (gesture.kind == BubbleGesture::Kind::TAP)
        nextState_ = "releasewithvelocity";
    else if (gesture.kind == BubbleGesture::Kind::PAN)
        Drag(gesture);
}

bool CornerState::GestureShouldBegin(const BubbleGesture& gesture)
{
    return gesture.kind == BubbleGesture::Kind::TAP || gesture.kind == BubbleGesture::Kind::PAN;
}

// --- release -------------------------------------------------------------------------------------------------------

void ReleaseState::Enter()
{
    // The type is fixed because only the corner-tap path leads to this state.
    Post(BubbleNotices::kOfferReleased, &owner_, {{"releaseType", "cornerTap"}});
}

std::optional<std::string> ReleaseState::Update(double timestep, double /*factor*/)
{
    const Point2f position = owner_.Position();
    const Point2f velocity = owner_.Velocity();
    owner_.SetPosition(Point2f{position.x + velocity.x * float(timestep), position.y + velocity.y * float(timestep)});
    // One step at the current velocity, then floating takes over wherever the bubble is.
    return std::string("floating");
}

void ReleaseWithVelocityState::ParseProperties(const BubbleDictionary& properties)
{
    releaseSpeed_ = float(DictionaryNumber(properties, "releaseSpeed", releaseSpeed_));
}

void ReleaseWithVelocityState::Enter()
{
    timeOutside_ = 0.0;
    // Only the speed is set; the direction stays as the owner has it, for a new bubble its entry
    // course.
    owner_.SetSpeed(releaseSpeed_);
    Post(BubbleNotices::kOfferReleased, &owner_, {{"releaseType", releaseType_}});
}

std::optional<std::string> ReleaseWithVelocityState::Update(double timestep, double /*factor*/)
{
    const Point2f position = owner_.Position();
    const Point2f velocity = owner_.Velocity();
    const Point2f next{position.x + velocity.x * float(timestep), position.y + velocity.y * float(timestep)};
    owner_.SetPosition(next);
    // The centre has to be strictly inside the screen. A bubble released from the corner usually
    // passes at the first update, while one that starts beyond the edge stays in this state until
    // it has come in.
    if (next.x > 0.0f && next.x < screenWidth_ && next.y > 0.0f && next.y < screenHeight_)
        return std::string("floating");
    // A course that never reaches the screen would keep the bubble (and its
    // offer) out there for ever.
    timeOutside_ += timestep;
    if (timeOutside_ >= kReleaseTimeout)
        return std::string("close");
    return std::nullopt;
}

// --- the ends ------------------------------------------------------------------------------------------------------

void PopState::ParseProperties(const BubbleDictionary& properties)
{
    BubbleDictionary particle = {{"identifier", "POP"}, {"duration", 0.35},     {"speed", 0},         {"scaleX", 100.0},
                                 {"scaleY", 100.0},     {"targetAlphaMult", 0}, {"scaleFactor", 1.03}};
    if (const auto image = DictionaryString(properties, "popSplashImage"))
        particle["image"] = *image;
    emitterData_ = {{"objectProperties", particle}};
}

void PopState::Enter()
{
    PlaySound("bubble_pop");
    // The splash is a scene node of its own, so it can play on after the activation notice makes
    // the bubble vanish. The high rate brings its single object out almost at once.
    auto emitter = std::make_shared<EmitterNode>(emitterData_);
    emitter->SetDuration(2.0);
    emitter->SetNumberOfObjectsToEmitPerSecond(1000.0f);
    emitter->SetPosition(owner_.Position());
    emitter->SetRotation(owner_.Rotation());
    emitter->SetScale(owner_.Scale());
    emitter->SetMaximumNumberOfObjectsActive(1);
    emitter->SetMaximumNumberOfObjectsToEmit(1);
    emitter->SetDiameter(2.0f * owner_.Radius());
    emitter->SetEmitterType(0);
    Scenegraph::SharedInstance().AddNode(emitter);
    Post(BubbleNotices::kActivateOffer, &owner_);
}

void PopState::Exit()
{
    // Posted without an object, so it is not tied to this bubble.
    Post(FloatingBubbleState::kActivationEnd, nullptr);
}

void SwipeOffRightState::Enter()
{
    owner_.SetDirection(Point2f{1.0f, 0.0f});
    owner_.SetSpeed(600.0f);
    PlaySound("bubble_swipe");
}

std::optional<std::string> SwipeOffRightState::Update(double timestep, double /*factor*/)
{
    const Point2f position = owner_.Position();
    const Point2f velocity = owner_.Velocity();
    const float x = position.x + velocity.x * float(timestep);
    const float radius = owner_.Radius();
    // True once the left edge is past the right side of the screen: with width 320 and radius 64,
    // when x exceeds 384.
    if (x + radius > screenWidth_ + 2.0f * radius)
        return std::string("close");
    owner_.SetPosition(Point2f{x, position.y + velocity.y * float(timestep)});
    return std::nullopt;
}

std::optional<std::string> FadeOffState::Update(double timestep, double /*factor*/)
{
    // The fade is linear and starts from the current alpha, so a bubble already at half alpha is
    // gone in half of timeToFade_.
    const float alpha = owner_.AlphaMultiplier() - float(timestep) / timeToFade_;
    if (alpha <= 0.0f) {
        owner_.SetAlphaMultiplier(0.0f);
        return std::string("close");
    }
    owner_.SetAlphaMultiplier(alpha);
    return std::nullopt;
}

void CloseState::Enter()
{
    // The state removes nothing itself; the node leaves the scene in answer to this notice.
    Post(BubbleNotices::kCloseOffer, &owner_);
}

// --- the machine ---------------------------------------------------------------------------------------------------

void AddBubbleStates(StateMachine& machine, FloatingBubbleOwner& owner, const BubbleDictionary& properties,
                     bool cornerTapBubble, Point2f cornerTarget, const std::string& offerId, float screenWidth,
                     float screenHeight)
{
    auto intro = std::make_shared<IntroDelayState>(owner);
    intro->SetNextState(cornerTapBubble ? "transtocorner" : "releasewithvelocity");
    auto glide = std::make_shared<TransitionToCornerState>(owner);
    glide->SetTargetPosition(cornerTarget);
    glide->SetOfferId(offerId);
    auto floating = std::make_shared<FloatingBubbleState>(owner);
    // The owner's scale must have its resting value before this call, as the floating state keeps
    // it as its rest scale.
    floating->SetRestScale(owner.Scale());
    floating->SetInvertedYAxis(true);
    const std::pair<const char*, std::shared_ptr<BubbleStateBase>> states[] = {
        {"introdelay", intro},
        {"transtocorner", glide},
        {"corner", std::make_shared<CornerState>(owner)},
        {"release", std::make_shared<ReleaseState>(owner)},
        {"releasewithvelocity",
         std::make_shared<ReleaseWithVelocityState>(owner, cornerTapBubble ? "cornerTap" : "auto")},
        {"pop", std::make_shared<PopState>(owner)},
        {"swipeoffright", std::make_shared<SwipeOffRightState>(owner)},
        {"fadeoff", std::make_shared<FadeOffState>(owner)},
        {"close", std::make_shared<CloseState>(owner)},
    };
    for (const auto& [id, state] : states)
        machine.AddState(state, id);
    // Added apart from the table because it does not share the base class of the others.
    machine.AddState(floating, "floating");
    SetBubbleStatesScreenSize(machine, screenWidth, screenHeight);
    // Properties reach only states already added, and introdelay must know its delay before it is
    // entered, so SetState comes last.
    machine.ParseProperties(properties);
    machine.SetState("introdelay");
}

// Can be called again when the screen changes. The two casts cover both families of states, and a
// state of another type is passed over.
void SetBubbleStatesScreenSize(StateMachine& machine, float screenWidth, float screenHeight)
{
    for (const auto& [id, state] : machine.States()) {
        if (auto* bubbleState = dynamic_cast<BubbleStateBase*>(state.get()))
            bubbleState->SetScreenSize(screenWidth, screenHeight);
        else if (auto* floating = dynamic_cast<FloatingBubbleState*>(state.get()))
            floating->SetScreenSize(screenWidth, screenHeight);
    }
}
