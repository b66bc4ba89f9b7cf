/*
 * Describes the schemas of the actions that test a game condition. They fall into two groups by
 * parent: the first six are registered under SequenceAction, and those that branch add "Yes" and,
 * with one exception, "No" name properties themselves. The last four are registered under
 * SequenceActionConditionalSequence and add only the values of their test. Each body runs on the
 * descriptor of its own class, so fields with the same name in different schemas are independent.
 */
#include "game/sequences/BranchActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateMoneySchema, "SequenceActionValidateMoney", SequenceAction)
{
    using C = SequenceActionValidateMoneySchema;
    // The amount is registered first and the two outcome names after it, a pattern the ability and
    // live tower schemas below repeat.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Money", &C::money_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Yes", &C::yes_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("No", &C::no_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateAbilitySchema, "SequenceActionValidateAbility", SequenceAction)
{
    using C = SequenceActionValidateAbilitySchema;
    // The ability is an unsigned number, as in SequenceActionBlockAbilitySchema, and not a name as
    // in SequenceActionPlaceAbilitySchema.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Ability", &C::ability_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &C::count_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Yes", &C::yes_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("No", &C::no_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateLiveTowersSchema, "SequenceActionValidateLiveTowers", SequenceAction)
{
    using C = SequenceActionValidateLiveTowersSchema;
    // This schema has only a number to compare with; the variant that also names a set of towers
    // is SequenceActionValidateTowerFromSetAliveSchema.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &C::count_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Yes", &C::yes_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("No", &C::no_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateTwoGeneratorsLeftSchema, "SequenceActionValidateTwoGeneratorsLeft",
                        SequenceAction)
{
    // The one schema here with a "Yes" but no "No": its data cannot name anything for the other
    // outcome.
    descriptor->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Yes", &SequenceActionValidateTwoGeneratorsLeftSchema::yes_));
}

// Has no value to compare with, only the two outcome names, so the data cannot adjust the test
// itself.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionCheckCommanderTrialSchema, "SequenceActionCheckCommanderTrial", SequenceAction)
{
    using C = SequenceActionCheckCommanderTrialSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Yes", &C::yes_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("No", &C::no_));
}

// Adds neither a test value nor an outcome name; what can be set on it is limited to what its
// parent offers.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionObjectiveNoUnitLostSchema, "SequenceActionObjectiveNoUnitLost", SequenceAction)
{
}

// The parent given here changes from SequenceAction to SequenceActionConditionalSequence. It has
// to agree with the base class of the schema, or the inherited properties would be described
// wrongly.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateUnitCountOfTypeSchema, "SequenceActionValidateUnitCountOfType",
                        SequenceActionConditionalSequence)
{
    using C = SequenceActionValidateUnitCountOfTypeSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("UnitType", &C::unitType_));
    // Registered as a signed INT, while the "Count" properties in this group are UNSIGNED, so this
    // one can hold a negative value.
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("AcceptStep", &C::acceptStep_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionValidateTowerFromSetAliveSchema, "SequenceActionValidateTowerFromSetAlive",
                        SequenceActionConditionalSequence)
{
    using C = SequenceActionValidateTowerFromSetAliveSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TowerSet", &C::towerSet_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &C::count_));
    // A flag in the data, so the same class can be set up for either state of the towers and needs
    // no second class.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Alive", &C::alive_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("RealTowersOnly", &C::realTowersOnly_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCheckUnitCountSchema, "SequenceActionCheckUnitCount",
                        SequenceActionConditionalSequence)
{
    // A plain count with no unit type; a test on one type uses
    // SequenceActionValidateUnitCountOfTypeSchema.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count", &SequenceActionCheckUnitCountSchema::count_));
}

// Adds nothing to its conditional parent, but still needs its descriptor to be known under its own
// action name.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionNoMoreLocalDecoysSchema, "SequenceActionNoMoreLocalDecoys",
                        SequenceActionConditionalSequence)
{
}
