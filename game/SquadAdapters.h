#pragma once
// The squad and the transporter as the mission sees them (MissionSquad.h):
// thin adapters over the Regiment and the TransporterUnit of game/regiment,
// owned by the game application object. Application thread only.

#include "game/mission/MissionSquad.h"

#include "core/containers/SafePointer.h"

class Regiment;
class TransporterUnit;

class RegimentSquad : public MissionSquad {
public:
    explicit RegimentSquad(Regiment& regiment) : regiment_(regiment) {}

    void Reset() override;
    void StartOnPath(const Vector& position) override;
    bool AddUnit(int kind, int upgradeLevel) override;
    void ResetUnitAim() override;
    int GetUnitCount() const override;
    int GetUnitKind(int index) const override;
    bool IsVipDead() const override;
    bool IsUnitDeathFatal() const override;
    // As the HQ panel buys: a drop group opens, takes the unit and flies in.
    bool BuyUnit(int kind) override;
    bool SellUnit(int index) override;
    // The next level; a supply unit keeps its supply choice.
    bool UpgradeUnit(int index) override;

private:
    Regiment& regiment_;
};

// The transporter of a level: made on its start flag and started at once
// (the level's start sequence would start it; no such action is built yet).
class LevelTransporter : public MissionTransporter {
public:
    // Null, logged, when the transporter cannot be made or the flag has no way.
    static LevelTransporter* Create(Entity* startFlag);
    void ResetOnPath() override;
    void Update() override;
    bool HasArrived() const override;
    bool GetPosition(Vector& out) const override;
    bool AttachEscortObject(const Entity* object) override;
    int CountActiveEscortObjects() const override;
    void DeleteEntity() override;
    bool WriteState(FileWriter& out) const override;
    bool ReadState(FileReader& in) override;
    TransporterUnit* GetUnit() const;

private:
    explicit LevelTransporter(TransporterUnit* unit);
    SafePointer<TransporterUnit> unit_;
};
