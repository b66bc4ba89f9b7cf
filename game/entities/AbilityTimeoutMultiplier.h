#pragma once
// The ability timeout multiplier (entity type 273, under the engine's
// trigger type): a game trigger volume that scales the abilities placed
// inside it. Its template keeps two tables of 11 factors indexed by the
// ability kind (BOOST 0 ... ARTILLERY2 10), one on the active time and one
// on the hit points the effect gives or takes, every factor 1.0 unless the
// template sets it. Seven are part of its form, after the game trigger
// template's: "Repair timeout multiplier", "Cloak timeout multiplier",
// "Smoke timeout multiplier", "Decoy timeout multiplier", "Airstrike timeout
// multiplier", "Repair hp change multiplier", "Airstrike hp change
// multiplier". Whatever its "TriggerType", it makes a
// VKTiPhoneAbilityTimeoutMultiplierEntity (and, like the game trigger
// template, reports "VKTTriggerEntity" as the class it makes).
//
// An ability placed at a point asks ApplyAbilityMultipliers: every such
// trigger whose volume holds the point multiplies in turn.
//
// Application thread only.

#include "game/entities/GameEntityClasses.h"

#include "core/math/Vector.h"

class VKTiPhoneAbilityTimeoutMultiplierTemplate : public VKTiPhoneTriggerTemplate {
public:
    static constexpr int kAbilityKinds = 11;

    VKTiPhoneAbilityTimeoutMultiplierTemplate();
    TOVRIN_REFLECTED_CLASS(VKTiPhoneAbilityTimeoutMultiplierTemplate)
    const char* GetClassName() const override { return "VKTiPhoneAbilityTimeoutMultiplierTemplate"; }
    // Always the multiplier entity, whatever "TriggerType" says.
    Entity* CreateEntityInstance() override;

    // 1.0 for a kind outside 0 .. 10.
    float GetTimeoutMultiplier(int kind) const;
    float GetHpChangeMultiplier(int kind) const;
    void SetTimeoutMultiplier(int kind, float factor);
    void SetHpChangeMultiplier(int kind, float factor);

private:
    float timeout_[kAbilityKinds];
    float hpChange_[kAbilityKinds];
};

class VKTiPhoneAbilityTimeoutMultiplierEntity : public VKTiPhoneTriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTiPhoneAbilityTimeoutMultiplierEntity)
    // The point lies in the volume (the template's box or unit sphere in
    // the trigger's space); the trigger's mode plays no part for a point.
    bool ContainsPoint(const Vector& point) const;
    const VKTiPhoneAbilityTimeoutMultiplierTemplate* GetMultiplierTemplate() const;
};

// An ability of the kind placed at the point: every multiplier trigger of
// the scene whose volume holds it multiplies timeout and hpChange by its
// template's factors for the kind. Answers how many did.
int ApplyAbilityMultipliers(int kind, const Vector& point, float& timeout, float& hpChange);
