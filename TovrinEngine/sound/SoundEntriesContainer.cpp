/*
 * Holds the named sound entries and turns a request to play one into start parameters and a file
 * name. The entry list is kept sorted by case-insensitive name, after a load as well as on
 * insertion, because lookups are binary searches. The operations that callers use take lock_ and
 * then work through FindEntry, PreparePlay and OnBeforeDeserialize, which expect it to be held and
 * do not take it themselves. PreparePlay hands back copies, so the sound can be posted after the
 * lock is released.
 */
#include "sound/SoundEntriesContainer.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/Entity.h"
#include "scene/services/EntitySoundProxy.h"
#include "scene/services/SoundParams.h"
#include "sound/SoundTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

// Starts empty and with plays disabled: LoadTable or AddSoundEntry has to fill it, and
// EnableSoundsPlay(true) has to run, before PreparePlay lets a sound through.
SoundEntriesContainer gSoundEntriesContainer;

namespace {

// PreparePlay writes up to this many characters plus the terminating zero, so the constant of the
// same name in SoundEntriesPlayback.cpp, which sizes the receiving buffers, must match.
constexpr uint32_t kMaxFileCharacters = 1023;
// Name plus suffix must stay under this many characters.
constexpr size_t kMaxLookupCharacters = 256;
// Every entry's ranges are measured from this far away.
constexpr float kRangeBase = 100.0f;

int CompareNames(const char* a, const char* b)
{
    return SoundEntriesContainer::CompareEntryNames(a, b);
}

// Index of the first entry whose name is not ordered before name.
int LowerBound(const DynArray<SoundEntry*>& entries, const char* name)
{
    // Halves [low, high) until it is empty: names below low order before name, those from high on
    // do not. Looking for d in a, c, e: middle 1 (c) moves low to 2, middle 2 (e) moves high to 2,
    // and the result is 2. If all names order before it, the result is the count.
    int low = 0;
    int high = entries.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (CompareNames(entries[middle]->name.c_str(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const SoundEntry* FindExact(const DynArray<SoundEntry*>& entries, const char* name)
{
    const int index = LowerBound(entries, name);
    // The count test comes first because LowerBound returns the count for a name past the last
    // one, and that index lies outside the array.
    if (index < entries.Count() && CompareNames(entries[index]->name.c_str(), name) == 0)
        return entries[index];
    return nullptr;
}

void CopyText(const char* text, char* out, uint32_t outSize)
{
    if (!out || outSize == 0)
        return;
    // Cuts a text that is too long but still ends it with a zero; a null text gives an empty
    // string.
    std::snprintf(out, outSize, "%s", text ? text : "");
}

}  // namespace

// --- reflection ---------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SoundEntryParams, "SoundEntryParams", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    // The properties follow the field order of the table layout in the header, file names first
    // and the three flags last; keep the two in step when a field is added.
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("Sounds", &SoundEntryParams::sounds));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Volume", &SoundEntryParams::volume));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Range min", &SoundEntryParams::rangeMin));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Range max", &SoundEntryParams::rangeMax));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Pitch", &SoundEntryParams::pitch));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Random delay", &SoundEntryParams::randomDelay));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Random delay var", &SoundEntryParams::randomDelayVar));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("_2D", &SoundEntryParams::is2D));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Loop", &SoundEntryParams::loop));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Important", &SoundEntryParams::important));
}
TOVRIN_CLASS_DESCRIPTOR(SoundEntry, "SoundEntry", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entry name", &SoundEntry::name));
    d->AddProperty(MakeEmbeddedProperty("Params", &SoundEntry::params));
}
TOVRIN_CLASS_DESCRIPTOR(SoundEntriesContainer, "SoundEntriesContainer", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Sound entries", &SoundEntriesContainer::entries));
}
// --- the container ------------------------------------------------------------------------------

SoundEntriesContainer::~SoundEntriesContainer()
{
    RemoveAllSoundEntries();
    MemoryFree(suffix_);
}

void SoundEntriesContainer::OnBeforeDeserialize(uint32_t)
{
    // The container owns its entries, so this also ends the life of pointers handed out by
    // GetEntry, FindEntry or entryOut. Deleting a null entry does nothing, so a list with missing
    // entries can be cleared too.
    for (SoundEntry* entry : entries)
        delete entry;
    entries.Release();
}

void SoundEntriesContainer::OnAfterDeserialize(uint32_t)
{
    // Lookups are binary searches: drop missing entries, sort, and keep the
    // first of names that differ only in letter case.
    int kept = 0;
    // Compacts in place: kept cannot pass the read position, so no unread entry is overwritten.
    // The nulls must go before the sort, whose comparison reads the name of both entries.
    for (SoundEntry* entry : entries)
        if (entry)
            entries[kept++] = entry;
    entries.Resize(kept);
    // Stable, so that of equal names the one read first stays in front and survives the pass
    // below: b, A, a becomes A, a, b, and a is dropped.
    std::stable_sort(entries.begin(), entries.end(), [](const SoundEntry* a, const SoundEntry* b) {
        return CompareNames(a->name.c_str(), b->name.c_str()) < 0;
    });
    kept = 0;
    for (int i = 0; i < entries.Count(); ++i) {
        // Equal names are neighbours after the sort, so comparing with the last kept entry is
        // enough. The message uses the entry's name and so has to come before the delete.
        if (kept > 0 && CompareNames(entries[kept - 1]->name.c_str(), entries[i]->name.c_str()) == 0) {
            gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                            "Attempt to add sound entry with already existing name %s !!!", entries[i]->name.c_str());
            delete entries[i];
            continue;
        }
        entries[kept++] = entries[i];
    }
    entries.Resize(kept);
}

int SoundEntriesContainer::CompareEntryNames(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "");
}

bool SoundEntriesContainer::LoadTable()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    OnBeforeDeserialize(0);
    if (LoadFromFile(kTableFile, nullptr, nullptr, 0))
        return true;
    // A failed load may have read part of the table; clearing again leaves the container empty and
    // not half filled.
    OnBeforeDeserialize(0);
    return false;
}

bool SoundEntriesContainer::AddSoundEntry(const char* name, const SoundEntryParams& params)
{
    if (!name)
        return false;
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (FindExact(entries, name)) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                        "Attempt to add sound entry with already existing name %s !!!", name);
        return false;
    }
    auto* entry = new SoundEntry();
    entry->name = name;
    // Copied field by field, so a field added to SoundEntryParams needs a line here as well.
    entry->params.sounds = params.sounds;
    entry->params.volume = params.volume;
    entry->params.rangeMin = params.rangeMin;
    entry->params.rangeMax = params.rangeMax;
    entry->params.pitch = params.pitch;
    entry->params.randomDelay = params.randomDelay;
    entry->params.randomDelayVar = params.randomDelayVar;
    entry->params.is2D = params.is2D;
    entry->params.loop = params.loop;
    entry->params.important = params.important;
    const int index = LowerBound(entries, name);
    // Adds one slot and shifts from the back, so that no entry is overwritten before it has moved.
    // Adding b to a, c, d gives index 1: d moves to 3, c to 2, and b goes to 1.
    entries.Add(nullptr);
    for (int i = entries.Count() - 1; i > index; --i)
        entries[i] = entries[i - 1];
    entries[index] = entry;
    return true;
}

void SoundEntriesContainer::RemoveAllSoundEntries()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    OnBeforeDeserialize(0);
}

void SoundEntriesContainer::SetSoundEntriesNameSuffix(const char* suffix)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    MemoryFree(suffix_);
    suffix_ = nullptr;
    if (suffix) {
        const size_t length = std::strlen(suffix);
        // Keeps its own copy, so the caller's string need not outlive the call. A null suffix
        // leaves none set.
        suffix_ = static_cast<char*>(MemoryAllocate(length + 1));
        std::memcpy(suffix_, suffix, length + 1);
    }
}

void SoundEntriesContainer::GetSoundEntriesNameSuffix(char* out, uint32_t outSize)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    CopyText(suffix_, out, outSize);
}

void SoundEntriesContainer::EnableSoundsPlay(bool enable)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    playEnabled_ = enable;
}

void SoundEntriesContainer::SetSoundEntriesDefaultRanges(float rangeMin, float rangeMax)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    // Read by PreparePlay for entries whose own range is negative; sounds already prepared keep
    // the ranges they got.
    defaultRangeMin_ = rangeMin;
    defaultRangeMax_ = rangeMax;
}

const SoundEntry* SoundEntriesContainer::FindEntry(const char* name, bool exact) const
{
    if (!name)
        return nullptr;
    // With the suffix _x, tower finds tower_x if there is such an entry and otherwise plain tower,
    // so only entries that differ need a suffixed version.
    if (!exact && suffix_ && *suffix_) {
        const size_t nameLength = std::strlen(name);
        const size_t suffixLength = std::strlen(suffix_);
        // Strictly less leaves room for the terminating zero: 250 + 5 characters fit, 250 + 6 do
        // not. The suffixed lookup is then skipped, not made with a cut name.
        if (nameLength + suffixLength < kMaxLookupCharacters) {
            char withSuffix[kMaxLookupCharacters];
            std::memcpy(withSuffix, name, nameLength);
            std::memcpy(withSuffix + nameLength, suffix_, suffixLength + 1);
            if (const SoundEntry* entry = FindExact(entries, withSuffix))
                return entry;
        }
    }
    return FindExact(entries, name);
}

int SoundEntriesContainer::GetSoundEntrySoundsNumber(const char* name)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const SoundEntry* entry = FindEntry(name, false);
    return entry ? entry->params.sounds.Count() : 0;
}

bool SoundEntriesContainer::GetSoundEntrySound(const char* name, int index, char* out, uint32_t outSize)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const SoundEntry* entry = FindEntry(name, false);
    if (!entry || index < 0 || index >= entry->params.sounds.Count())
        return false;
    CopyText(entry->params.sounds[index].c_str(), out, outSize);
    return true;
}

bool SoundEntriesContainer::IsSoundEntryLooped(const char* name)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const SoundEntry* entry = FindEntry(name, false);
    return entry && entry->params.loop;
}

bool SoundEntriesContainer::GetSoundEntryRandomTimeValues(const char* name, float* delay, float* variation)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    const SoundEntry* entry = FindEntry(name, false);
    if (!entry)
        return false;
    // Either pointer may be null when the caller wants only the other value.
    if (delay)
        *delay = entry->params.randomDelay;
    if (variation)
        *variation = entry->params.randomDelayVar;
    return true;
}

int SoundEntriesContainer::GetEntryCount()
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    return entries.Count();
}

const SoundEntry* SoundEntriesContainer::GetEntry(int index)
{
    std::lock_guard<SimpleCriticalSection> guard(lock_);
    if (index < 0 || index >= entries.Count())
        return nullptr;
    // Ownership stays with the container: the pointer lasts until the entries are cleared or
    // reloaded, and AddSoundEntry may move the entry to a higher index.
    return entries[index];
}

bool SoundEntriesContainer::PreparePlay(const char* name, bool hasEmitter, int channel, float delay, float volume,
                                        uint32_t flags, const SoundEntry** entryOut, SoundParams& params, char* file)
{
    // Cleared before the first check, so a refused play leaves null here and not an old pointer.
    if (entryOut)
        *entryOut = nullptr;
    if (!name || !playEnabled_)
        return false;
    const SoundEntry* entry = FindEntry(name, false);
    if (!entry) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                        "SoundEntriesContainer: Attempt to play nonexistent sound entry %s !!!", name);
        return false;
    }
    const SoundEntryParams& p = entry->params;
    if (!p.is2D && !hasEmitter) {
        gConsole.Printf(SEVERITY_ERROR, kSoundLogChannel,
                        "SoundEntriesContainer: Attempt to play 3d sound entry %s without entity specified!!!", name);
        return false;
    }
    // Has to precede the pick below, since a remainder by zero is undefined.
    if (p.sounds.Count() == 0)
        return false;
    const int pick = std::rand() % p.sounds.Count();
    if (entryOut)
        *entryOut = entry;
    // Drops whatever the caller's params held. LoopCount 0 repeats without end and 1 plays once;
    // the volumes multiply, so 0.5 at the call and 0.8 in the entry give 0.4.
    params = SoundParams();
    params.LoopCount = p.loop ? 0 : 1;
    params.Volume = volume * p.volume;
    params.FrequencyRatio = p.pitch;
    params.Channel = channel;
    params.StartDelay = delay;
    params.Flags = flags | (p.is2D ? SOUNDSTARTFLAG_NOATTENUATION : 0u) | (p.important ? SOUNDSTARTFLAG_IMPORTANT : 0u);
    // Only a negative range selects the default; 0 counts as a range of its own.
    const float rangeMin = p.rangeMin >= 0.0f ? p.rangeMin : defaultRangeMin_;
    const float rangeMax = p.rangeMax >= 0.0f ? p.rangeMax : defaultRangeMax_;
    // The square root treats r as one side of a right triangle whose other side is 100: r = 100
    // gives 141.4 and r = 0 gives 100, so the result does not fall below 100.
    params.FullVolumeRange = std::sqrt(kRangeBase * kRangeBase + rangeMin * rangeMin);
    params.ZeroVolumeRange = std::sqrt(kRangeBase * kRangeBase + rangeMax * rangeMax);
    CopyText(p.sounds[pick].c_str(), file, kMaxFileCharacters + 1);
    return true;
}
