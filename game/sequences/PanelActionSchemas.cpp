/*
 * Fills the class descriptors of the interface, path and panel actions. Each block ties a schema
 * class to its registered action name and its parent, and its body adds one property per
 * configurable member, pairing a quoted name with a pointer to the member. The quoted name is
 * independent of the C++ name, so a member can be renamed without changing its property. The
 * template argument has to agree with the member's type, for example PROPERTY_VECTOR with a
 * Vector.
 */
#include "game/sequences/PanelActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

// Takes the concrete schema class because the flags are protected in the shared base: C++ lets a
// derived class form such a member pointer only through its own name. It expects a variable called
// descriptor in scope, and the last line leaves the semicolon to the user.
#define TESSARY_INTERFACE_PARTS(C)                                                                                     \
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("HQ", &C::hq_));                                               \
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("GameInfo", &C::gameInfo_));                                   \
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Ability", &C::ability_));                                     \
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Menu", &C::menu_));                                           \
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("UpperBar", &C::upperBar_))

// The parent named here is SequenceAction, not the C++ base SequenceActionInterfaceParts. That
// class has no descriptor of its own, so the show and the hide schema each register the five flags
// themselves.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowInterfaceSchema, "SequenceActionShowInterface", SequenceAction)
{
    TESSARY_INTERFACE_PARTS(SequenceActionShowInterfaceSchema);
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionHideInterfaceSchema, "SequenceActionHideInterface", SequenceAction)
{
    TESSARY_INTERFACE_PARTS(SequenceActionHideInterfaceSchema);
}

#undef TESSARY_INTERFACE_PARTS

// An empty body still gives the action its descriptor and registered name; it merely adds no
// property of its own.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowPathSchema, "SequenceActionShowPath", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionHidePathSchema, "SequenceActionHidePath", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionOpenHQPanelSchema, "SequenceActionOpenHQPanel", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionOpenHQPanelWithBlockedCloseButtonSchema,
                        "SequenceActionOpenHQPanelWithBlockedCloseButton", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCloseHQPanelSchema, "SequenceActionCloseHQPanel", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionActivateHQPanelExitSchema, "SequenceActionActivateHQPanelExit", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Blink", &SequenceActionActivateHQPanelExitSchema::blink_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionOpenInfoPanelSchema, "SequenceActionOpenInfoPanel", SequenceAction)
{
    using C = SequenceActionOpenInfoPanelSchema;
    // The schema's paused_ has no property on purpose of its role: it is run-time state that
    // OnBegin resets, not something content sets.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("UseBlur", &C::useBlur_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("UnitName", &C::unitName_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TowerName", &C::towerName_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AbilityName", &C::abilityName_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ElseName", &C::elseName_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangPath", &C::langPath_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DebugText", &C::debugText_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Icon", &C::icon_));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("IconMapping", &C::iconMapping_));
    // When true, OnBegin passes on only LangPath; the unit, tower, ability, debug text and icon
    // properties then do not reach the card.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Mission", &C::mission_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionOpenWavePanelSchema, "SequenceActionOpenWavePanel", SequenceAction)
{
    // The member starts as true, so the modal pause is pushed unless content turns it off.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("UseBlur", &SequenceActionOpenWavePanelSchema::useBlur_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowCheckpointDescriptionsSchema, "SequenceActionShowCheckpointDescriptions",
                        SequenceAction)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_BOOL>("Show", &SequenceActionShowCheckpointDescriptionsSchema::show_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowTowerDropVisualsSchema, "SequenceActionShowTowerDropVisuals", SequenceAction)
{
    // The member starts as true, so hiding needs an explicit false.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Show", &SequenceActionShowTowerDropVisualsSchema::show_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowEtaSchema, "SequenceActionShowEta", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Show", &SequenceActionShowEtaSchema::show_));
    // One string carries the whole list; SplitEtaNodeNames takes it apart when the action begins.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("NodeNames", &SequenceActionShowEtaSchema::nodeNames_));
}
