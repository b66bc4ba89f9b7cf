/*
 * Describes the parameters of the hint, screen text, speech, sound and intro actions by tying each
 * property name to a schema field. Every class is registered under its action's name, without the
 * Schema ending, and derives from SequenceAction. Nothing is executed here; the blocks only fill
 * in descriptors, and they do not depend on one another.
 */
#include "game/sequences/SpeechActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowHintSchema, "SequenceActionShowHint", SequenceAction)
{
    // The property type given to MakeProperty has to suit the field it points to, so a change of a
    // field's type in the schema class means a change here as well.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangPath", &SequenceActionShowHintSchema::langPath_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DebugText", &SequenceActionShowHintSchema::debugText_));
}

// The empty body still matters: it gives an action without parameters a descriptor under its
// registered name.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionHideHintSchema, "SequenceActionHideHint", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowScreenTextSchema, "SequenceActionShowScreenText", SequenceAction)
{
    using C = SequenceActionShowScreenTextSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangPath", &C::langPath_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DebugText", &C::debugText_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStaticTacticalHintSchema, "SequenceActionStaticTacticalHint", SequenceAction)
{
    using C = SequenceActionStaticTacticalHintSchema;
    // One action covers both directions through this flag, whereas hints are shown and hidden by
    // two separate actions.
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable", &C::enable_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Hint", &C::hint_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPlaySpeechSchema, "SequenceActionPlaySpeech", SequenceAction)
{
    using C = SequenceActionPlaySpeechSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangPath", &C::langPath_));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DebugText", &C::debugText_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Transparent", &C::transparent_));
}

// Blocking and unblocking are two classes without parameters, so the choice lies in the action's
// name and not in a property.
TOVRIN_CLASS_DESCRIPTOR(SequenceActionBlockSpeechSystemSchema, "SequenceActionBlockSpeechSystem", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionUnblockSpeechSystemSchema, "SequenceActionUnblockSpeechSystem", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPlaySoundSchema, "SequenceActionPlaySound", SequenceAction)
{
    using C = SequenceActionPlaySoundSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sound", &C::sound_));
    // Registered as unsigned, so a negative channel cannot be expressed.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Channel", &C::channel_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowIntroSchema, "SequenceActionShowIntro", SequenceAction)
{
    using C = SequenceActionShowIntroSchema;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangPath", &C::langPath_));
    // ShowTime and DelayTime are properties of this action, separate from whatever its base class
    // registers.
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShowTime", &C::showTime_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DelayTime", &C::delayTime_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Show", &C::show_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("ControlSound", &C::controlSound_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Index", &C::index_));
}
