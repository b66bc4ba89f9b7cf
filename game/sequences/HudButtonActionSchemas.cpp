/*
 * Builds the reflection descriptors for the HUD button action schemas, binding each class to its
 * registered name and to the members exposed as properties. The ability buttons come from one
 * macro applied once per ability, while the side-button, flash and upgrade schemas are written out
 * by hand. An empty body means the action has nothing to configure; just the ability disable and
 * upgrade blink schemas add a property.
 */
#include "game/sequences/HudButtonActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

// Writes the three descriptors of one ability. The argument is both pasted into the class name and
// turned into text, so Boost gives SequenceActionEnableButtonBoostSchema registered as
// "SequenceActionEnableButtonBoost"; renaming an argument therefore changes the registered name
// too.
#define TESSARY_ABILITY_BUTTON_DESCRIPTORS(Name)                                                                       \
    TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnableButton##Name##Schema, "SequenceActionEnableButton" #Name,              \
                            SequenceAction)                                                                            \
    {                                                                                                                  \
    }                                                                                                                  \
    TOVRIN_CLASS_DESCRIPTOR(SequenceActionDisableButton##Name##Schema, "SequenceActionDisableButton" #Name,            \
                            SequenceAction)                                                                            \
    {                                                                                                                  \
        descriptor->AddProperty(                                                                                       \
            MakeProperty<PROPERTY_BOOL>("Visible", &SequenceActionDisableButton##Name##Schema::visible_));             \
    }                                                                                                                  \
    TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkButton##Name##Schema, "SequenceActionBlinkButton" #Name,                \
                            SequenceAction)                                                                            \
    {                                                                                                                  \
    }

// These names have to match the list in the schema header, which declares the classes described
// here.
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Boost)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Repair)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Smoke)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Emp)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Slowdown)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Cloak)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Decoy)
TESSARY_ABILITY_BUTTON_DESCRIPTORS(Airstrike)

#undef TESSARY_ABILITY_BUTTON_DESCRIPTORS

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnableButtonTacticalSchema, "SequenceActionEnableButtonTactical", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDisableButtonTacticalSchema, "SequenceActionDisableButtonTactical",
                        SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnableButtonHQSchema, "SequenceActionEnableButtonHQ", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDisableButtonHQSchema, "SequenceActionDisableButtonHQ", SequenceAction)
{
}

// The parent named here is SequenceAction although the C++ base is
// SequenceActionRepeatedFlashFields. That class has no descriptor of its own, and its period, due
// time and reference value are not properties.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkButtonTacticalSchema, "SequenceActionBlinkButtonTactical", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkButtonHQSchema, "SequenceActionBlinkButtonHQ", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkSpeedUpSchema, "SequenceActionBlinkSpeedUp", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkUnitsSchema, "SequenceActionBlinkUnits", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlinkButtonUpgradeSchema, "SequenceActionBlinkButtonUpgrade", SequenceAction)
{
    // Since blink_ defaults to true, an action that leaves "Blink" unset starts the pulse;
    // stopping it takes an explicit false.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Blink", &SequenceActionBlinkButtonUpgradeSchema::blink_));
}
