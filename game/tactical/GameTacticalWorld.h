#pragma once
// GameTacticalWorld: the tactical controller's world in the running game -
// the Game's taps, clocks and camera (gGame), the squad (Regiment), the road
// path (VKTPathV2), the unit factory's drops, the sound entries, and the
// tactical map's look:
//
//   entering   render mask ENTITYBLOCKRENDERINGMASK_TACTICALVIEW, extra
//              effect flags 2, every mesh on the "VR" shader preset (meshes
//              without one keep theirs), the map's scene parameters
//              activated, the tactical outline colours (hostile orange-red,
//              friendly cyan, neutral and hero grey), the grid shown, the
//              renderer's massive-outline mode
//   leaving    the battle view's mask and presets, the scene's own
//              parameters and outlines, the grid hidden, the effect flags
//              given (6 of them on a high-end device, 2 otherwise)
//
// The map's entities are made from their templates when a scene has loaded
// (PrepareTacticalEntities): the grid "iPHONE/GRAFIKA/UI/Tactical/
// Tactical_Grid" 700 below the ground, the scene parameters "iPHONE/GRAFIKA/
// UI/Tactical/Tactical View FSE 01" (the "_iPad2" and "_iPad3&4" variants on
// high-end devices) and the clouds "iPHONE/GRAFIKA/UI/Tactical/
// Tactical_Clouds" 100 above it, faded out. A template the data does not
// hold is left out, and the map goes on without that part.
//
// Application thread only.

#include "game/tactical/TacticalWorld.h"

#include "core/config/OutlineParams.h"
#include "core/containers/SafePointer.h"

#include <memory>

class BattleSquad;
class Entity;
class EntityBlender;
class Regiment;
class VKTPathV2;

class GameTacticalWorld final : public TacticalWorld {
public:
    // The map's templates (the data preparation lists them for a build).
    static constexpr const char* kGridTemplate = "iPHONE/GRAFIKA/UI/Tactical/Tactical_Grid";
    static constexpr const char* kEffectTemplate = "iPHONE/GRAFIKA/UI/Tactical/Tactical View FSE 01";
    static constexpr const char* kEffectTemplateIPad2 = "iPHONE/GRAFIKA/UI/Tactical/Tactical View FSE 01_iPad2";
    static constexpr const char* kEffectTemplateIPad3 = "iPHONE/GRAFIKA/UI/Tactical/Tactical View FSE 01_iPad3&4";
    static constexpr const char* kCloudsTemplate = "iPHONE/GRAFIKA/UI/Tactical/Tactical_Clouds";

    GameTacticalWorld();
    ~GameTacticalWorld() override;

    // The squad and the road (null when gone).
    void SetSquad(Regiment* squad) { squad_ = squad; }
    void SetPath(VKTPathV2* path) { path_ = path; }
    // A scene has loaded: its tactical entities made (once per scene).
    void PrepareTacticalEntities();
    // The entities of the scene being left go with it.
    void ForgetTacticalEntities();
    // The map's entities by index: 0 grid, 1 scene parameters, 2 clouds (null when missing).
    Entity* GetTacticalEntity(int index) const;
    const OutlineParams& GetTacticalOutlines() const { return outlines_; }
    bool IsTacticalLookOn() const { return lookOn_; }

    // --- TacticalWorld ------------------------------------------------------------------------
    uint32_t GetNewTap() override;
    uint32_t GetNextReleasedTap() override;
    bool IsTapStillActive(uint32_t tapId) const override;
    Vector GetTapPosition(uint32_t tapId, float* distance) const override;
    void CancelTapAsClick(uint32_t tapId) override;
    bool ScreenPointToGround(const Vector& screenPosition, Vector& ground) const override;
    double GetGameSeconds() const override;
    float GetFrameTime() const override;
    float GetTimeMultiplier() const override;
    void PauseGameplayClocks(bool pause) override;
    GameCameraController* GetCameraController() override;
    bool GetSquadView(Vector& position, Vector& forward) const override;
    bool GetPathBounds(BoundingBox4& box) const override;
    void ShowRoute(bool battle, bool visible) override;
    TacticalHint GetTacticalHint() const override;
    void SetTacticalHintHideTime(double seconds) override;
    int GetDeviceKind() const override;
    // A charged TANK_A_BIG of the squad (enabled, with a target) nearest to
    // the point within the radius fires its special shot.
    bool TapUnitNear(const Vector& point, float radius) override;
    static bool FireChargedTankNear(const BattleSquad* squad, const Vector& point, float radius);
    bool CollectDropNear(const Vector& point, float radius) override;
    bool SwitchJunctionNear(const Vector& point, float radius) override;
    void PlaySound(const char* entry) override;
    void EnterTacticalLook() override;
    void LeaveTacticalLook(uint32_t effectFlags) override;
    void BlendClouds(float alpha, float seconds, uint32_t curve) override;

private:
    Entity* MakeEntity(const char* templateName, const Vector& position);

    Regiment* squad_ = nullptr;
    VKTPathV2* path_ = nullptr;
    SafePointer<Entity> entities_[3];
    std::unique_ptr<EntityBlender> clouds_;
    OutlineParams outlines_;
    bool lookOn_ = false;
};
