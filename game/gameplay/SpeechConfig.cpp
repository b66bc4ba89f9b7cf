#include "game/gameplay/SpeechConfig.h"

#include "core/math/RandomGenerator.h"
#include "core/reflection/PropertyTemplates.h"

#include <strings.h>

const char* const kSpeechEventNames[SPEECH_EVENT_COUNT] = {
    "UNIT_ON_FIRE",
    "UNIT_DEAD",
    "UNIT_DEAD_REPLY",
    "UNIT_HP_LOW",
    "UNIT_HP_LOWER",
    "UNIT_HP_CRITICAL",
    "FORMATION_CHANGE_STARTED",
    "FORMATION_CHANGE_FINISHED",
    "FORMATION_UNIT_UPGRADED",
    "FORMATION_UNIT_DEPLOYED",
    "UNIT_SQUAD_DEPLOYED",
    "TOWER_DESTROYED",
    "TOWER_DESTROYED_RANGE",
    "TOWER_DESTROYED_RANGE_REPLY",
    "CT_3_GENS_LEFT",
    "CT_2_GENS_LEFT",
    "CT_1_GENS_LEFT",
    "CT_GEN_DESTROYED",
    "CT_GEN_DESTROYED_REPLY",
    "SPEECH_TRANSPORTER_HIT",
};

TOVRIN_CLASS_DESCRIPTOR(SpeechEntry, "SpeechEntry", ReflectionRoot)
{
    using C = SpeechEntry;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SoundName", &C::soundName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ReplayName", &C::replayName));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SpeechTime", &C::speechTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("WaitTime", &C::waitTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DistanceToTowers", &C::distanceToTowers));
}

TOVRIN_CLASS_DESCRIPTOR(UnitHPLowShoutLevels, "UnitHPLowShoutLevels", ReflectionRoot)
{
    using C = UnitHPLowShoutLevels;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SoundName", &C::soundName));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Percentage", &C::percentage));
}

TOVRIN_CLASS_DESCRIPTOR(SpeechDefinition, "SpeechDefinition", ReflectionRoot)
{
    using C = SpeechDefinition;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SoundName", &C::soundName));
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("Paths", &C::paths));
}

TOVRIN_CLASS_DESCRIPTOR(FinalSpeech, "FinalSpeech", ReflectionRoot)
{
    using C = FinalSpeech;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("path", &C::path));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ReplayName", &C::replayName));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SpeechTime", &C::speechTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("WaitTime", &C::waitTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DistanceToTowers", &C::distanceToTowers));
}

SpeechConfig::SpeechConfig()
{
    for (int event = 0; event < SPEECH_EVENT_COUNT; ++event)
        entryOfEvent_[event] = definitionOfEvent_[event] = -1;
}

TOVRIN_CLASS_DESCRIPTOR(SpeechConfig, "SpeechConfig", ReflectionRoot)
{
    using C = SpeechConfig;
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Speeches", &C::speeches_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("ShoutLevels", &C::shoutLevels_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Definitions", &C::definitions_));
}

namespace {

// The first record whose "SoundName" is the name, without regard to case; -1 when none.
template <class Record>
int FindBySoundName(const DynArray<Record>& records, const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < records.Count(); ++i)
        if (records[i].soundName.Get() && strcasecmp(records[i].soundName.Get(), name) == 0)
            return i;
    return -1;
}

}  // namespace

void SpeechConfig::OnAfterDeserialize(uint32_t flags)
{
    RTTIPropertiesBase::OnAfterDeserialize(flags);
    for (int event = 0; event < SPEECH_EVENT_COUNT; ++event) {
        entryOfEvent_[event] = FindBySoundName(speeches_, kSpeechEventNames[event]);
        definitionOfEvent_[event] = FindBySoundName(definitions_, kSpeechEventNames[event]);
    }
}

SpeechLine SpeechConfig::GetSpeech(int event) const
{
    SpeechLine line;
    if (event < 0 || event >= SPEECH_EVENT_COUNT)
        return line;
    const int definition = definitionOfEvent_[event];
    if (definition < 0 || definition >= definitions_.Count())
        return line;
    // An event without an entry of its own has no timing: it plays nothing
    // rather than borrowing another event's.
    const int entry = entryOfEvent_[event];
    if (entry < 0 || entry >= speeches_.Count())
        return line;
    const SpeechEntry& timing = speeches_[entry];
    line.replyName = timing.replayName;
    line.speechTime = timing.speechTime;
    line.waitTime = timing.waitTime;
    line.distanceToTowers = timing.distanceToTowers;
    const DynArray<NameString>& paths = definitions_[definition].paths;
    if (paths.Count() > 0) {
        // The voice is taken with the state before the generator steps.
        const uint32_t state = gRandomGenerator.GetState();
        line.voice = paths[int(state % uint32_t(paths.Count()))];
        gRandomGenerator.Step();
    }
    return line;
}

int SpeechConfig::FindSpeechEntry(const char* name) const
{
    return FindBySoundName(speeches_, name);
}

int SpeechConfig::FindEvent(const char* name)
{
    for (int event = 0; name && event < SPEECH_EVENT_COUNT; ++event)
        if (strcasecmp(kSpeechEventNames[event], name) == 0)
            return event;
    return -1;
}

void SpeechConfig::CollectVoiceNames(DynArray<NameString>& names) const
{
    for (const SpeechDefinition& definition : definitions_)
        for (const NameString& path : definition.paths)
            names.Add(path);
}
