/*
 * Scales an ability's active time and hit point change by the place where it is used. The
 * templates hold two tables of factors, which the class descriptor exposes as named properties,
 * and the entities put those templates into the scene as volumes. ApplyAbilityMultipliers walks
 * the scene's entity list, lets each multiplier entity test the point and multiplies the caller's
 * two values in place.
 */
#include "game/entities/AbilityTimeoutMultiplier.h"

#include "game/gameplay/ArrayElementProperty.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/EntityTypeHierarchy.h"

namespace {

// The reflected factors: name, table (0 the active time, 1 the hit points), ability kind.
struct ReflectedFactor {
    const char* name;
    bool hpChange;
    int kind;
};
// The kinds go to the descriptor as array indices without passing ValidKind, so a new row must
// keep its kind within 0 to 10.
constexpr ReflectedFactor kReflectedFactors[] = {
    {"Repair timeout multiplier", false, 1},     {"Cloak timeout multiplier", false, 5},
    {"Smoke timeout multiplier", false, 2},      {"Decoy timeout multiplier", false, 6},
    {"Airstrike timeout multiplier", false, 7},  {"Repair hp change multiplier", true, 1},
    {"Airstrike hp change multiplier", true, 7},
};

bool ValidKind(int kind)
{
    return kind >= 0 && kind < VKTiPhoneAbilityTimeoutMultiplierTemplate::kAbilityKinds;
}

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneAbilityTimeoutMultiplierTemplate, "VKTiPhoneAbilityTimeoutMultiplierTemplate",
                        VKTiPhoneTriggerTemplate)
{
    using C = VKTiPhoneAbilityTimeoutMultiplierTemplate;
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_ABILITYTIMEOUTMULTIPLIER, ENTITY_TRIGGER,
                                  "VKTiPhoneAbilityTimeoutMultiplierTemplate");
    for (const ReflectedFactor& f : kReflectedFactors)
        d->AddProperty(MakeArrayElementProperty<PROPERTY_FLOAT>(f.name, f.hpChange ? &C::hpChange_ : &C::timeout_,
                                                                size_t(f.kind)));
}

VKTiPhoneAbilityTimeoutMultiplierTemplate::VKTiPhoneAbilityTimeoutMultiplierTemplate()
{
    SetType(ENTITY_VKT_ABILITYTIMEOUTMULTIPLIER);
    // The factors are multiplied in, so 1.0 leaves an ability unchanged for every kind the
    // template does not set.
    for (int kind = 0; kind < kAbilityKinds; ++kind)
        timeout_[kind] = hpChange_[kind] = 1.0f;
}

Entity* VKTiPhoneAbilityTimeoutMultiplierTemplate::CreateEntityInstance()
{
    return new VKTiPhoneAbilityTimeoutMultiplierEntity;
}

float VKTiPhoneAbilityTimeoutMultiplierTemplate::GetTimeoutMultiplier(int kind) const
{
    return ValidKind(kind) ? timeout_[kind] : 1.0f;
}

float VKTiPhoneAbilityTimeoutMultiplierTemplate::GetHpChangeMultiplier(int kind) const
{
    return ValidKind(kind) ? hpChange_[kind] : 1.0f;
}

// A kind outside the table is ignored, which matches the getters answering 1.0 for it.
void VKTiPhoneAbilityTimeoutMultiplierTemplate::SetTimeoutMultiplier(int kind, float factor)
{
    if (ValidKind(kind))
        timeout_[kind] = factor;
}

void VKTiPhoneAbilityTimeoutMultiplierTemplate::SetHpChangeMultiplier(int kind, float factor)
{
    if (ValidKind(kind))
        hpChange_[kind] = factor;
}

TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneAbilityTimeoutMultiplierEntity, "VKTiPhoneAbilityTimeoutMultiplierEntity",
                        VKTiPhoneTriggerEntity)
{
}

const VKTiPhoneAbilityTimeoutMultiplierTemplate* VKTiPhoneAbilityTimeoutMultiplierEntity::GetMultiplierTemplate() const
{
    // Null when the entity's template is of another class; ApplyAbilityMultipliers skips such a
    // trigger.
    return dynamic_cast<const VKTiPhoneAbilityTimeoutMultiplierTemplate*>(GetTemplate());
}

bool VKTiPhoneAbilityTimeoutMultiplierEntity::ContainsPoint(const Vector& point) const
{
    const TriggerTemplate* trigger = GetTriggerTemplate();
    // The comparison relies on the enum order: a shape numbered after the sphere contains no
    // point.
    if (!trigger || trigger->GetShape() > TRIGGERSHAPE_SPHERE)
        return false;
    Vector local(point.x, point.y, point.z, 1.0f);
    local.TransformPoint(GetInversedGlobalLocationMatrix());
    if (trigger->GetShape() == TRIGGERSHAPE_BOX)
        return GetLocalBoundingBox().Inside3D(local) != 0;
    // The radius is 1, so the squared length needs no root: local (0.6, 0.6, 0) gives 0.72 and is
    // inside, (0.8, 0.8, 0) gives 1.28 and is outside.
    return local.Length2() <= 1.0f;
}

int ApplyAbilityMultipliers(int kind, const Vector& point, float& timeout, float& hpChange)
{
    int applied = 0;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        if (!EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_VKT_ABILITYTIMEOUTMULTIPLIER))
            continue;
        const auto* trigger = dynamic_cast<const VKTiPhoneAbilityTimeoutMultiplierEntity*>(entity);
        const VKTiPhoneAbilityTimeoutMultiplierTemplate* factors = trigger ? trigger->GetMultiplierTemplate() : nullptr;
        if (!factors || !trigger->ContainsPoint(point))
            continue;
        // Overlapping volumes compound: a timeout of 10 under factors 2 and 1.5 becomes 20, then
        // 30, and the answer is 2. The caller must set both values beforehand, and a trigger
        // counts even when its factors are 1.0.
        timeout *= factors->GetTimeoutMultiplier(kind);
        hpChange *= factors->GetHpChangeMultiplier(kind);
        ++applied;
    }
    return applied;
}
