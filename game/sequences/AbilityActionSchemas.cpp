/*
 * Describes a set of sequence actions to the reflection system, each registered under a text name
 * that drops the Schema ending of its C++ class. Most bodies are empty because the action adds no
 * properties of its own; the others bind property names to member fields. The names are separate
 * strings, so renaming a class or field in C++ does not change them.
 */
#include "game/sequences/AbilityActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddRepairSchema, "SequenceActionAddRepair", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddDecoySchema, "SequenceActionAddDecoy", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddSmokeSchema, "SequenceActionAddSmoke", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddCloakSchema, "SequenceActionAddCloak", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddBoostSchema, "SequenceActionAddBoost", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddEmpSchema, "SequenceActionAddEmp", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddSlowdownSchema, "SequenceActionAddSlowdown", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddAirstrikeSchema, "SequenceActionAddAirstrike", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPlaceAbilitySchema, "SequenceActionPlaceAbility", SequenceAction)
{
    using C = SequenceActionPlaceAbilitySchema;
    // Ability is a name string here but an unsigned number in SequenceActionBlockAbility, so a
    // value for one does not suit the other.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Ability", &C::ability_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag", &C::flag_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockAbilitySchema, "SequenceActionBlockAbility", SequenceAction)
{
    using C = SequenceActionBlockAbilitySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Ability", &C::ability_));
    // One action carries the Block flag, whereas selling, buying, upgrades and input each have
    // separate block and unblock actions.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Block", &C::block_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockSellSchema, "SequenceActionBlockSell", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionUnblockSellSchema, "SequenceActionUnblockSell", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockBuySchema, "SequenceActionBlockBuy", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionUnblockBuySchema, "SequenceActionUnblockBuy", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockUpgradeSchema, "SequenceActionBlockUpgrade", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionUnblockUpgradeSchema, "SequenceActionUnblockUpgrade", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockInputSchema, "SequenceActionBlockInput", SequenceAction)
{
    using C = SequenceActionBlockInputSchema;
    // Only the blocking action has this setting; SequenceActionUnblockInput adds no property to
    // match it.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("EnableDamage", &C::enableDamage_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionUnblockInputSchema, "SequenceActionUnblockInput", SequenceAction)
{
}
