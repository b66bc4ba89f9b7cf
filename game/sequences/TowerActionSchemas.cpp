/*
 * Binds the members of the tower schemas to the property names that content sets them by. Each
 * descriptor body adds one property per member, pairing a name string with a member pointer, and
 * the PROPERTY_ kind follows the member's declared type: NameString, float or bool. Default values
 * live in the schema classes, so a changed default needs no change here, while a new member needs
 * its own AddProperty line to be reflected.
 */
#include "game/sequences/TowerActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSpawnTowersSchema, "SequenceActionSpawnTowers", SequenceAction)
{
    using C = SequenceActionSpawnTowersSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GroupName", &C::groupName_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("StartFlag", &C::startFlag_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShowTime", &C::showTime_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDamageTowerSchema, "SequenceActionDamageTower", SequenceAction)
{
    using C = SequenceActionDamageTowerSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Tower", &C::tower_));
    // Given as a positive amount: the action negates it, so a Damage of 50 becomes a change of -50
    // hit points.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage", &C::damage_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AllowDrop", &C::allowDrop_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRemoveTowerSchema, "SequenceActionRemoveTower", SequenceAction)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Tower", &SequenceActionRemoveTowerSchema::tower_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSetTowerInvulnerableSchema, "SequenceActionSetTowerInvulnerable", SequenceAction)
{
    using C = SequenceActionSetTowerInvulnerableSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entity", &C::entity_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Invulnerable", &C::invulnerable_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionActivateEnergizerSchema, "SequenceActionActivateEnergizer", SequenceAction)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Energizer", &SequenceActionActivateEnergizerSchema::energizer_));
}
