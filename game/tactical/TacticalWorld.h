#pragma once
// What the tactical controller asks of the game around it: the Game's taps
// and clocks, its camera controller, the squad, the road path, the
// battlefield's tap targets and the tactical map's look. The game's own
// binding is GameTacticalWorld (gGame, the Regiment, the road path, the unit
// factory, the sound entries); tests give their own. Application thread only.

#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"

#include <cstdint>

class GameCameraController;

class TacticalWorld {
public:
    virtual ~TacticalWorld() = default;

    // --- taps (the Game's input state) ------------------------------------------------------
    // The next tap that began and was not yet retrieved; 0 when none.
    virtual uint32_t GetNewTap() = 0;
    // The next tap that ended and was not yet reported; 0 when none.
    virtual uint32_t GetNextReleasedTap() = 0;
    virtual bool IsTapStillActive(uint32_t tapId) const = 0;
    // The tap's current screen position (0 to 1 from the top left) and the
    // farthest its finger travelled from the start.
    virtual Vector GetTapPosition(uint32_t tapId, float* distance) const = 0;
    // The tap ends as no click (a second finger made it a pinch).
    virtual void CancelTapAsClick(uint32_t tapId) = 0;
    // Where the ray through the screen point meets the ground plane y = 0
    // ahead of the camera; false when it misses.
    virtual bool ScreenPointToGround(const Vector& screenPosition, Vector& ground) const = 0;

    // --- clocks ------------------------------------------------------------------------------
    // The game clock in seconds (it runs while the gameplay is paused).
    virtual double GetGameSeconds() const = 0;
    // This step's seconds on the game clock, and the time multiplier.
    virtual float GetFrameTime() const = 0;
    virtual float GetTimeMultiplier() const = 0;
    // Both gameplay clocks (nested requests).
    virtual void PauseGameplayClocks(bool pause) = 0;
    // Asks for at least this many frames a second, held for the seconds (0:
    // this frame only): a moving camera asks for more, a still map for few.
    // The Game paces its frames by no requested rate, so the running game's
    // binding keeps none (this default).
    virtual void RequestFrameRate(float /*framesPerSecond*/, float /*seconds*/) {}

    // --- camera, squad, road ---------------------------------------------------------------
    // Null while the Game has no camera.
    virtual GameCameraController* GetCameraController() = 0;
    // The squad's point and its lead unit's forward axis; false without a squad.
    virtual bool GetSquadView(Vector& position, Vector& forward) const = 0;
    // The road path's box; false without a road.
    virtual bool GetPathBounds(BoundingBox4& box) const = 0;
    // The drawn route rebuilt from where the squad drives now (battle: the
    // battle view's route, else the tactical map's) and shown or hidden.
    virtual void ShowRoute(bool battle, bool visible) = 0;
    // The session's standing hint of the tactical map: on, its text key
    // (null: none), a count of its changes, and the game-clock second at
    // which the shown hint goes (0: none).
    struct TacticalHint {
        bool on = false;
        const char* key = nullptr;
        uint32_t changes = 0;
        double hideTime = 0.0;
    };
    virtual TacticalHint GetTacticalHint() const = 0;
    virtual void SetTacticalHintHideTime(double seconds) = 0;
    // Device kinds 2 to 4 take the second value of the controller's tables.
    virtual int GetDeviceKind() const = 0;

    // --- taps on the world -------------------------------------------------------------------------
    // The tap action of a squad unit within the radius of the point.
    virtual bool TapUnitNear(const Vector& /*point*/, float /*radius*/) { return false; }
    virtual bool CollectDropNear(const Vector& point, float radius) = 0;
    // Turns the road junction within the radius; true when one turned.
    virtual bool SwitchJunctionNear(const Vector& point, float radius) = 0;
    virtual void PlaySound(const char* entry) = 0;

    // --- the tactical map's look ----------------------------------------------------------------
    // Entering: the tactical render mask and shader preset, the map's scene
    // parameters and outlines, the grid shown. Leaving: the battle view's
    // look back, the full-screen-effect flags given.
    virtual void EnterTacticalLook() = 0;
    virtual void LeaveTacticalLook(uint32_t effectFlags) = 0;
    // The clouds over the switch fade to alpha over seconds (an entity
    // blender curve).
    virtual void BlendClouds(float alpha, float seconds, uint32_t curve) = 0;
};
