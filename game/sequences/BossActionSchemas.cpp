/*
 * Describes the boss action schemas to the reflection system. Each block ties a schema class to
 * its registered action name and its parent class, and its body adds one property for each field
 * the class declares. The registered names leave out the "Schema" ending, since they stand for the
 * action and not for its data class. Property names are given as strings apart from the members,
 * so renaming a member does not rename its property.
 */
#include "game/sequences/BossActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRegisterBossSchema, "SequenceActionRegisterBoss", SequenceAction)
{
    // The PROPERTY_ tag goes with the member's type: NAMESTRING with NameString here, and BOOL
    // with bool and INT with int32_t further down. Change the two together.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag", &SequenceActionRegisterBossSchema::flag_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionMoveBossToFlagSchema, "SequenceActionMoveBossToFlag", SequenceAction)
{
    using C = SequenceActionMoveBossToFlagSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag", &C::flag_));
    // Read only by the move action; rising and landing have no such switch.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AllowVerticalMovement", &C::allowVerticalMovement_));
}

// An empty body means no properties beyond the parent's. The duration this action passes to the
// boss comes from GetTime, which it inherits.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossStartFromEarthSchema, "SequenceActionBossStartFromEarth", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossLandOnEarthSchema, "SequenceActionBossLandOnEarth", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossEnableGunSchema, "SequenceActionBossEnableGun", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossDisableGunSchema, "SequenceActionBossDisableGun", SequenceAction)
{
}

// No property for the wanted state, because the action inverts whatever state the gun is in when
// it begins.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossSwitchGunStateSchema, "SequenceActionBossSwitchGunState", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossAddDamageAreaSchema, "SequenceActionBossAddDamageArea", SequenceAction)
{
    // Holds the name of an entity, which is looked up when the action begins and not when the data
    // is loaded.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Area", &SequenceActionBossAddDamageAreaSchema::area_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossSwitchDamageBoxSchema, "SequenceActionBossSwitchDamageBox", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_INT>("Number", &SequenceActionBossSwitchDamageBoxSchema::number_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossSwitchToPhaseTwoSchema, "SequenceActionBossSwitchToPhaseTwo", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossHideSchema, "SequenceActionBossHide", SequenceAction)
{
    // The schema's default is true, so data that does not set this property hides the boss.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Hide", &SequenceActionBossHideSchema::hide_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossOpenSchema, "SequenceActionBossOpen", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBossDestroyedSegmentSchema, "SequenceActionBossDestroyedSegment", SequenceAction)
{
    // Registered so that the number in the data has a member to go to, although the action's
    // OnBegin does not read it.
    descriptor->AddProperty(
        MakeProperty<PROPERTY_INT>("SegmentNumber", &SequenceActionBossDestroyedSegmentSchema::segmentNumber_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionVelmoBossMortarShootSchema, "SequenceActionVelmoBossMortarShoot", SequenceAction)
{
    using C = SequenceActionVelmoBossMortarShootSchema;
    // The order of these calls is separate from the order of the members: the header declares
    // instant_ last, yet it is added first. Keep this order when adding or moving a property.
    ClassDescriptor* d = descriptor;
    // "Instant" comes before the targets, as the files hold it.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Instant", &C::instant_));
    // Five separate properties, not a list. An empty one is skipped by the action, so any of the
    // slots may be left unset.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Target1", &C::target1_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Target2", &C::target2_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Target3", &C::target3_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Target4", &C::target4_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Target5", &C::target5_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionVelmoBossRespawnTowersSchema, "SequenceActionVelmoBossRespawnTowers",
                        SequenceAction)
{
    using C = SequenceActionVelmoBossRespawnTowersSchema;
    ClassDescriptor* d = descriptor;
    // Both names are handed to the boss in a single request, the spawn set first.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SpawnSet", &C::spawnSet_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("KillSet", &C::killSet_));
}
