/*
 * Drives the camera between the battle view, the tactical map and the menu views, and turns
 * touches into drags, pinches, flings, HUD touches and taps on the world. Initialize has to supply
 * the two camera subcontrollers before Reset or Update can move anything; a switch that is not
 * instant copies the current view to the spare one, swaps them and lets the camera blend.
 * SetCameraMode starts a switch, and Update finishes it once the clouds cover the screen, then
 * handles the hint and the touches. The zoom, the follow flag and the three bounding boxes are
 * shared by these paths, so a mode change also alters what the next touch does.
 */
#include "game/tactical/TacticalController.h"

#include "scene/Entity.h"
#include "scene/camera/CameraCurves.h"
#include "scene/camera/GameCameraController.h"
#include "scene/camera/QCRTSCameraSubcontroller.h"
#include "scene/services/EntityBlender.h"

#include <algorithm>
#include <cmath>

namespace {

// Every full-screen-effect flag (the world keeps what the device draws).
constexpr uint32_t kAllEffectFlags = 0xFFFFFFFFu;
// The camera's blend between the two views of a switch.
constexpr float kSwitchBlendSeconds = 0.4f;
// Lerp rates of the view's drives.
constexpr float kFollowRate = 100.0f;
constexpr float kBounceBackRate = 300.0f;
constexpr float kPinchDragRate = 600.0f;
constexpr float kDragRate = 900.0f;
// Field of view approach speeds while pinching and after.
constexpr float kPinchFovSpeed = 600.0f;
constexpr float kReleaseFovSpeed = 300.0f;
// A second finger at least this far from the first (screen units) pinches.
constexpr float kPinchMinimumDistance = 0.01f;

// Only x and y are measured; any z or w in a tap position is ignored.
float ScreenDistance(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Works on x, y and z and leaves w as given. The box must have Min no greater than Max on each
// axis, as std::clamp requires.
Vector ClampInto(const Vector& point, const BoundingBox4& box)
{
    Vector out = point;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = std::clamp(point[axis], box.Min[axis], box.Max[axis]);
    return out;
}

// The margin goes on both sides of each axis, so 100 makes the box 200 wider; the zero in w keeps
// the corners' w unchanged.
BoundingBox4 Widen(const BoundingBox4& box, float margin)
{
    const Vector grow(margin, margin, margin, 0.0f);
    return BoundingBox4(box.Min - grow, box.Max + grow);
}

// The spare view takes the current one's state.
void CopyView(const QCRTSCameraSubcontroller& from, QCRTSCameraSubcontroller& to)
{
    to.SetPosition(from.GetPosition());
    to.SetRotation(from.GetRotation());
    to.SetGlobalOffset(from.GetGlobalOffset());
    to.SetFOV(from.GetFOV());
    to.SetMaxVelocity(from.GetMaxVelocity());
    // Only a lerp drive is carried over, and at kFollowRate whatever its own rate was. A view
    // under any other drive hands on just its velocity.
    if (from.GetDriveMode() == RTSDRIVE_LERP)
        to.GoToPositionLerp(from.GetDriveTarget(), kFollowRate);
    else
        to.SetVelocity(from.GetVelocity());
}

}  // namespace

// Zoom divides the base field of view, so a larger zoom gives a narrower view. In battle on a
// device outside kinds 2 to 4, zoom 0.85 gives 30 / 0.85 = 35.3 and 1.35 gives 22.2. The wider
// rubber range applies only while fingers pinch; the stored range is what remains afterwards.
TacticalController::ZoomRange TacticalController::GetZoomRange(uint32_t mode, int deviceKind)
{
    const bool small = deviceKind >= 2 && deviceKind <= 4;
    if (mode == MODE_TACTICAL || mode == MODE_TACTICAL_EDITOR)
        return small ? ZoomRange{0.9f, 1.2f, 0.75f, 1.3f, 22.0f} : ZoomRange{0.95f, 1.4f, 0.85f, 1.5f, 22.0f};
    const float base = mode == MODE_BATTLE ? 30.0f : 22.0f;
    return small ? ZoomRange{0.85f, 1.15f, 0.7f, 1.25f, base} : ZoomRange{0.85f, 1.35f, 0.75f, 1.45f, base};
}

TacticalController::TacticalController(TacticalWorld& world, TacticalHud* hud)
    : world_(world), hud_(hud), inner_(BoundingBox4::UNITCUBE3D), soft_(BoundingBox4::UNITCUBE3D),
      hard_(BoundingBox4::UNITCUBE3D)
{
    hudTaps_.reserve(8);
}

TacticalController::~TacticalController() = default;

// Puts the touch, zoom and bounds state back to its defaults even when there is no camera, in
// which case it answers false.
bool TacticalController::Initialize()
{
    dragging_ = dragPending_ = pinchedThisDrag_ = false;
    dragTap_ = pinchTap_ = 0;
    dragStart_ = dragLast_ = dragStartGround_ = pinchStart_ = pinchStartGround_ = Vector(0, 0, 0, 0);
    velocity_ = lastTapPosition_ = Vector(0, 0, 0, 0);
    lastTapTime_ = 0.0;
    zoom_ = battleZoom_ = tacticalZoom_ = 1.0f;
    targetFov_ = 10.0f;
    fovSpeed_ = 0.0f;
    inner_ = soft_ = hard_ = BoundingBox4::UNITCUBE3D;
    hudTaps_.clear();
    GameCameraController* camera = world_.GetCameraController();
    if (!camera)
        return false;
    camera->SetClipPlanes(10.0f, 2000.0f);
    camera->SetBackgroundColor(Vector(0, 0, 0, 0));
    // A subcontroller already held is kept, so calling this again adds no second pair to the
    // camera.
    if (!current_)
        current_ = static_cast<QCRTSCameraSubcontroller*>(camera->AddNewSubcontroller(CAMERASUBCONTROLLER_RTS));
    if (!spare_)
        spare_ = static_cast<QCRTSCameraSubcontroller*>(camera->AddNewSubcontroller(CAMERASUBCONTROLLER_RTS));
    return current_ && spare_;
}

void TacticalController::ReleaseSubcontrollers()
{
    // Only the pointers are dropped, nothing is deleted. The methods test current_ for null, so
    // they do nothing to the view until Initialize supplies a new pair.
    current_ = spare_ = nullptr;
}

// A point kBattleLeadAhead in front of the squad along the lead unit's direction, or the origin
// when there is no squad. The sum may alter w, so it is set back to 1.
Vector TacticalController::SquadViewPoint() const
{
    Vector position;
    Vector forward;
    if (!world_.GetSquadView(position, forward))
        return Vector(0, 0, 0, 1);
    Vector point = position + forward * kBattleLeadAhead;
    point.w = 1.0f;
    return point;
}

void TacticalController::Reset()
{
    if (!current_)
        return;
    if (GameCameraController* camera = world_.GetCameraController())
        camera->SetCurrentSubcontroller(current_, 0.0f, 0);
    current_->SetPosition(SquadViewPoint());
    followSquad_ = true;
    transition_ = false;
    transitionTime_ = 0.0f;
    dragging_ = dragPending_ = pinchedThisDrag_ = false;
    // Passing through MODE_NONE makes the second call a real change. With mode_ already at
    // MODE_BATTLE, SetCameraMode would return early and the battle preset would not be applied
    // again.
    SetCameraMode(MODE_NONE, true);
    SetCameraMode(MODE_BATTLE, true);
    inputBlocked_ = false;
    dragTap_ = pinchTap_ = 0;
    hudTaps_.clear();
}

// --- modes -----------------------------------------------------------------------------------------------

float* TacticalController::StoredZoom(uint32_t mode)
{
    // Both tactical modes share one zoom, and battle has its own, so each view comes back as the
    // player left it. Other modes store none, and callers must expect null.
    if (mode == MODE_BATTLE)
        return &battleZoom_;
    if (mode == MODE_TACTICAL || mode == MODE_TACTICAL_EDITOR)
        return &tacticalZoom_;
    return nullptr;
}

void TacticalController::ClampZoom(uint32_t mode, float approachSpeed)
{
    const ZoomRange range = GetZoomRange(mode, world_.GetDeviceKind());
    float* stored = StoredZoom(mode);
    zoom_ = std::clamp(stored ? *stored : zoom_, range.storedMin, range.storedMax);
    if (stored)
        *stored = zoom_;
    targetFov_ = range.fovBase / zoom_;
    fovSpeed_ = approachSpeed;
    // Speed 0 means at once. UpdateFov closes no part of the gap at speed 0, so without this
    // direct set the field of view would stay where it was.
    if (approachSpeed == 0.0f && current_)
        current_->SetFOV(targetFov_);
}

// Applies what differs between the modes before the views are swapped. The two output flags tell
// SetCameraMode whether the HUD may change now or should only prepare: cloudFade for a switch
// hidden by clouds, instantTacticalEntry for a map opened at once.
void TacticalController::ApplyPreset(uint32_t mode, bool instant, bool& cloudFade, bool& instantTacticalEntry)
{
    const bool tactical = mode == MODE_TACTICAL || mode == MODE_TACTICAL_EDITOR;
    const TacticalWorld::TacticalHint hint = world_.GetTacticalHint();
    // The change counter is noted here, so UpdateStaticHint does not take a hint already dealt
    // with for a new one.
    hintChanges_ = hint.changes;
    if (mode == MODE_BATTLE) {
        if (hint.on) {
            if (hud_)
                hud_->ShowHint(false);
            world_.SetTacticalHintHideTime(0.0);
        }
        // An instant switch changes the look now. Otherwise the clouds close first and
        // UpdateTransition changes it at kLeaveLookSeconds, behind them.
        if (instant) {
            LeaveTacticalView(kAllEffectFlags);
        } else {
            world_.BlendClouds(1.0f, 0.15f, INTERPOLATION_HALFSINE);
            cloudFade = true;
        }
        followSquad_ = true;
        world_.RequestFrameRate(60.0f, 2.0f);
        maxFlickSpeed_ = 200.0f;
        bounceBackSpeed_ = 120.0f;
        ClampZoom(mode, 0.0f);
    } else if (tactical) {
        if (hint.on && mode == MODE_TACTICAL)
            ShowStaticHint(hint);
        // Has to come before SetCameraMode copies the view, as CopyView would hand a running lerp
        // drive on to the map's view.
        if (current_)
            current_->StopPositionDrive();
        if (instant) {
            EnterTacticalView(mode == MODE_TACTICAL);
            instantTacticalEntry = true;
        } else {
            world_.BlendClouds(1.0f, 0.3f, INTERPOLATION_HALFSINE);
            cloudFade = true;
        }
        // clocksPaused_ remembers that the pause came from here, so SetCameraMode lifts it only
        // when one was made.
        if (!clocksPaused_) {
            world_.PauseGameplayClocks(true);
            clocksPaused_ = true;
        }
        maxFlickSpeed_ = 600.0f;
        bounceBackSpeed_ = 400.0f;
        ClampZoom(mode, 0.0f);
    } else if (mode >= MODE_MENU_FIRST && mode <= MODE_MENU_LAST) {
        // Flags of 0 leave no effect flag on in the menus, unlike battle, which passes all of
        // them.
        LeaveTacticalView(0);
        followSquad_ = false;
        maxFlickSpeed_ = 100.0f;
        bounceBackSpeed_ = 80.0f;
        // Modes from 8 up have a fixed field of view of 22. Below that, a nonzero Kind() zooms out
        // to 0.9, giving 22 / 0.9 = 24.4.
        zoom_ = mode >= 8 ? 1.0f : (Kind() ? 0.9f : 1.0f);
        targetFov_ = mode >= 8 ? 22.0f : 22.0f / zoom_;
        fovSpeed_ = 0.0f;
        if (current_)
            current_->SetFOV(targetFov_);
    }
}

void TacticalController::SetCameraMode(uint32_t mode, bool instant)
{
    // Asking for the mode already set only refreshes the HUD, so a transition under way is not
    // restarted.
    if (mode == mode_) {
        if (hud_)
            hud_->SetMode(mode, instant);
        return;
    }
    // The clocks resume when either tactical mode is left, even for the other one; ApplyPreset
    // then pauses them again.
    if (mode_ == MODE_TACTICAL || mode_ == MODE_TACTICAL_EDITOR) {
        if (clocksPaused_)
            world_.PauseGameplayClocks(false);
        clocksPaused_ = false;
    }
    mode_ = mode;
    bool cloudFade = false;
    bool instantTacticalEntry = false;
    ApplyPreset(mode, instant, cloudFade, instantTacticalEntry);

    transitionTime_ = 0.0f;
    // The spare view starts as a copy of the current one and becomes current, so the rotation and
    // offset set below touch only the new view. The old one keeps its look as the start of the
    // blend.
    if (!instant && current_ && spare_) {
        CopyView(*current_, *spare_);
        std::swap(current_, spare_);
        if (GameCameraController* camera = world_.GetCameraController())
            camera->SetCurrentSubcontroller(current_, kSwitchBlendSeconds, cloudFade ? GCCF_HALFSINE : GCCF_SINE);
    }
    transition_ = !instant;

    float firstAngle = 90.0f;
    float secondAngle = 11.0f;
    float distance = 100.0f;
    if (mode == MODE_BATTLE) {
        firstAngle = 77.0f;
        distance = kBattleDistance;
    } else if (mode == MODE_TACTICAL || mode == MODE_TACTICAL_EDITOR) {
        distance = 800.0f;
    } else if (mode >= MODE_MENU_FIRST && mode <= MODE_MENU_LAST) {
        secondAngle = 0.0f;
        distance = mode == 5 || mode == 6 ? 315.0f : (mode >= 8 ? 60.0f : 300.0f);
    }
    if (current_) {
        current_->SetRotation(firstAngle, secondAngle, 0.0f);
        // Moves the camera back so that it still looks at its position when tilted. At 77 degrees,
        // tan(13) = 0.231, so each 100 of height gives 23.1 back; at 90 degrees the result is 0
        // and the camera hangs straight above.
        const float back = distance * std::tan((90.0f - firstAngle) * MATH_DEG2RAD);
        current_->SetGlobalOffset(Vector(0.0f, distance, -back, 0.0f));
        current_->SetVelocity(Vector(0, 0, 0, 0));
    }
    velocity_ = Vector(0, 0, 0, 0);

    if (hud_) {
        // With clouds closing or a map opened at once, the HUD only prepares; on the way to
        // battle, UpdateTransition calls SetMode when the look changes.
        if (!cloudFade && !instantTacticalEntry)
            hud_->SetMode(mode, instant);
        else
            hud_->PrepareModeSwitch(mode);
    }
}

// From the menu modes or MODE_NONE nothing happens, and the editor's map returns to battle like
// the normal one.
void TacticalController::ToggleTacticalView(bool instant)
{
    if (mode_ == MODE_BATTLE)
        SetCameraMode(MODE_TACTICAL, instant);
    else if (mode_ == MODE_TACTICAL || mode_ == MODE_TACTICAL_EDITOR)
        SetCameraMode(MODE_BATTLE, instant);
}

// The inner box is where a strayed camera is brought back to, leaving the soft box triggers that
// return, and the hard box stops a drag. The hard margin should be the larger, or a drag could not
// stretch past the soft edge.
void TacticalController::SetCameraBounds(const BoundingBox4& box, float hardMargin, float softMargin)
{
    inner_ = box;
    hard_ = Widen(box, hardMargin);
    soft_ = Widen(box, softMargin);
}

void TacticalController::BoundsFromPath()
{
    BoundingBox4 box;
    // Without a usable path the boxes set earlier stay in force.
    if (world_.GetPathBounds(box))
        SetCameraBounds(box, 100.0f, 30.0f);
}

void TacticalController::EnterTacticalView(bool pathShown)
{
    world_.EnterTacticalLook();
    BoundsFromPath();
    world_.ShowRoute(false, pathShown);
}

void TacticalController::LeaveTacticalView(uint32_t effectFlags)
{
    world_.LeaveTacticalLook(effectFlags);
    BoundsFromPath();
    world_.ShowRoute(true, true);
    if (hud_)
        hud_->ClearEtaMarkers();
}

void TacticalController::JumpCameraTo(const Vector& position)
{
    // Following has to end here, or the next step in battle would drive the camera back to the
    // squad.
    followSquad_ = false;
    if (current_)
        current_->SetPosition(position);
}

bool TacticalController::MoveCameraTo(const Vector& position, float time, uint32_t curve)
{
    if (!current_)
        return false;
    followSquad_ = false;
    // Below a millisecond the camera is simply placed, so the timed drive is not given a duration
    // of practically zero.
    if (time < 0.001f)
        current_->SetPosition(position);
    else
        current_->GoToPositionTimeLerp(position, time, curve & GCCF_CURVEMASK);
    return true;
}

// Both parameters are ignored: this only sets the flag, and UpdateTouchCamera does the following,
// in battle mode alone.
bool TacticalController::FollowCameraTarget(float, uint32_t)
{
    if (!current_)
        return false;
    followSquad_ = true;
    return true;
}

void TacticalController::DriveCameraTo(const Vector& position, float lerpRate)
{
    if (current_)
        current_->GoToPositionLerp(position, lerpRate);
}

// --- the logic step -----------------------------------------------------------------------------------------

void TacticalController::Update()
{
    // The transition goes first because a change of look also renews the bounds, which the touch
    // step of the same frame then tests against.
    UpdateTransition();
    UpdateStaticHint();
    UpdateTouchCamera();
}

void TacticalController::ShowStaticHint(const TacticalWorld::TacticalHint& hint)
{
    if (hud_) {
        // A hint without a key keeps the text shown before. The deadline below is set even without
        // a HUD.
        if (hint.key)
            hud_->SetHintText(hint.key);
        hud_->ShowHint(hint.on);
    }
    world_.SetTacticalHintHideTime(world_.GetGameSeconds() + kStaticHintSeconds);
}

void TacticalController::UpdateStaticHint()
{
    const TacticalWorld::TacticalHint hint = world_.GetTacticalHint();
    if (hint.changes != hintChanges_) {
        // Set again while the map is open: shown or hidden at once.
        hintChanges_ = hint.changes;
        if (mode_ == MODE_TACTICAL)
            ShowStaticHint(hint);
        return;
    }
    // A hideTime of 0 means no deadline is running; it is set back to 0 once the hint is hidden,
    // so this happens once per showing.
    if (mode_ == MODE_TACTICAL && hint.hideTime > 0.0 && world_.GetGameSeconds() >= hint.hideTime) {
        if (hud_)
            hud_->ShowHint(false);
        world_.SetTacticalHintHideTime(0.0);
    }
}

void TacticalController::UpdateTransition()
{
    if (!transition_)
        return;
    const float before = transitionTime_;
    transitionTime_ += world_.GetFrameTime();
    if (mode_ == MODE_BATTLE) {
        // Comparing the time before and after this step catches the crossing exactly once, even
        // when one long frame jumps far past the threshold.
        if (before < kLeaveLookSeconds && transitionTime_ >= kLeaveLookSeconds) {
            LeaveTacticalView(kAllEffectFlags);
            world_.BlendClouds(0.0f, 0.4f, INTERPOLATION_INVHALFSINE);
            if (hud_)
                hud_->SetMode(MODE_BATTLE, false);
            transition_ = false;
        }
    } else if (mode_ == MODE_TACTICAL || mode_ == MODE_TACTICAL_EDITOR) {
        if (before < kEnterLookSeconds && transitionTime_ >= kEnterLookSeconds) {
            EnterTacticalView(mode_ == MODE_TACTICAL);
            world_.BlendClouds(0.0f, 0.4f, INTERPOLATION_INVHALFSINE);
            transition_ = false;
        }
    }
}

void TacticalController::UpdateTouchCamera()
{
    if (!current_)
        return;
    float referenceZoom = 1.0f;
    if (mode_ == MODE_BATTLE) {
        world_.RequestFrameRate(20.0f, 0.0f);
        referenceZoom = battleZoom_;
    } else if (mode_ == MODE_TACTICAL || mode_ == MODE_TACTICAL_EDITOR) {
        world_.RequestFrameRate(10.0f, 0.0f);
        referenceZoom = tacticalZoom_;
    }
    if (mode_ == MODE_BATTLE && followSquad_) {
        // The target is renewed each step, so the camera trails the moving squad until a drag or a
        // camera move clears followSquad_.
        DriveCameraTo(SquadViewPoint(), kFollowRate);
        world_.RequestFrameRate(hud_ && hud_->IsSpeedUpHeld() ? 30.0f : 20.0f, 0.0f);
    }
    if (!dragging_)
        UpdateIdle(referenceZoom);
    else
        UpdateDrag(referenceZoom);
    // Comes after new taps are taken, so a tap recorded in this step is already in hudTaps_ when
    // its release is looked up.
    HandleReleasedTaps();
    UpdateFov();
}

// Takes taps until one is free for the camera, or answers 0 when none is left. Taps the HUD claims
// are skipped, and while input is blocked the others are swallowed too, though the HUD still hears
// of its own.
uint32_t TacticalController::TakeNewTap(Vector& position)
{
    for (;;) {
        const uint32_t tap = world_.GetNewTap();
        if (!tap)
            return 0;
        position = world_.GetTapPosition(tap, nullptr);
        if (hud_) {
            hud_->ShowTouchMarker(position);
            bool hit = false;
            const uint32_t element = hud_->GetElementAt(position, hit);
            if (element) {
                // Recorded whether or not the HUD claims the touch, since HandleReleasedTaps needs
                // the element where it began.
                hudTaps_.push_back(HudTap{tap, element, hit});
                if (hud_->OnTouchDown(element, tap, inputBlocked_))
                    continue;
            }
        }
        if (inputBlocked_)
            continue;
        return tap;
    }
}

void TacticalController::StartPinch(uint32_t tap, const Vector& position, const Vector& ground, float referenceZoom)
{
    // The first finger is now part of a pinch, so lifting it must not count as a click on the
    // world.
    world_.CancelTapAsClick(dragTap_);
    pinchTap_ = tap;
    pinchStart_ = position;
    pinchStartGround_ = ground;
    // The floor of 1e-4 keeps UpdateDrag from dividing by zero when both fingers report the same
    // spot.
    pinchStartDistance_ = std::max(ScreenDistance(position, world_.GetTapPosition(dragTap_, nullptr)), 1e-4f);
    pinchStartZoom_ = referenceZoom;
    pinchedThisDrag_ = true;
    velocity_ = Vector(0, 0, 0, 0);
}

void TacticalController::UpdateIdle(float referenceZoom)
{
    // A camera flung or dragged beyond the soft box comes back once slow enough.
    const uint32_t drive = current_->GetDriveMode();
    // A camera under a lerp or timed drive is left alone, otherwise the pull back to the bounds
    // would fight a move already under way.
    if (drive != RTSDRIVE_LERP && drive != RTSDRIVE_TIMED && !soft_.Inside3D(current_->GetPosition())) {
        if (current_->GetVelocity().Length() < bounceBackSpeed_) {
            // The goal is the inner box, not the soft edge, so the camera ends well inside and
            // does not trigger the return again.
            DriveCameraTo(ClampInto(current_->GetPosition(), inner_), kBounceBackRate);
            world_.RequestFrameRate(60.0f, 0.0f);
        } else
            current_->SetBreaking(0.02f);
    }
    Vector position;
    const uint32_t tap = TakeNewTap(position);
    if (!tap)
        return;
    const double now = world_.GetGameSeconds();
    if ((!hud_ || !hud_->IsTouchLocked()) && !dragTap_) {
        const float dx = position.x - lastTapPosition_.x;
        const float dy = position.y - lastTapPosition_.y;
        // A second tap close in time and place returns to the squad. The distance is compared
        // squared, and the method returns before a drag can begin. Clearing lastTapTime_ keeps
        // this tap from serving as the first of another pair.
        if (!followSquad_ && now - lastTapTime_ < kDoubleTapSeconds && dx * dx + dy * dy < kDoubleTapSquaredDistance) {
            followSquad_ = true;
            world_.RequestFrameRate(60.0f, 2.0f);
            lastTapTime_ = 0.0;
            return;
        }
        Vector ground;
        // A finger already lifted (it went down and up between two steps) is
        // a click, not a drag: the engine forgets it at this frame's end.
        if (world_.IsTapStillActive(tap) && world_.ScreenPointToGround(position, ground)) {
            dragging_ = true;
            dragPending_ = true;
            pinchedThisDrag_ = false;
            dragTap_ = tap;
            dragStart_ = dragLast_ = position;
            dragStartGround_ = ground;
            velocity_ = Vector(0, 0, 0, 0);
            Vector second;
            // Two fingers landing in the same step start a pinch at once, without waiting for
            // UpdateDrag.
            const uint32_t secondTap = TakeNewTap(second);
            Vector secondGround;
            if (secondTap && world_.ScreenPointToGround(second, secondGround))
                StartPinch(secondTap, second, secondGround, referenceZoom);
        }
    }
    // Written only after the double-tap test above, which needs the previous tap's time and place.
    lastTapTime_ = now;
    lastTapPosition_ = position;
}

void TacticalController::UpdateDrag(float referenceZoom)
{
    const int kind = Kind();
    const Vector position = world_.GetTapPosition(dragTap_, nullptr);
    Vector ground;
    const bool onGround = world_.ScreenPointToGround(position, ground);

    // New fingers go to the HUD first, also during a pinch; a free one
    // pinches when none does yet. Only while the first finger is still down
    // (a tap that ended in the step it began waits here for the drag to end).
    if (world_.IsTapStillActive(dragTap_)) {
        Vector second;
        const uint32_t secondTap = TakeNewTap(second);
        Vector secondGround;
        if (secondTap && !pinchTap_ && world_.ScreenPointToGround(second, secondGround) &&
            ScreenDistance(second, position) > kPinchMinimumDistance)
            StartPinch(secondTap, second, secondGround, referenceZoom);
    }

    if (dragPending_) {
        velocity_ = Vector(0, 0, 0, 0);
        // While following, a fresh touch does not stop the camera during the double-tap time, so a
        // short tap leaves the follow running. Holding longer, moving past the threshold or adding
        // a finger ends it.
        if (!(followSquad_ && world_.GetGameSeconds() - lastTapTime_ < kDoubleTapSeconds)) {
            followSquad_ = false;
            current_->SetVelocity(Vector(0, 0, 0, 0));
        }
        if (ScreenDistance(position, dragStart_) > kDragStart[kind] || pinchTap_) {
            followSquad_ = false;
            current_->SetVelocity(Vector(0, 0, 0, 0));
            dragPending_ = false;
        }
    }

    const bool dragDown = world_.IsTapStillActive(dragTap_);
    if (!dragPending_ && dragDown && !inputBlocked_) {
        // Cleared each step, so a finger that rests before it lifts leaves no fling behind.
        velocity_ = Vector(0, 0, 0, 0);
        // During a pinch this runs even for a still finger, because the changing field of view
        // shifts the ground beneath it.
        if (onGround && (position.x != dragLast_.x || position.y != dragLast_.y || pinchTap_)) {
            dragLast_ = position;
            const Vector camera = current_->GetPosition();
            // Moves the camera so that the ground point first grabbed returns under the finger.
            // Grabbed at x = 10, with x = 14 now under the finger and the camera at 50, the target
            // is 50 + 10 - 14 = 46.
            Vector target = camera + dragStartGround_ - ground;
            target.w = 1.0f;
            world_.RequestFrameRate(60.0f, 0.0f);
            // Dividing by the time multiplier takes game speed out of the fling: a frame of 0.033
            // at double speed counts as 0.0167. The floor guards against a multiplier of 0.
            const float ratio = world_.GetFrameTime() / std::max(world_.GetTimeMultiplier(), 1e-6f);
            if (!pinchTap_ && ratio > 0.001f) {
                Vector step = target - camera;
                step.w = 0.0f;
                const float length = step.Length();
                if (length > 0.0f) {
                    // The fling is capped and scaled by how far the finger has travelled, in full
                    // from 0.2. A step of 3 in 1/60 s is 180, below the battle cap of 200; after a
                    // travel of 0.1 half of it remains, 90.
                    const float speed = std::min(length / ratio, maxFlickSpeed_) *
                                        std::min(1.0f, ScreenDistance(position, dragStart_) / 0.2f);
                    velocity_ = step * (speed / length);
                }
            }
            DriveCameraTo(ClampInto(target, hard_), pinchTap_ ? kPinchDragRate : kDragRate);
        }
    }

    if (pinchTap_) {
        if (world_.IsTapStillActive(pinchTap_) && !inputBlocked_) {
            const Vector pinch = world_.GetTapPosition(pinchTap_, nullptr);
            // Zoom follows the ratio of finger distances. Starting at 0.2 apart with zoom 1.0, a
            // spread to 0.3 gives 1.5; in battle with the wide range 1.35 is stored, while the
            // view stretches to 1.45, a field of view of 30 / 1.45 = 20.7, and eases back to 22.2
            // on release.
            const float zoom = ScreenDistance(position, pinch) / pinchStartDistance_ * pinchStartZoom_;
            const ZoomRange range = GetZoomRange(mode_, world_.GetDeviceKind());
            if (float* stored = StoredZoom(mode_))
                *stored = std::clamp(zoom, range.storedMin, range.storedMax);
            zoom_ = std::clamp(zoom, range.storedMin, range.storedMax);
            targetFov_ = range.fovBase / std::clamp(zoom, range.rubberMin, range.rubberMax);
            fovSpeed_ = kPinchFovSpeed;
        } else {
            // The pinch finger lifted: the field of view snaps back into the stored range.
            if (!world_.IsTapStillActive(pinchTap_))
                pinchTap_ = 0;
            ClampZoom(mode_, kReleaseFovSpeed);
            if (inputBlocked_)
                pinchTap_ = 0;
        }
    }

    // The first finger lifted while the second still holds: the second takes over the drag.
    // pinchedThisDrag_ stays set, so this drag ends without a fling.
    if (!dragDown && pinchTap_ && world_.IsTapStillActive(pinchTap_) && !inputBlocked_) {
        // The pinch finger drags on from where it is, so the view does not jump.
        dragTap_ = pinchTap_;
        pinchTap_ = 0;
        dragStart_ = dragLast_ = world_.GetTapPosition(dragTap_, nullptr);
        Vector carried;
        // If no ground lies under the finger, the point where the pinch began stands in for it.
        dragStartGround_ = world_.ScreenPointToGround(dragStart_, carried) ? carried : pinchStartGround_;
        ClampZoom(mode_, kReleaseFovSpeed);
        return;
    }
    if (dragDown && !inputBlocked_)
        return;

    // The drag ends.
    dragging_ = false;
    if (!inputBlocked_) {
        if (!pinchedThisDrag_) {
            if (soft_.Inside3D(current_->GetPosition())) {
                const float speed = velocity_.Length();
                // Slow flings fade out rather than creep: speed 5 or less gives nothing, 7.5 keeps
                // half, and 10 or more keeps the whole.
                velocity_ = velocity_ * std::clamp((speed - 5.0f) / 5.0f, 0.0f, 1.0f);
            } else {
                // Beyond the soft box there is no fling, so UpdateIdle can pull the camera back
                // from the next step on.
                velocity_ = Vector(0, 0, 0, 0);
            }
            current_->SetAcceleration(0.0f);
            current_->SetBreaking(0.05f);
        } else {
            ClampZoom(mode_, kReleaseFovSpeed);
            velocity_ = Vector(0, 0, 0, 0);
        }
        current_->SetVelocity(velocity_);
    }
    dragTap_ = pinchTap_ = 0;
    pinchedThisDrag_ = false;
}

void TacticalController::HandleReleasedTaps()
{
    const float clickDistance = kClickDistance[Kind()];
    for (uint32_t tap = world_.GetNextReleasedTap(); tap; tap = world_.GetNextReleasedTap()) {
        float distance = 0.0f;
        const Vector position = world_.GetTapPosition(tap, &distance);
        const bool click = distance < clickDistance;
        const auto record =
            std::find_if(hudTaps_.begin(), hudTaps_.end(), [tap](const HudTap& entry) { return entry.tapId == tap; });
        if (record != hudTaps_.end() && hud_) {
            bool hit = false;
            const uint32_t under = hud_->GetElementAt(position, hit);
            // A touch counts for its element only if it is lifted over the same one; otherwise the
            // HUD gets element 0. The value is taken before the record is erased.
            const uint32_t element = under == record->elementId ? under : 0;
            hudTaps_.erase(record);
            // A click the HUD does not want falls through to the world, along with the element it
            // was on.
            if (!hud_->HandleTouch(element, tap, inputBlocked_, click) && click && !inputBlocked_)
                WorldTap(position, element);
        } else if (click && !inputBlocked_) {
            WorldTap(position, 0);
        }
    }
    if (!hud_)
        return;
    // A held HUD touch that slid off its element lets go of it (unless the
    // element keeps touches that leave it).
    for (size_t i = 0; i < hudTaps_.size();) {
        // Copied, not referenced, because the entry is erased before its tap id is passed on.
        const HudTap entry = hudTaps_[i];
        bool hit = false;
        const uint32_t under = hud_->GetElementAt(world_.GetTapPosition(entry.tapId, nullptr), hit);
        if (under != entry.elementId && !entry.hit) {
            hudTaps_.erase(hudTaps_.begin() + std::ptrdiff_t(i));
            hud_->HandleTouch(0, entry.tapId, inputBlocked_, false);
        } else {
            ++i;
        }
    }
}

// The HUD is asked first, then the world by mode. A tap that meets no ground ends here, and the
// editor's map switches no junctions.
bool TacticalController::WorldTap(const Vector& screenPosition, uint32_t elementId)
{
    Vector point;
    if (!world_.ScreenPointToGround(screenPosition, point))
        return false;
    if (hud_ && hud_->HandleWorldTap(point, elementId))
        return true;
    if (mode_ == MODE_BATTLE) {
        // Both searches run before the answer is formed, so one tap can fire a tank and collect a
        // drop. Joining the calls with || would skip the drop after a hit.
        const bool unit = world_.TapUnitNear(point, kUnitTapRadius);
        const bool drop = world_.CollectDropNear(point, kUnitTapRadius);
        return unit || drop;
    }
    if (mode_ == MODE_TACTICAL && world_.SwitchJunctionNear(point, kJunctionTapRadius)) {
        world_.PlaySound("TacticalConnectorSwitch");
        return true;
    }
    return false;
}

void TacticalController::UpdateFov()
{
    // The share of the gap that remains after this step. At 1/60 s, speed 600 gives 0.98^10 = 0.82
    // and speed 300 gives 0.98^5 = 0.90. Because the frame time is in the exponent, two short
    // frames close as much as one long one. Needs current_, which UpdateTouchCamera has tested.
    const float k = std::pow(0.98f, fovSpeed_ * world_.GetFrameTime());
    current_->SetFOV(targetFov_ * (1.0f - k) + current_->GetFOV() * k);
}
