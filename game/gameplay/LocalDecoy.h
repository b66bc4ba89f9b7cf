#pragma once
// LocalDecoy: a target dummy for towers. A game entity bound to a scene mesh
// entity (the unit factory makes it, UnitFactory::GetLocalDecoy) with a
// value that the towers' target choice reads and two area marks (inside
// smoke, inside cloak) that the abilities set; it has no behaviour of its
// own. Its destruction hides its entity and clears "Active"; whoever made
// it may arm it again (SetActive, GameEntity::SetHP).
//
// Reflected as "LocalDecoy" on "GameEntity" ("Type" 9, family flag 8): its
// own properties, in order: "Active" bool, "Name" name (identity: left out of the checkpoint form, which stores it
// apart), "InsideSmoke", "InsideCloak" bool, "ValueForTowers" f32.
//
// Application thread only.

#include "game/gameplay/GameEntity.h"

class LocalDecoy : public GameEntity {
public:
    // HP and maximum 1, inactive, no name, value 0.
    LocalDecoy();

    TOVRIN_REFLECTED_CLASS(LocalDecoy)

    bool IsInSmoke() const override { return insideSmoke_; }
    void SetInSmoke(bool value) override { insideSmoke_ = value; }
    bool IsCloaked() const override { return insideCloak_; }
    void SetCloaked(bool value) override { insideCloak_ = value; }
    float GetTargetPriority() const override { return valueForTowers_; }
    const char* GetLogName() const override { return name_.IsEmpty() ? "decoy" : name_.c_str(); }

    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    const NameString& GetName() const { return name_; }
    void SetName(const NameString& name) { name_ = name; }
    void SetValueForTowers(float value) { valueForTowers_ = value; }

protected:
    void OnLocalDecoyDestroyed() override { active_ = false; }

private:
    bool active_ = false;
    NameString name_;
    bool insideSmoke_ = false;
    bool insideCloak_ = false;
    float valueForTowers_ = 0.0f;
};
