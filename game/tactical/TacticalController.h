#pragma once
// TacticalController: the game's camera and view controller. It owns two
// strategy views of the Game's camera controller (QCRTSCameraSubcontroller)
// and decides per camera mode where the camera looks from, how far it is,
// its field of view and its zoom limits:
//
//   1       the battle view: follows the squad, zoom 0.85 .. 1.35
//   2, 3    the tactical map (3: the challenge editor's, without the
//           route): looking straight down on the whole road, the gameplay
//           clocks paused while it is open, taps on junctions turn them
//   4..11   the menu scene's presets
//
// A blended switch between the battle view and the map passes under clouds:
// they fade in, the camera blends over 0.4 s, the map's look is entered
// (0.15 s in) or left (0.2 s in), and the clouds fade out again.
//
// Once per logic step (Update) it turns the Game's taps into camera moves:
// each new touch is offered to the HUD first (TacticalHud); one free finger
// drags the camera over the ground, a second pinches the zoom (the field of
// view follows with a rubber band beyond the stored range and snaps back
// when a finger lifts), a released drag flicks on with inertia, a double
// tap resumes following the squad, and a click that no widget took is a tap
// on the world (a unit's or drop's in the battle view, a junction's on the
// map). The camera stays within the road's bounds: dragged beyond the soft
// box it is driven back into the inner box once it is slow enough. It asks
// for the frame rate the camera needs (TacticalWorld::RequestFrameRate):
// 60 while the view moves, 20 following the squad (30 while sped up), 10
// on the still map.
//
// The environment (taps, clocks, squad, road, look) comes through
// TacticalWorld; the HUD through TacticalHud (null: no HUD, every touch is
// the world's). Application thread only.

#include "Engine/composition/CameraServices.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"
#include "game/tactical/TacticalHud.h"
#include "game/tactical/TacticalWorld.h"

#include <cstdint>
#include <vector>

class GameCameraController;
class QCRTSCameraSubcontroller;

class TacticalController : public MissionCameraMoves {
public:
    enum CameraMode : uint32_t {
        MODE_NONE = 0,
        MODE_BATTLE = 1,
        MODE_TACTICAL = 2,
        MODE_TACTICAL_EDITOR = 3,
        MODE_MENU_FIRST = 4,
        MODE_MENU_LAST = 11,
    };

    // Thresholds of the touch camera (first value; kinds 2 to 4 the second).
    static constexpr float kDragStart[2] = {0.015f, 0.005f};
    static constexpr float kClickDistance[2] = {0.1f, 0.06f};
    static constexpr double kDoubleTapSeconds = 0.3;
    static constexpr float kDoubleTapSquaredDistance = 0.01f;
    static constexpr float kUnitTapRadius = 18.0f;
    static constexpr float kJunctionTapRadius = 40.0f;
    // Seconds into a blended switch at which the map's look is entered or left.
    static constexpr float kEnterLookSeconds = 0.15f;
    static constexpr float kLeaveLookSeconds = 0.2f;
    // The battle view's height over the squad's point and how far ahead of
    // the lead that point lies. Our units are a few world units long and
    // stand a few apart: from higher up they drew about ten pixels tall in a
    // 1280x720 frame, too small to tell a tank from an APC. Half the height
    // and half the lead keep the squad whole in view at twice the size.
    static constexpr float kBattleDistance = 125.0f;
    static constexpr float kBattleLeadAhead = 7.5f;
    // Seconds the session's standing hint shows on the map before it goes.
    static constexpr double kStaticHintSeconds = 6.0;

    // Zoom ranges of a mode: the stored zoom's and the field of view's
    // rubber band while pinching, and the field of view at zoom 1.
    struct ZoomRange {
        float storedMin, storedMax;
        float rubberMin, rubberMax;
        float fovBase;
    };
    static ZoomRange GetZoomRange(uint32_t mode, int deviceKind);

    TacticalController(TacticalWorld& world, TacticalHud* hud);
    // The subcontrollers stay with the camera controller, which owns them.
    ~TacticalController() override;
    TacticalController(const TacticalController&) = delete;
    TacticalController& operator=(const TacticalController&) = delete;

    // --- life ----------------------------------------------------------------------------------
    // Once the Game has its camera: clip planes, background, the two views.
    // Drag state cleared, zooms 1, field of view 10. False without a camera.
    bool Initialize();
    // The HUD once it exists (null: none).
    void SetHud(TacticalHud* hud) { hud_ = hud; }
    // Re-arms the camera (a level starts): the first view made current, the
    // camera on the squad, following it, the battle view set at once, input
    // unblocked.
    void Reset();
    // Forgets the views (the camera controller deletes them as it closes).
    void ReleaseSubcontrollers();

    // --- modes -----------------------------------------------------------------------------------
    // Mode 1 to 11 (others only reset the rotation); instant switches at
    // once, otherwise the camera blends over and the clouds cover the switch.
    void SetCameraMode(uint32_t mode, bool instant);
    // The HUD's tactical button: battle view <-> tactical map.
    void ToggleTacticalView(bool instant);
    uint32_t GetCameraMode() const { return mode_; }
    // A blended switch whose look change is still due.
    bool IsTransitionInProgress() const { return transition_; }

    // --- every logic step ---------------------------------------------------------------------------
    // The transition step, then the touch camera step.
    void Update();

    // --- camera orders (sequence actions, menus) ------------------------------------------------------
    // Inner box = box; hard and soft boxes the box widened by their margins.
    void SetCameraBounds(const BoundingBox4& box, float hardMargin, float softMargin);
    // Follow squad off; the view jumps there.
    void JumpCameraTo(const Vector& position);
    // The view approaches the position at the lerp rate; follow squad unchanged.
    void DriveCameraTo(const Vector& position, float lerpRate);
    void SetFollowSquad(bool follow) { followSquad_ = follow; }
    bool IsFollowingSquad() const { return followSquad_; }
    void SetInputBlocked(bool blocked) { inputBlocked_ = blocked; }
    bool IsInputBlocked() const { return inputBlocked_; }
    // Follow squad off; the view moves there over seconds with a camera
    // curve (a jump below 0.001 s). With FollowCameraTarget (following the
    // squad again) these take the mission camera moves of the sequence
    // actions (Engine/composition/CameraServices.h) while the controller drives the camera.
    bool MoveCameraTo(const Vector& point, float seconds, uint32_t curve) override;
    bool FollowCameraTarget(float seconds, uint32_t curve) override;
    // At mission and wave end: nothing.
    void OnMissionEnd() {}

    // --- state ---------------------------------------------------------------------------------------------
    QCRTSCameraSubcontroller* GetCurrentView() const { return current_; }
    float GetTargetFov() const { return targetFov_; }
    float GetFovApproachSpeed() const { return fovSpeed_; }
    float GetBattleZoom() const { return battleZoom_; }
    float GetTacticalZoom() const { return tacticalZoom_; }
    bool IsDragging() const { return dragging_; }
    bool IsPinching() const { return pinchTap_ != 0; }
    const BoundingBox4& GetInnerBounds() const { return inner_; }
    const BoundingBox4& GetSoftBounds() const { return soft_; }
    const BoundingBox4& GetHardBounds() const { return hard_; }
    float GetMaxFlickSpeed() const { return maxFlickSpeed_; }
    float GetBounceBackSpeed() const { return bounceBackSpeed_; }
    int GetHudTapCount() const { return int(hudTaps_.size()); }

private:
    struct HudTap {
        uint32_t tapId;
        uint32_t elementId;
        bool hit;
    };

    int Kind() const { return world_.GetDeviceKind() >= 2 && world_.GetDeviceKind() <= 4 ? 1 : 0; }
    // The stored zoom of the mode (battle or tactical), or null.
    float* StoredZoom(uint32_t mode);
    // Clamps the mode's stored zoom, writes it back and sets the target
    // field of view from it (approach speed as given; 0 applies it now).
    void ClampZoom(uint32_t mode, float approachSpeed);
    void ApplyPreset(uint32_t mode, bool instant, bool& cloudFade, bool& instantTacticalEntry);
    // The session's standing hint on the map: its text, shown (or hidden
    // when off), going by itself kStaticHintSeconds later.
    void ShowStaticHint(const TacticalWorld::TacticalHint& hint);
    // A hint set again while the map is open applies at once; a shown one
    // goes at its hide time.
    void UpdateStaticHint();
    void EnterTacticalView(bool pathShown);
    void LeaveTacticalView(uint32_t effectFlags);
    void BoundsFromPath();
    void UpdateTransition();
    // The touch camera step and its parts.
    void UpdateTouchCamera();
    uint32_t TakeNewTap(Vector& position);
    void UpdateIdle(float referenceZoom);
    void UpdateDrag(float referenceZoom);
    void StartPinch(uint32_t tap, const Vector& position, const Vector& ground, float referenceZoom);
    void HandleReleasedTaps();
    bool WorldTap(const Vector& screenPosition, uint32_t elementId);
    void UpdateFov();
    Vector SquadViewPoint() const;

    TacticalWorld& world_;
    TacticalHud* hud_;
    QCRTSCameraSubcontroller* current_ = nullptr;
    QCRTSCameraSubcontroller* spare_ = nullptr;

    uint32_t mode_ = MODE_NONE;
    bool followSquad_ = true;
    bool transition_ = false;
    float transitionTime_ = 0.0f;
    bool inputBlocked_ = false;
    bool clocksPaused_ = false;

    // Drag and pinch.
    bool dragging_ = false;
    bool dragPending_ = false;
    uint32_t dragTap_ = 0;
    uint32_t pinchTap_ = 0;
    Vector dragStart_;
    Vector dragLast_;
    Vector dragStartGround_;
    Vector pinchStart_;
    Vector pinchStartGround_;
    float pinchStartDistance_ = 1.0f;
    float pinchStartZoom_ = 1.0f;
    double lastTapTime_ = 0.0;
    // The session hint's change count last applied.
    uint32_t hintChanges_ = 0;
    Vector lastTapPosition_;
    Vector velocity_;
    bool pinchedThisDrag_ = false;

    float maxFlickSpeed_ = 0.0f;
    float bounceBackSpeed_ = 0.0f;
    float zoom_ = 1.0f;
    float battleZoom_ = 1.0f;
    float tacticalZoom_ = 1.0f;
    float targetFov_ = 10.0f;
    float fovSpeed_ = 0.0f;
    BoundingBox4 inner_;
    BoundingBox4 soft_;
    BoundingBox4 hard_;
    std::vector<HudTap> hudTaps_;
};
