#pragma once
// SpeechConfig: the squad's spoken lines by event - how long each lasts,
// which event answers it after how long, and the voice files to pick from.
// Loaded from "common/SpeechConfig.bin" by the game data (GameData.h); the
// speech player (SpeechPlayer.h) resolves an event to a line through it.
//
// File form: u32 payload size, then "Speeches" (SpeechEntry list),
// "ShoutLevels" (UnitHPLowShoutLevels list; kept, read by no rule) and
// "Definitions" (SpeechDefinition list). After every load the event tables
// map each of the twenty events to the entry and the definition whose
// "SoundName" is the event's name (without regard to case).
// Application thread.

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

enum SpeechEvent : int {
    SPEECH_UNIT_ON_FIRE = 0,
    SPEECH_UNIT_DEAD = 1,
    SPEECH_UNIT_DEAD_REPLY = 2,
    SPEECH_UNIT_HP_LOW = 3,
    SPEECH_UNIT_HP_LOWER = 4,
    SPEECH_UNIT_HP_CRITICAL = 5,
    SPEECH_FORMATION_CHANGE_STARTED = 6,
    SPEECH_FORMATION_CHANGE_FINISHED = 7,
    SPEECH_FORMATION_UNIT_UPGRADED = 8,
    SPEECH_FORMATION_UNIT_DEPLOYED = 9,
    SPEECH_UNIT_SQUAD_DEPLOYED = 10,
    SPEECH_TOWER_DESTROYED = 11,
    SPEECH_TOWER_DESTROYED_RANGE = 12,
    SPEECH_TOWER_DESTROYED_RANGE_REPLY = 13,
    SPEECH_CT_3_GENS_LEFT = 14,
    SPEECH_CT_2_GENS_LEFT = 15,
    SPEECH_CT_1_GENS_LEFT = 16,
    SPEECH_CT_GEN_DESTROYED = 17,
    SPEECH_CT_GEN_DESTROYED_REPLY = 18,
    SPEECH_TRANSPORTER_HIT = 19,
    SPEECH_EVENT_COUNT = 20,
};

extern const char* const kSpeechEventNames[SPEECH_EVENT_COUNT];

struct SpeechEntry {
    NameString soundName;     // the event's name
    NameString replayName;    // the answering event's name; empty for none
    float speechTime = 0.0f;  // seconds the line lasts
    float waitTime = 0.0f;    // seconds before a reply starts; 0: a primary line
    float distanceToTowers = 0.0f;

    TOVRIN_REFLECTED_RECORD(SpeechEntry)
};

struct UnitHPLowShoutLevels {
    NameString soundName;
    float percentage = 0.0f;

    TOVRIN_REFLECTED_RECORD(UnitHPLowShoutLevels)
};

struct SpeechDefinition {
    NameString soundName;        // the event's name
    DynArray<NameString> paths;  // voice names, one picked at random

    TOVRIN_REFLECTED_RECORD(SpeechDefinition)
};

// Registered with the others; no configuration holds it.
struct FinalSpeech {
    NameString path;
    NameString replayName;
    float speechTime = 0.0f;
    float waitTime = 0.0f;
    float distanceToTowers = 0.0f;

    TOVRIN_REFLECTED_RECORD(FinalSpeech)
};

// A line resolved for playing.
struct SpeechLine {
    NameString voice;
    NameString replyName;
    float speechTime = 0.0f;
    float waitTime = 0.0f;
    float distanceToTowers = 0.0f;
};

class SpeechConfig : public RTTIPropertiesBase {
public:
    SpeechConfig();

    TOVRIN_REFLECTED_CLASS(SpeechConfig)
    // Rebuilds the event tables.
    void OnAfterDeserialize(uint32_t flags) override;

    // The line of an event: an empty line (no voice, no reply, zero times)
    // for an event outside 0-19 or one without an entry or a definition of
    // its own; otherwise the reply and times of its entry and a
    // voice drawn from its definition's paths with the engine's random
    // generator (empty when it has none).
    SpeechLine GetSpeech(int event) const;
    // The index of the first entry of that name (without regard to case),
    // which the player takes for an event; -1 when none.
    int FindSpeechEntry(const char* name) const;
    // The event of that name (without regard to case); -1 when none.
    static int FindEvent(const char* name);
    // Appends every voice name of every definition.
    void CollectVoiceNames(DynArray<NameString>& names) const;

    const DynArray<SpeechEntry>& GetSpeeches() const { return speeches_; }
    const DynArray<SpeechDefinition>& GetDefinitions() const { return definitions_; }

private:
    DynArray<SpeechEntry> speeches_;
    DynArray<UnitHPLowShoutLevels> shoutLevels_;
    DynArray<SpeechDefinition> definitions_;
    int entryOfEvent_[SPEECH_EVENT_COUNT];
    int definitionOfEvent_[SPEECH_EVENT_COUNT];
};
