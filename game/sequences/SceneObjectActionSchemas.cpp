/*
 * Fills the class descriptors of the actions that work on objects of the scene: decoys, effects,
 * triggers, animations, entity sets and connections. Each block belongs to one schema class and
 * adds its configurable members to that class's descriptor under quoted names. Nothing is carried
 * out or looked up here, and no value is checked. The objects concerned are given as text, not as
 * pointers, so a misspelt name passes through here unnoticed. Several blocks use the same property
 * name, such as "Name", without clashing, because each fills its own descriptor.
 */
#include "game/sequences/SceneObjectActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

// The set-up, destroy and activate actions for decoys are separate classes that each register
// their own "Name". Nothing here ties them together, so content has to repeat the same text in
// each to mean the same decoy.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionSetUpLocalDecoySchema, "SequenceActionSetUpLocalDecoy", SequenceAction)
{
    using C = SequenceActionSetUpLocalDecoySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DeathSequence", &C::deathSequence_));
    // Registered without a range, so a zero or negative number is not refused at this point; the
    // same goes for ValueForTowers.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Life", &C::life_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ValueForTowers", &C::valueForTowers_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &C::visible_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("HpVisible", &C::hpVisible_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDestroyLocalDecoySchema, "SequenceActionDestroyLocalDecoy", SequenceAction)
{
    using C = SequenceActionDestroyLocalDecoySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionActivateLocalDecoySchema, "SequenceActionActivateLocalDecoy", SequenceAction)
{
    using C = SequenceActionActivateLocalDecoySchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    // A property of its own beside Active, so content can set the two independently. The set-up
    // action registers a "HpVisible" as well.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("HpVisible", &C::hpVisible_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRegisterSfxObjectSchema, "SequenceActionRegisterSfxObject", SequenceAction)
{
    using C = SequenceActionRegisterSfxObjectSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPresentSfxObjectSchema, "SequenceActionPresentSfxObject", SequenceAction)
{
    using C = SequenceActionPresentSfxObjectSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    // The four flags are registered independently and nothing here excludes a combination, so
    // content can give Visible and TrueHide both as true.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &C::visible_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Instant", &C::instant_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("KeepSound", &C::keepSound_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("TrueHide", &C::trueHide_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPlaySfxSchema, "SequenceActionPlaySfx", SequenceAction)
{
    using C = SequenceActionPlaySfxSchema;
    // Sfx and Flag are both text properties. Exchanging their member pointers would still compile
    // and would silently swap the two values.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sfx", &C::sfx_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Flag", &C::flag_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("PositionOnly", &C::positionOnly_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionActivateTriggerSchema, "SequenceActionActivateTrigger", SequenceAction)
{
    using C = SequenceActionActivateTriggerSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    // One action class serves both directions: the flag's value tells switching on from switching
    // off, so there is no separate deactivating schema here.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Reenter", &C::reenter_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPresentObjectSchema, "SequenceActionPresentObject", SequenceAction)
{
    using C = SequenceActionPresentObjectSchema;
    // Properties are added in the order of these calls. This block puts the flags before "Name",
    // whereas the other blocks that have a "Name" start with it.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &C::visible_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Destroy", &C::destroy_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPlayAnimationSchema, "SequenceActionPlayAnimation", SequenceAction)
{
    using C = SequenceActionPlayAnimationSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    // Given as text like the object's name; whether the object has such an animation is not
    // checked here.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Animation", &C::animation_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSetObjectDestroySequenceSchema, "SequenceActionSetObjectDestroySequence",
                        SequenceAction)
{
    using C = SequenceActionSetObjectDestroySequenceSchema;
    // The target's property is called "Object" here, not "Name" as in the animation and trigger
    // actions, so content for those cannot be reused key for key.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Object", &C::object_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SequenceName", &C::sequenceName_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDestroyEntitySetSchema, "SequenceActionDestroyEntitySet", SequenceAction)
{
    using C = SequenceActionDestroyEntitySetSchema;
    // Holds a single name, so one action addresses one set.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Set", &C::set_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnableConnectionSchema, "SequenceActionEnableConnection", SequenceAction)
{
    using C = SequenceActionEnableConnectionSchema;
    // The two ends are separate text properties of the same type. Mixing up from_ and to_ would
    // compile and turn the connection round without any message.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("From", &C::from_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("To", &C::to_));
    // The same action opens and closes a connection, depending on this flag.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable", &C::enable_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnableConnectorDirectionSchema, "SequenceActionEnableConnectorDirection",
                        SequenceAction)
{
    using C = SequenceActionEnableConnectorDirectionSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Connector", &C::connector_));
    // The direction is text, not a number or an enumeration, so the compiler cannot catch a wrong
    // value and none is rejected here.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Direction", &C::direction_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable", &C::enable_));
}
