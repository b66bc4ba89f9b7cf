#pragma once
// What the mission and the game application object ask of the player's
// squad and of the transporter a level may have the squad escort. The squad
// (game/regiment) and the transporter implement them through the game
// application object's adapters; the mission's tests use small fixtures.
//
// Application thread only.

#include "core/math/Vector.h"

#include <cstdint>

class Entity;
class FileReader;
class FileWriter;

class MissionSquad {
public:
    virtual ~MissionSquad() = default;
    // Back to no units, no route history, full speed, free to move.
    virtual void Reset() = 0;
    // Puts the squad's point on the road nearest to the position.
    virtual void StartOnPath(const Vector& position) = 0;
    // A unit of the kind and upgrade level joins the squad at once; false
    // when it could not be made or the squad is full.
    virtual bool AddUnit(int kind, int upgradeLevel) = 0;
    // Every unit turns its gun back to rest (the level has ended).
    virtual void ResetUnitAim() = 0;
    virtual int GetUnitCount() const = 0;
    // The kinds of the squad's units, in column order (kind of unit i).
    virtual int GetUnitKind(int index) const = 0;
    // The VIP left the squad (the level is then lost).
    virtual bool IsVipDead() const = 0;
    // "UnitsDieBlocked" with "UnitDied": the first unit death loses the level.
    virtual bool IsUnitDeathFatal() const = 0;

    // --- the player's orders (the HQ panel's buttons, the order keys) -------------------------
    // A unit of the kind is bought and flown in behind the squad; false when
    // refused (the kind not offered, too little money, the squad full).
    virtual bool BuyUnit(int kind) = 0;
    // The unit at the squad index is sold; false when refused.
    virtual bool SellUnit(int index) = 0;
    // The unit at the squad index goes one upgrade level up; false when refused.
    virtual bool UpgradeUnit(int index) = 0;
};

class MissionTransporter {
public:
    virtual ~MissionTransporter() = default;
    // Back to the start of its way.
    virtual void ResetOnPath() = 0;
    // One logic step along its way.
    virtual void Update() = 0;
    // It has covered its whole way.
    virtual bool HasArrived() const = 0;
    // Where it is; false when it has no entity (the way's ribbon then waits).
    virtual bool GetPosition(Vector& /*out*/) const { return false; }
    // An object the squad must see it past, active until it has passed the
    // way's point nearest to the object; false when refused (logged).
    virtual bool AttachEscortObject(const Entity* object) = 0;
    // Its escort objects it has not passed yet.
    virtual int CountActiveEscortObjects() const = 0;
    // Its entity goes (the transporter is gone afterwards).
    virtual void DeleteEntity() = 0;
    // Its checkpoint block: its properties in the solid form.
    virtual bool WriteState(FileWriter& out) const = 0;
    virtual bool ReadState(FileReader& in) = 0;
};

// The game's side the mission reaches (the game application object).
class MissionHost {
public:
    virtual ~MissionHost() = default;
    // The squad; null when the game has none.
    virtual MissionSquad* GetMissionSquad() = 0;
    // A transporter on the start flag of its way ("GRAPH_START"); null when
    // the game cannot make one (logged). The caller owns it.
    virtual MissionTransporter* CreateTransporter(Entity* startFlag) = 0;
    // The scene's road graph is built again and the route placed from the
    // level's start (before the squad is put on it).
    virtual void RefreshRoute() = 0;
    // The level is won or lost: the "Win" or "Lost" sequence starts after
    // the running ones stop.
    virtual void OnMissionWon() = 0;
    virtual void OnMissionLost() = 0;
    // A text trigger's text (a localisation key) in the HUD's trigger text
    // box, stopping the gameplay while shown when asked, for the seconds
    // or until touched; false when it is not shown (a box is already open,
    // or the game has none).
    virtual bool ShowTriggerText(const char* textKey, bool stopGameplay, float seconds, bool endOnTouch) = 0;
    // A checkpoint trigger asks for the saved game (checkpoint mode 2);
    // false when nothing was saved.
    virtual bool SaveCheckpoint(int mode) = 0;
    // The mission started (its "Start" sequence running): the help sequence
    // its level's failures earned is to start (null: none), and the HUD's
    // menu button shows.
    virtual void OnMissionStarted(const char* /*helpSequence*/) {}
};
