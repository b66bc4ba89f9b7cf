/*
 * Fills in the reflection descriptors of the squad, unit, money and transporter schemas. Each
 * block links a schema to its base SequenceAction and to a registered name without the "Schema"
 * ending, then adds one property per member, pairing a property name with a member pointer. The
 * property kind has to agree with the member's C++ type, so changing a type in the header means
 * changing the kind here too.
 */
#include "game/sequences/SquadActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSquadStartSchema, "SequenceActionSquadStart", SequenceAction)
{
    using C = SequenceActionSquadStartSchema;
    // The members are protected, so &C::moveCamera_ compiles only because the macro gives this
    // body access to the class.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("MoveCamera", &C::moveCamera_));
}

// An empty body: the schema adds no members of its own, so there are no properties beyond those of
// the base.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionSquadStopSchema, "SequenceActionSquadStop", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionMoveSquadToFlagSchema, "SequenceActionMoveSquadToFlag", SequenceAction)
{
    using C = SequenceActionMoveSquadToFlagSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag", &C::flag_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddUnitSchema, "SequenceActionAddUnit", SequenceAction)
{
    using C = SequenceActionAddUnitSchema;
    // No range is given here; OnBegin drops values from UNIT_KIND_COUNT upwards.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Type", &C::type_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SFX", &C::sfx_));
    // Left at its default of -1, the new unit keeps the HP it was created with; the same goes for
    // "MaxHP".
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HP", &C::hp_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("MaxHP", &C::maxHp_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UpgradeLevel", &C::upgradeLevel_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRemoveUnitSchema, "SequenceActionRemoveUnit", SequenceAction)
{
    using C = SequenceActionRemoveUnitSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Index", &C::index_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDamageUnitSchema, "SequenceActionDamageUnit", SequenceAction)
{
    using C = SequenceActionDamageUnitSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage", &C::damage_));
    // Signed and counted from 1, while RemoveUnit's "Index" is unsigned and counted from 0: the
    // first unit is 1 here and 0 there.
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Index", &C::index_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddMoneySchema, "SequenceActionAddMoney", SequenceAction)
{
    using C = SequenceActionAddMoneySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Money", &C::money_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSetUnitAvailableSchema, "SequenceActionSetUnitAvailable", SequenceAction)
{
    using C = SequenceActionSetUnitAvailableSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Type", &C::type_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Available", &C::available_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStartTransporterSchema, "SequenceActionStartTransporter", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStopTransporterSchema, "SequenceActionStopTransporter", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSetTransporterHPSchema, "SequenceActionSetTransporterHP", SequenceAction)
{
    using C = SequenceActionSetTransporterHPSchema;
    // Both values are optional and independent, as a negative one is passed over when the action
    // begins.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("HP", &C::hp_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("MaxHP", &C::maxHp_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPresentTransporterSchema, "SequenceActionPresentTransporter", SequenceAction)
{
    using C = SequenceActionPresentTransporterSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &C::visible_));
}
