#pragma once
// SoundEntriesContainer: the table of named sound entries. Game code plays
// entries by name ("HQPanelBuySellUpgrade", "tower_expl"); an entry gathers
// the files that may play for it, how loud, how far it carries, its pitch,
// whether it loops, is positional and is important. Playing picks one file
// at random and hands it to the sound engine, without position or on an
// entity's sound emitter.
//
// The table is "sounds/iPhoneSoundTable.bin": the container in the solid
// binary form without header flags (little-endian):
// | field                      | size   | content                                   |
// |----------------------------|--------|-------------------------------------------|
// | payload size               | u32    | bytes that follow; 0 = an empty table     |
// | entry count N              | u32    |                                           |
// | N entries: present         | byte   | 1 (0: a missing entry, skipped at load)   |
// |   "Entry name"             | name   | 0, or 1 + characters + 0                  |
// |   "Sounds" count M         | u32    |                                           |
// |   M file names             | name   | each in the same name form                |
// |   "Volume" .. "Random delay var" | 6 x f32 |                                   |
// |   "_2D", "Loop", "Important" | 3 bytes | 0 or 1                               |
// Entries are kept sorted by name, case-insensitively (a table written out
// of order is sorted when it loads), names unique.
//
// Every operation takes the container's lock, so any thread may call; play
// releases the lock before it posts to the sound engine.

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"
#include "core/threads/SimpleCriticalSection.h"

#include <cstdint>

class Entity;
class EntitySoundProxy;
class SoundEngine;
struct SoundParams;

class SoundEntryParams : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(SoundEntryParams)

    DynArray<NameString> sounds;  // "Sounds": files in the "sounds" mount
    float volume = 1.0f;          // "Volume": multiplies the volume given at play time
    float rangeMin = 100.0f;      // "Range min": full-volume range r, used as sqrt(100^2 + r^2); < 0: the default
    float rangeMax = 100.0f;      // "Range max": zero-volume range, likewise
    float pitch = 1.0f;           // "Pitch"
    float randomDelay = 5.0f;     // "Random delay": for callers that repeat the entry at random times
    float randomDelayVar = 5.0f;  // "Random delay var"
    bool is2D = false;            // "_2D": not positional; may play without an entity
    bool loop = false;            // "Loop": repeats until stopped
    bool important = false;       // "Important": never culled by distance
};

class SoundEntry : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(SoundEntry)

    NameString name;          // "Entry name"
    SoundEntryParams params;  // "Params"
};

class SoundEntriesContainer : public RTTIPropertiesBase {
public:
    static constexpr const char* kTableFile = "sounds/iPhoneSoundTable.bin";

    SoundEntriesContainer() = default;
    ~SoundEntriesContainer() override;
    SoundEntriesContainer(const SoundEntriesContainer&) = delete;
    SoundEntriesContainer& operator=(const SoundEntriesContainer&) = delete;

    TOVRIN_REFLECTED_CLASS(SoundEntriesContainer)

    // --- set-up ---------------------------------------------------------------------------------
    // Where plays go (default: gSoundEngine).
    void SetSoundEngine(SoundEngine* engine) { engine_ = engine; }
    // Replaces the entries with the table file's; false (the container then
    // empty) when it is missing or malformed.
    bool LoadTable();
    // False (refused): a null name, or a name that exists in any letter case (logged).
    bool AddSoundEntry(const char* name, const SoundEntryParams& params);
    void RemoveAllSoundEntries();
    void SetSoundEntriesNameSuffix(const char* suffix);
    // Copies the suffix into out (empty when none).
    void GetSoundEntriesNameSuffix(char* out, uint32_t outSize);
    void EnableSoundsPlay(bool enable);
    void SetSoundEntriesDefaultRanges(float rangeMin, float rangeMax);

    // --- queries ------------------------------------------------------------------------------------
    int GetSoundEntrySoundsNumber(const char* name);
    // The file name at index (copied into out); false when not found.
    bool GetSoundEntrySound(const char* name, int index, char* out, uint32_t outSize);
    bool IsSoundEntryLooped(const char* name);
    bool GetSoundEntryRandomTimeValues(const char* name, float* delay, float* variation);
    int GetEntryCount();
    // The entry at index of the sorted list; null at or past the count.
    const SoundEntry* GetEntry(int index);

    // --- play ---------------------------------------------------------------------------------------
    // The sound id, or 0: play not enabled, null name, unknown entry, a 3-D
    // entry without entity, no files. entryOut (optional) receives the entry.
    uint32_t PlaySoundEntry(const char* name, Entity* entity = nullptr, int channel = 0, float delay = 0.0f,
                            float volume = 1.0f, const SoundEntry** entryOut = nullptr, uint32_t flags = 0);
    uint32_t PlaySoundEntryOnEmitter(const char* name, EntitySoundProxy* emitter, int channel = 0, float delay = 0.0f,
                                     float volume = 1.0f, const SoundEntry** entryOut = nullptr, uint32_t flags = 0);
    // Loads every file of the entry without playing it.
    void PlayAllSoundsOfEntry(const char* name);

    // The table's order: names compared case-insensitively (the C locale's
    // strcasecmp); the cooker writes the table in it.
    static int CompareEntryNames(const char* a, const char* b);

    // The entry of name (+ suffix first, unless exact); caller holds the lock.
    const SoundEntry* FindEntry(const char* name, bool exact) const;

    DynArray<SoundEntry*> entries;  // "Sound entries"

protected:
    void OnBeforeDeserialize(uint32_t flags) override;
    // Drops missing entries and sorts what was read.
    void OnAfterDeserialize(uint32_t flags) override;

private:
    // Fills params and the picked file; false when the entry cannot play.
    bool PreparePlay(const char* name, bool hasEmitter, int channel, float delay, float volume, uint32_t flags,
                     const SoundEntry** entryOut, SoundParams& params, char* file);
    uint32_t Post(const char* file, const SoundParams& params, Entity* entity, EntitySoundProxy* emitter);

    SimpleCriticalSection lock_;
    char* suffix_ = nullptr;
    float defaultRangeMin_ = 50.0f;
    float defaultRangeMax_ = 0.0f;
    bool playEnabled_ = false;
    SoundEngine* engine_ = nullptr;
};

// The game's table (static storage).
extern SoundEntriesContainer gSoundEntriesContainer;
