/*
 * Keeps the three sections as records in memory and moves them to and from the base class's files.
 * Retrieve() fills the records through Load(); the getters and setters then work on memory alone.
 * Changes reach the files when StoreProgress(), StoreResults() or StoreStats() serializes a whole
 * record and hands it to QueueStore(), so a caller sets values first and stores afterwards.
 * UnlockAchievement() is the one setter that queues its own store. Results and stats are lists
 * searched by name, and their setters add an entry when the name is new.
 */
#include "game/profile/PCMacGamerProfile.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cstring>

namespace {

// Load() and Store() must get the same value for a section, which is why both take it from here.
constexpr uint32_t kProgressMagic = 0xE153DEEBu;
constexpr uint32_t kResultsMagic = 0x7FABC432u;
constexpr uint32_t kStatsMagic = 0xAE1744BFu;
// File-level, so all profile objects share them. Load() and Store() pass on the same address for a
// section, and Reset() leaves them as they are.
uint32_t gProgressStamp = 0;
uint32_t gResultsStamp = 0;
uint32_t gStatsStamp = 0;

bool HasName(const DynArray<NameString>& list, const NameString& name)
{
    for (const NameString& entry : list)
        if (entry == name)
            return true;
    return false;
}

// Null and "" count alike as no name. The callers test this before the text goes into a NameString
// or strcmp.
bool IsEmpty(const char* text)
{
    return !text || !*text;
}

}  // namespace

// --- records -------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(PCMacGamerProfileProgressData, "PCMacGamerProfileProgressData", ReflectionRoot)
{
    using C = PCMacGamerProfileProgressData;
    // The descriptor learns of a field by its AddProperty call alone: a new field needs a line
    // here and a default in Reset().
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("LastUnlockedMissionNumericalId", &C::lastUnlocked));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("LastFinishedMissionNumericalId", &C::lastFinished));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("LastPresentedMissionNumericalId", &C::lastPresented));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("UnlockedEndlessModesIds", &C::unlockedEndlessModesIds));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("Flags", &C::flags));
}

void PCMacGamerProfileProgressData::Reset()
{
    // Must match the initializers in the header. Chain 0 starts with level number 1 unlocked and
    // presented and none finished; chains 1 to 3 start at 0.
    lastUnlocked = {{1, 0, 0, 0}};
    lastFinished = {{0, 0, 0, 0}};
    lastPresented = {{1, 0, 0, 0}};
    unlockedEndlessModesIds.Release();
    flags.Release();
}

// The body is empty because the class adds no fields to the base named as third argument; the same
// holds for the stats record below.
TOVRIN_CLASS_DESCRIPTOR(PCMacGamerProfileResultsData, "PCMacGamerProfileResultsData", VKTGamerProfileResultsData)
{
}

TOVRIN_CLASS_DESCRIPTOR(PCMacGamerProfileStatsData, "PCMacGamerProfileStatsData", VKTGamerProfileStatsData)
{
}

// --- the profile ---------------------------------------------------------------------------------------------

PCMacGamerProfile::~PCMacGamerProfile()
{
    WaitForStores();
}

// Without a listener the event is dropped, not kept for later, so the listener has to be set
// before LogIn().
void PCMacGamerProfile::Send(const char* event)
{
    if (listener_)
        listener_(event);
}

bool PCMacGamerProfile::LogIn(const char* name)
{
    if (!Initialize(name))
        return false;
    Send("OnInit");
    return true;
}

// Clears memory only; the files stay. It has no log-in check because Setup() calls it too, and
// clearing retrievedSent_ is what lets the next Retrieve() report again.
void PCMacGamerProfile::Reset()
{
    progress_.Reset();
    results_.Reset();
    stats_.Reset();
    progressLoaded_ = resultsLoaded_ = statsLoaded_ = retrievedSent_ = false;
}

// The layout signature is taken from the record as it is now and goes to LoadNewest() with the
// magic. A false return can leave the record partly read, so the caller has to reset it.
bool PCMacGamerProfile::Load(const char* fileName, uint32_t magic, RTTIPropertiesBase& record, uint32_t* stamp)
{
    const uint32_t layout = record.GetClassDescriptor()->GetLayoutSignature(&record);
    void* data = nullptr;
    uint32_t length = 0;
    if (!LoadNewest(fileName, magic, layout, &data, &length, stamp))
        return false;
    // The result is kept in a variable so that the buffer from LoadNewest() is freed whether or
    // not the read succeeded.
    const bool read = record.DeserializeFromMemory(data, length, 0);
    MemoryFree(data);
    return read;
}

void PCMacGamerProfile::Retrieve()
{
    if (!IsInitialized())
        return;
    // A section that does not load falls back to its defaults and still counts as loaded: a new
    // profile without files ends up with three default records and gets its event.
    if (!Load("progress", kProgressMagic, progress_, &gProgressStamp))
        progress_.Reset();
    progressLoaded_ = true;
    if (!Load("results", kResultsMagic, results_, &gResultsStamp))
        results_.Reset();
    resultsLoaded_ = true;
    if (!Load("stats", kStatsMagic, stats_, &gStatsStamp))
        stats_.Reset();
    statsLoaded_ = true;
    // The three loaded flags are set by now, so retrievedSent_ decides: a second Retrieve()
    // without a Reset() between loads again but sends nothing.
    if (progressLoaded_ && resultsLoaded_ && statsLoaded_ && !retrievedSent_) {
        retrievedSent_ = true;
        Send("OnDataRetrieved");
    }
}

bool PCMacGamerProfile::Store(const char* fileName, uint32_t magic, RTTIPropertiesBase& record, uint32_t* stamp)
{
    if (!IsInitialized())
        return false;
    // The first pass, with a null buffer, only measures; the second fills a buffer of exactly that
    // size. The record must not change between the two.
    const uint32_t size = record.SerializeToBuffer(nullptr, 0);
    if (size == 0)
        return false;
    auto* data = static_cast<uint8_t*>(MemoryAllocate(size));
    record.SerializeToBuffer(data, 0);
    // The bytes are a snapshot, so later changes to the record need another store. The buffer is
    // not freed here; it goes to QueueStore(), whose answer is returned.
    return QueueStore(fileName, magic, record.GetClassDescriptor()->GetLayoutSignature(&record), data, size, stamp);
}

bool PCMacGamerProfile::StoreProgress()
{
    return Store("progress", kProgressMagic, progress_, &gProgressStamp);
}

bool PCMacGamerProfile::StoreResults()
{
    return Store("results", kResultsMagic, results_, &gResultsStamp);
}

bool PCMacGamerProfile::StoreStats()
{
    return Store("stats", kStatsMagic, stats_, &gStatsStamp);
}

// --- progress ----------------------------------------------------------------------------------------------

uint32_t PCMacGamerProfile::GetChainWord(ChainArray array, uint32_t index) const
{
    if (!IsInitialized() || index >= 4)
        return 0;
    // Any value other than the first two selects lastPresented.
    const auto& words = array == LAST_UNLOCKED   ? progress_.lastUnlocked
                        : array == LAST_FINISHED ? progress_.lastFinished
                                                 : progress_.lastPresented;
    return words.word[index];
}

bool PCMacGamerProfile::SetChainWord(ChainArray array, uint32_t value, uint32_t index)
{
    // An index past the four chains is refused: the caller learns nothing was set.
    if (!IsInitialized() || index >= 4)
        return false;
    // A reference, so the assignment below lands in the record itself and not in a copy.
    auto& words = array == LAST_UNLOCKED   ? progress_.lastUnlocked
                  : array == LAST_FINISHED ? progress_.lastFinished
                                           : progress_.lastPresented;
    words.word[index] = value;
    return true;
}

bool PCMacGamerProfile::IsEndlessModeUnlocked(const char* id) const
{
    return IsInitialized() && id && HasName(progress_.unlockedEndlessModesIds, NameString(id));
}

bool PCMacGamerProfile::UnlockEndlessMode(const char* id)
{
    if (!IsInitialized() || !id)
        return false;
    // The list holds an id once. An id already there still answers true, unlike a repeated flag in
    // RaiseProgressFlag().
    if (!HasName(progress_.unlockedEndlessModesIds, NameString(id)))
        progress_.unlockedEndlessModesIds.Add(NameString(id));
    return true;
}

// True means newly raised: the first call with a flag answers true, a second one false.
// RaiseMissionFlag() differs here.
bool PCMacGamerProfile::RaiseProgressFlag(const char* flag)
{
    if (!IsInitialized() || IsEmpty(flag) || HasName(progress_.flags, NameString(flag)))
        return false;
    progress_.flags.Add(NameString(flag));
    return true;
}

bool PCMacGamerProfile::CheckProgressFlag(const char* flag) const
{
    return IsInitialized() && !IsEmpty(flag) && HasName(progress_.flags, NameString(flag));
}

// --- results ------------------------------------------------------------------------------------------------

uint32_t PCMacGamerProfile::GetMissionScore(const char* levelId) const
{
    const VKTGamerProfileMissionEntry* entry =
        IsInitialized() && !IsEmpty(levelId) ? results_.Find(NameString(levelId)) : nullptr;
    // An unknown level and a stored score of 0 read the same.
    return entry ? entry->score : 0;
}

bool PCMacGamerProfile::StoreMissionScore(const char* levelId, uint32_t score)
{
    if (!IsInitialized() || IsEmpty(levelId))
        return false;
    // Replaces whatever is there, even a better score: storing 900 over 1200 leaves 900. Keeping
    // the best is up to the caller.
    results_.Find(NameString(levelId), true)->score = score;
    return true;
}

uint32_t PCMacGamerProfile::GetTotalScoreForAllMissions() const
{
    // The sum is 32 bits wide and wraps past 4294967295.
    uint32_t total = 0;
    for (const VKTGamerProfileMissionEntry* entry : results_.missions)
        if (IsInitialized() && entry)
            total += entry->score;
    return total;
}

uint32_t PCMacGamerProfile::GetMissionDistinctionLevel(const char* levelId, const char* medal) const
{
    const VKTGamerProfileMissionEntry* entry =
        IsInitialized() && !IsEmpty(levelId) && !IsEmpty(medal) ? results_.Find(NameString(levelId)) : nullptr;
    if (!entry)
        return 0;
    // Medal names are compared case-sensitively. The null tests skip empty slots and unnamed
    // entries, which strcmp could not take.
    for (const VKTGamerProfileMissionMedalEntry* m : entry->distinctions)
        if (m && m->type.c_str() && std::strcmp(m->type.c_str(), medal) == 0)
            return m->level;
    return 0;
}

bool PCMacGamerProfile::StoreMissionDistinctionLevel(const char* levelId, const char* medal, uint32_t level)
{
    if (!IsInitialized() || IsEmpty(levelId) || IsEmpty(medal))
        return false;
    VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId), true);
    for (VKTGamerProfileMissionMedalEntry* m : entry->distinctions) {
        if (m && m->type.c_str() && std::strcmp(m->type.c_str(), medal) == 0) {
            // Only the low 8 bits are kept: 3 stays 3, but 256 would become 0.
            m->level = uint8_t(level);
            return true;
        }
    }
    // First medal of this type for the level. The list holds the pointer from here on; nothing in
    // this method frees it.
    auto* added = new VKTGamerProfileMissionMedalEntry;
    added->type.Set(medal);
    added->level = uint8_t(level);
    entry->distinctions.Add(added);
    return true;
}

// Looks up without creating, so asking about an unplayed level adds no entry.
bool PCMacGamerProfile::CheckMissionFlag(const char* levelId, const char* flag) const
{
    const VKTGamerProfileMissionEntry* entry =
        IsInitialized() && !IsEmpty(levelId) && !IsEmpty(flag) ? results_.Find(NameString(levelId)) : nullptr;
    return entry && HasName(entry->flags, NameString(flag));
}

bool PCMacGamerProfile::RaiseMissionFlag(const char* levelId, const char* flag)
{
    if (!IsInitialized() || IsEmpty(levelId) || IsEmpty(flag))
        return false;
    // Creates the level's entry if needed, so a flag can exist before a score does. The answer is
    // true for a flag already raised as well; a caller that needs to know whether it is new asks
    // CheckMissionFlag() first.
    VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId), true);
    if (!HasName(entry->flags, NameString(flag)))
        entry->flags.Add(NameString(flag));
    return true;
}

// --- stats and achievements ----------------------------------------------------------------------------------

VKTGamerProfileStatEntry* PCMacGamerProfile::FindStat(const char* name, bool create)
{
    for (VKTGamerProfileStatEntry* entry : stats_.stats)
        if (entry && entry->name.c_str() && std::strcmp(entry->name.c_str(), name) == 0)
            return entry;
    if (!create)
        return nullptr;
    auto* entry = new VKTGamerProfileStatEntry;
    entry->name.Set(name);
    stats_.stats.Add(entry);
    return entry;
}

// Works as FindStat() does, on the achievements list of the same record.
VKTGamerProfileAchievementEntry* PCMacGamerProfile::FindAchievement(const char* name, bool create)
{
    for (VKTGamerProfileAchievementEntry* entry : stats_.achievements)
        if (entry && entry->name.c_str() && std::strcmp(entry->name.c_str(), name) == 0)
            return entry;
    if (!create)
        return nullptr;
    auto* entry = new VKTGamerProfileAchievementEntry;
    entry->name.Set(name);
    stats_.achievements.Add(entry);
    return entry;
}

uint32_t PCMacGamerProfile::GetUnsignedStatValue(const char* name) const
{
    if (!IsInitialized() || IsEmpty(name))
        return 0;
    // The cast is sound because create is false: the search then changes nothing.
    const VKTGamerProfileStatEntry* entry = const_cast<PCMacGamerProfile*>(this)->FindStat(name, false);
    return entry ? entry->value : 0;
}

// A float stat shares the unsigned slot as raw bits: 1.0f is kept as 0x3F800000, which
// GetUnsignedStatValue() would read as 1065353216. A missing stat gives bits 0, which is 0.0f.
float PCMacGamerProfile::GetFloatStatValue(const char* name) const
{
    const uint32_t bits = GetUnsignedStatValue(name);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool PCMacGamerProfile::UpdateUnsignedStatValue(const char* name, uint32_t value)
{
    if (!IsInitialized() || IsEmpty(name))
        return false;
    // Sets the value and does not add to it; a counter has to read the old value first.
    FindStat(name, true)->value = value;
    return true;
}

bool PCMacGamerProfile::UpdateFloatStatValue(const char* name, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return UpdateUnsignedStatValue(name, bits);
}

bool PCMacGamerProfile::IsAchievementUnlocked(const char* name) const
{
    if (!IsInitialized() || IsEmpty(name))
        return false;
    const VKTGamerProfileAchievementEntry* entry = const_cast<PCMacGamerProfile*>(this)->FindAchievement(name, false);
    // An entry alone does not mean unlocked: DebugLockAchievement() leaves entries that are
    // locked.
    return entry && entry->unlocked;
}

bool PCMacGamerProfile::UnlockAchievement(const char* name)
{
    if (!IsInitialized() || IsEmpty(name))
        return false;
    VKTGamerProfileAchievementEntry* entry = FindAchievement(name, true);
    if (!entry->unlocked) {
        entry->unlocked = true;
        // Queues the whole stats record, so stat changes still waiting in memory go along. The
        // store's result is not passed on.
        StoreStats();
    }
    return true;
}

// Adds a locked entry when there is none, and stores nothing. A later UnlockAchievement() counts
// as a first unlock and stores again.
bool PCMacGamerProfile::DebugLockAchievement(const char* name)
{
    if (!IsInitialized() || IsEmpty(name))
        return false;
    FindAchievement(name, true)->unlocked = false;
    return true;
}

// Memory only: the file keeps the old progress until StoreProgress() is called.
void PCMacGamerProfile::DebugResetProgress()
{
    if (IsInitialized())
        progress_.Reset();
}

void PCMacGamerProfile::DebugResetResults()
{
    if (IsInitialized())
        results_.Reset();
}

// The achievements are part of this record too, not just the stats.
void PCMacGamerProfile::DebugResetStats()
{
    if (IsInitialized())
        stats_.Reset();
}
