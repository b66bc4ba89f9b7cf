/*
 * Binds the members of the waiting validations to the property names that content sets them by.
 * Only the settings are added as properties; what an action works out while it runs, such as a
 * baseline count, a resolved ability kind or a marker position, stays out of the descriptors. The
 * two groups share the same schema class, so the list here is what tells a setting from running
 * state.
 */
#include "game/sequences/ValidationActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

// Up to three flags; an empty one is skipped when the action begins, and the points found for them
// are not reflected.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateRoadConnectionsSchema, "SequenceActionValidateRoadConnections",
                        SequenceAction)
{
    using C = SequenceActionValidateRoadConnectionsSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag1", &C::flag1_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag2", &C::flag2_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag3", &C::flag3_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateSquadHealthSchema, "SequenceActionValidateSquadHealth", SequenceAction)
{
    // A share of each unit's maximum, not a percentage: 0.5 asks for 100 hit points of a unit with
    // 200.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Min", &SequenceActionValidateSquadHealthSchema::min_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateUnitSwitchSchema, "SequenceActionValidateUnitSwitch", SequenceAction)
{
    // Chooses between two separate conditions: off waits for a swap on the HQ panel, on compares
    // the hit points of the squad's units.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>(
        "CheckFirstUnitHasMostHp", &SequenceActionValidateUnitSwitchSchema::checkFirstUnitHasMostHp_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateBuyNUnitsSchema, "SequenceActionValidateBuyNUnits", SequenceAction)
{
    // Counted from the moment the action begins, so earlier purchases do not help.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("N", &SequenceActionValidateBuyNUnitsSchema::n_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateAndWaitForMoneySchema, "SequenceActionValidateAndWaitForMoney",
                        SequenceAction)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_UNSIGNED>("Money", &SequenceActionValidateAndWaitForMoneySchema::money_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateUnitCountSchema, "SequenceActionValidateUnitCount", SequenceAction)
{
    using C = SequenceActionValidateUnitCountSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("UnitType", &C::unitType_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IfYes", &C::ifYes_));
    // The lower bound of the wait: the IfYes sequence starts once the squad has fewer units of
    // UnitType than this.
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("AcceptStep", &C::acceptStep_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitForAbilitySchema, "SequenceActionWaitForAbility", SequenceAction)
{
    using C = SequenceActionWaitForAbilitySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sequence", &C::sequence_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Type", &C::type_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateAbilityPlacedOnMarkerSchema,
                        "SequenceActionValidateAbilityPlacedOnMarker", SequenceAction)
{
    using C = SequenceActionValidateAbilityPlacedOnMarkerSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Marker", &C::marker_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Ability", &C::ability_));
    // The stock of the ability that the wait refills towards, not the number of placements it asks
    // for; one placement within Range is enough.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &C::count_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Range", &C::range_));
}

// The empty body still gives the class its descriptor and registered name; there is just no
// setting to add. The same holds for the other empty bodies below.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateUnitUpgradedSchema, "SequenceActionValidateUnitUpgraded", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateTacticalExitSchema, "SequenceActionValidateTacticalExit", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateTacticalEnterSchema, "SequenceActionValidateTacticalEnter",
                        SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateCloseHQPanelSchema, "SequenceActionValidateCloseHQPanel", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateOpenHQPanelSchema, "SequenceActionValidateOpenHQPanel", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateEntityHpSchema, "SequenceActionValidateEntityHp", SequenceAction)
{
    using C = SequenceActionValidateEntityHpSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entity", &C::entity_));
    // A value of 0 or more picks a unit of the player's squad and makes the action ignore Entity.
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("SquadIndex", &C::squadIndex_));
    // In percent of the maximum hit points, from 0 to 100 for a holder within its limits, unlike
    // Min of the squad health check, which is a fraction.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Value", &C::value_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Greater", &C::greater_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sequence", &C::sequence_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitUntilTransportedSafeSchema, "SequenceActionWaitUntilTransportedSafe",
                        SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateSupplyActiveAbilitySwitchSchema,
                        "SequenceActionValidateSupplyActiveAbilitySwitch", SequenceAction)
{
}
