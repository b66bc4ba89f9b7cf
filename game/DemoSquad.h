#pragma once
// The demo's squad until the player's squad exists: an escort of four units
// (APC, CRAWLER, TANK, FLAMER) that follows the convoy's truck along the
// road in a column behind it, fires at the towers it passes and takes their
// fire. The demo battle makes, steps and clears it; the game application
// object hands it to the battle as its squad (BattleServices.h). A unit
// that is destroyed leaves the column and is sent in again after
// kResendSeconds.
//
// Application thread.

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameplayTypes.h"

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"

#include <cstdint>
#include <deque>
#include <vector>

class GameEntity;
class Unit;

class DemoSquad : public BattleSquad {
public:
    static constexpr float kResendSeconds = 4.0f;
    static constexpr int kSlotCount = 4;

    ~DemoSquad() override;

    // Makes the column's units behind the carrier's location. Answers how many
    // were made (a kind whose template is missing is logged and skipped).
    int Start(const Matrix& carrier);
    // At the start of each logic step: the units' ability states and repair
    // marks are cleared (the abilities set them again while they cover them).
    void BeginStep();
    // Each logic step: the units follow the carrier's location, then step;
    // a slot whose unit is gone is filled again after kResendSeconds.
    void OnTick(const Matrix& carrier);
    // The units' entities go (the scene is about to be cleared or reloaded).
    void Clear();
    bool IsRunning() const { return running_; }

    // --- BattleSquad --------------------------------------------------------------------------------
    int GetUnitCount() const override { return int(units_.size()); }
    GameEntity* GetUnit(int index) const override;
    Vector GetPosition() const override { return position_; }
    bool IsDamageProtected() const override { return false; }
    void CountDestroyedTower() override { ++destroyedTowers_; }
    void RemoveUnit(GameEntity* unit) override;
    uint32_t GetInvestedResources() const override;
    uint32_t GetRemainingWorth() const override;
    // The demo collects no supply blocks.
    uint32_t GetSupplyCounter() const override { return 0; }
    void ApplyRayShot() override { ++rayShots_; }
    void OnUnitLanded(GameEntity*) override {}

    int GetDestroyedTowers() const { return destroyedTowers_; }
    int GetRayShots() const { return rayShots_; }

private:
    struct Slot {
        uint32_t kind;
        const char* name;
        float behind;  // along the carrier's backward axis
        float aside;   // along its right axis
        SafePointer<GameEntity> unit;
        float goneSince = -1.0f;
        int generation = 0;
    };

    bool MakeUnit(Slot& slot, const Matrix& location);
    // Where a slot stands: on the carrier's trail, behind metres back along
    // the way it came (straight behind it while the trail is shorter).
    Matrix SlotLocation(const Matrix& carrier, const Slot& slot) const;
    void RecordTrail(const Matrix& carrier);

    Slot slots_[kSlotCount] = {
        {UNIT_TANK_A, "APC", 7.0f, 0.0f, {}},
        {UNIT_FLAMER, "Flamer", 13.0f, 0.0f, {}},
        {UNIT_SOLDIERS, "Crawler", 19.0f, 0.0f, {}},
        {UNIT_TANK_A_BIG, "Tank", 25.0f, 0.0f, {}},
    };
    std::vector<GameEntity*> units_;
    std::deque<Matrix> trail_;  // the carrier's locations, newest first
    Vector position_ = Vector(0, 0, 0, 1);
    bool running_ = false;
    int destroyedTowers_ = 0;
    int rayShots_ = 0;
};
