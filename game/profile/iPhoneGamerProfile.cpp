/*
 * Keeps a player's progress, level results, counters and achievements in four in-memory records,
 * and moves each between local files and the cloud store. A Section value ties a record to its
 * name, magic, save stamp and merge function, so a single Load, Store and MergeWithCloud path
 * serves all four. Log-in goes through Retrieve, which loads each section and folds the cloud's
 * copy in. Setters change only memory; a Store call then merges with the cloud, serializes the
 * record and queues the bytes. The MergeInto overloads hold the merge rules and are shared by the
 * cloud path and the store job's MergeStoredPayload.
 */
#include "game/profile/iPhoneGamerProfile.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/online/GameCenterBridge.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each value travels through its Section to both LoadNewest and QueueStore, so a section is read
// back with the same magic it was written with.
constexpr uint32_t kProgressMagic = 0xFD1492A8u;
constexpr uint32_t kResultsMagic = 0x99FCD32Au;
constexpr uint32_t kStatsMagic = 0xC71DB7A4u;
constexpr uint32_t kAchievementsMagic = 0x123ACD45u;

// One save stamp per section for the whole program: a load sets it to the
// copy's, a store counts on from it.
uint32_t gProgressStamp = 0;
uint32_t gResultsStamp = 0;
uint32_t gStatsStamp = 0;
uint32_t gAchievementsStamp = 0;

// For lists that own their entries: the entries are deleted first, then the list lets go of the
// dangling pointers. Null entries are harmless to delete.
template <class Entry>
void DeleteAll(DynArray<Entry*>& list)
{
    for (Entry* entry : list)
        delete entry;
    list.Release();
}

bool HasName(const DynArray<NameString>& list, const NameString& name)
{
    for (const NameString& entry : list)
        if (entry == name)
            return true;
    return false;
}

bool IsEmptyName(const char* name)
{
    return !name || !name[0];
}

// Chain 0 is the lowest byte: with packed 0x00000305, chain 0 gives 5 and chain 1 gives 3. The
// chain must be 0 to 3, since a shift by 32 or more is undefined; callers check it.
uint32_t ChainByte(uint32_t packed, uint32_t chain)
{
    return (packed >> (8 * chain)) & 0xFFu;
}

// Clears the chain's byte, then puts the new one in: packed 0x00000001, chain 2, value 7 gives
// 0x00070001. The value is cut to its low byte so that it can't spill into the next chain.
void SetChainByte(uint32_t& packed, uint32_t chain, uint32_t value)
{
    packed = (packed & ~(0xFFu << (8 * chain))) | ((value & 0xFFu) << (8 * chain));
}

// Works for any entry type with a name field. Null entries are skipped, and null is returned when
// nothing matches.
template <class Entry>
Entry* FindNamed(DynArray<Entry*>& list, const NameString& name)
{
    for (Entry* entry : list)
        if (entry && entry->name == name)
            return entry;
    return nullptr;
}

// Appends in the order of the source and leaves the present names where they are. The check runs
// against the growing list, so a name that occurs twice in the source is added once.
void AddMissingNames(DynArray<NameString>& into, const DynArray<NameString>& from)
{
    for (const NameString& name : from)
        if (!HasName(into, name))
            into.Add(name);
}

// The bytes are compared one by one because a plain maximum of the packed values would lose
// levels: 0x00000105 and 0x00000203 must give 0x00000205, while the larger number alone would drop
// chain 0 from 5 to 3.
uint32_t MaxPerChain(uint32_t ours, uint32_t theirs)
{
    uint32_t merged = 0;
    for (uint32_t chain = 0; chain < 4; ++chain) {
        const uint32_t a = ChainByte(ours, chain);
        const uint32_t b = ChainByte(theirs, chain);
        SetChainByte(merged, chain, a > b ? a : b);
    }
    return merged;
}

// What another process achieved, added to ours: the higher level per chain,
// the best score and medal, every flag, the larger counter, every unlocked
// achievement. Nothing either side reached is lost, and merging twice
// changes nothing.
void MergeInto(iPhoneTessaryGamerProfileProgressData& ours, const iPhoneTessaryGamerProfileProgressData& theirs)
{
    ours.lastUnlockedMissionIds = MaxPerChain(ours.lastUnlockedMissionIds, theirs.lastUnlockedMissionIds);
    ours.lastPresentedMissionIds = MaxPerChain(ours.lastPresentedMissionIds, theirs.lastPresentedMissionIds);
    AddMissingNames(ours.unlockedEndlessModesIds, theirs.unlockedEndlessModesIds);
    AddMissingNames(ours.flags, theirs.flags);
}

// Entries are copied field by field and never shared between the records, because each record
// deletes its own entries when it is destroyed.
void MergeInto(VKTGamerProfileResultsData& ours, const VKTGamerProfileResultsData& theirs)
{
    for (const VKTGamerProfileMissionEntry* their : theirs.missions) {
        if (!their)
            continue;
        // A level we lack is created here with score 0 and no medals, so the comparisons below
        // take over whatever the other side has.
        VKTGamerProfileMissionEntry* mine = ours.Find(their->id, true);
        if (their->score > mine->score)
            mine->score = their->score;
        for (const VKTGamerProfileMissionMedalEntry* medal : their->distinctions) {
            if (!medal)
                continue;
            VKTGamerProfileMissionMedalEntry* same = nullptr;
            for (VKTGamerProfileMissionMedalEntry* m : mine->distinctions)
                if (m && m->type == medal->type)
                    same = m;
            if (!same) {
                // A new medal starts at level 0, and the comparison after this block raises it to
                // theirs.
                same = new VKTGamerProfileMissionMedalEntry;
                same->type = medal->type;
                mine->distinctions.Add(same);
            }
            if (medal->level > same->level)
                same->level = medal->level;
        }
        AddMissingNames(mine->flags, their->flags);
    }
}

// Counters are matched by name and the larger value wins; they are not summed, since both sides
// may have counted from the same earlier save. With 10 here and 12 there the result is 12, also
// when the merge is repeated.
void MergeInto(VKTGamerProfileStatsData& ours, const VKTGamerProfileStatsData& theirs)
{
    for (const VKTGamerProfileStatEntry* their : theirs.stats) {
        if (!their)
            continue;
        VKTGamerProfileStatEntry* mine = FindNamed(ours.stats, their->name);
        if (!mine) {
            mine = new VKTGamerProfileStatEntry;
            mine->name = their->name;
            ours.stats.Add(mine);
        }
        if (their->value > mine->value)
            mine->value = their->value;
    }
    for (const VKTGamerProfileAchievementEntry* their : theirs.achievements) {
        if (!their)
            continue;
        VKTGamerProfileAchievementEntry* mine = FindNamed(ours.achievements, their->name);
        if (!mine) {
            mine = new VKTGamerProfileAchievementEntry;
            mine->name = their->name;
            ours.achievements.Add(mine);
        }
        // An unlocked achievement stays unlocked whatever the other side says.
        mine->unlocked = mine->unlocked || their->unlocked;
    }
}

// Gives the achievements the same call form as the other records, so that the templates below can
// call MergeInto for each record type.
void MergeInto(TessaryAchievementsManager& ours, const TessaryAchievementsManager& theirs)
{
    ours.Merge(theirs);
}

// Both payloads read into fresh records, theirs folded into ours, ours
// written out; null when either does not read. This runs in a store job on
// the resource thread while the application thread may be reading a scene:
// the reads open no load scope (the process has one, and it is that
// read's), and the profile's records hold nothing a scope would map.
template <class Record>
void* MergePayloads(const void* stored, uint32_t storedLength, const void* data, uint32_t length,
                    uint32_t* mergedLength)
{
    Record ours;
    Record theirs;
    // Both must read before anything is merged. On null the output length is left untouched.
    if (!theirs.DeserializeFromMemory(stored, storedLength, SERIALIZEFLAG_NO_LOAD_SCOPE) ||
        !ours.DeserializeFromMemory(data, length, SERIALIZEFLAG_NO_LOAD_SCOPE))
        return nullptr;
    MergeInto(ours, theirs);
    // The first call, without a buffer, only measures; the second writes into an allocation of
    // exactly that size. The record must not change between the two.
    const uint32_t size = ours.SerializeToBuffer(nullptr, 0);
    if (size == 0)
        return nullptr;
    // The buffer comes from MemoryAllocate and passes to the caller along with its length.
    auto* merged = static_cast<uint8_t*>(MemoryAllocate(size));
    ours.SerializeToBuffer(merged, 0);
    *mergedLength = size;
    return merged;
}

// The record in the solid form with its checked header, as the cloud keeps it.
std::string CheckedSolidBytes(const RTTIPropertiesBase& record)
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    // A failed write gives an empty string, not a partial record.
    if (!SolidSerializeToFileWriter(record, writer, SERIALIZEFLAG_CHECKED))
        return std::string();
    // The bytes are copied into the string before the writer goes out of scope, so the result does
    // not depend on the stream.
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
}

// The cloud's copy of a section folded into ours: false when it equals
// ours. A copy that fails its checks reads as the record's defaults,
// which add nothing.
template <class Record>
bool MergeCloudCopy(RTTIPropertiesBase& local, const void* bytes, uint32_t size)
{
    // Equality is judged on the serialized bytes. The sizes are compared first, so memcmp stays
    // inside both buffers.
    const std::string ours = CheckedSolidBytes(local);
    if (ours.size() == size && std::memcmp(ours.data(), bytes, size) == 0)
        return false;
    Record theirs;
    FileReader reader(new MemoryInputStream(bytes, size));
    if (!SolidDeserializeFromFileReader(theirs, reader, SERIALIZEFLAG_CHECKED))
        gConsole.PrintWarningf(CHANNEL_DATA,
                               "iPhoneGamerProfile: the cloud's copy of a section does not read; ours replaces it");
    // The cast holds only because each Section pairs its record with the instantiation for that
    // record's own type. The result is true even after a failed read, which makes MergeWithCloud
    // go on and upload ours over the unreadable copy.
    MergeInto(static_cast<Record&>(local), theirs);
    return true;
}

}  // namespace

// --- records ---------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(iPhoneTessaryGamerProfileProgressData, "iPhoneTessaryGamerProfileProgressData", ReflectionRoot)
{
    using C = iPhoneTessaryGamerProfileProgressData;
    // The properties added here are what gets serialized, so a field left out is not kept across
    // runs. A change that alters the layout signature makes earlier files and cloud copies count
    // as another layout.
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LastUnlockedMissionNumericalId", &C::lastUnlockedMissionIds));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("LastPresentedMissionNumericalId", &C::lastPresentedMissionIds));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("UnlockedEndlessModesIds", &C::unlockedEndlessModesIds));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("Flags", &C::flags));
}

// Must agree with the member initialisers in the header, because a freshly built record stands for
// the defaults in the merges. The value 1 sets chain 0's byte to 1 and those of chains 1 to 3 to
// 0.
void iPhoneTessaryGamerProfileProgressData::Reset()
{
    lastUnlockedMissionIds = 1;
    lastPresentedMissionIds = 1;
    unlockedEndlessModesIds.Release();
    flags.Release();
}

TOVRIN_CLASS_DESCRIPTOR(VKTGamerProfileMissionMedalEntry, "VKTGamerProfileMissionMedalEntry", ReflectionRoot)
{
    using C = VKTGamerProfileMissionMedalEntry;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Type", &C::type));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED_CHAR>("Level", &C::level));
}

// The entry owns its medals, so deleting an entry from the results list frees them too.
VKTGamerProfileMissionEntry::~VKTGamerProfileMissionEntry()
{
    DeleteAll(distinctions);
}

TOVRIN_CLASS_DESCRIPTOR(VKTGamerProfileMissionEntry, "VKTGamerProfileMissionEntry", ReflectionRoot)
{
    using C = VKTGamerProfileMissionEntry;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Score", &C::score));
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Distinctions", &C::distinctions));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("Flags", &C::flags));
}

TOVRIN_CLASS_DESCRIPTOR(VKTGamerProfileResultsData, "VKTGamerProfileResultsData", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedPointerArrayProperty("MissionsData", &VKTGamerProfileResultsData::missions));
}

void VKTGamerProfileResultsData::Reset()
{
    DeleteAll(missions);
}

// Linear search by id. With create set the result is never null, and callers rely on that by using
// it unchecked. The results record keeps ownership; since the list holds pointers, an entry stays
// where it is when the list grows, until Reset deletes it.
VKTGamerProfileMissionEntry* VKTGamerProfileResultsData::Find(const NameString& id, bool create)
{
    for (VKTGamerProfileMissionEntry* entry : missions)
        if (entry && entry->id == id)
            return entry;
    if (!create)
        return nullptr;
    auto* entry = new VKTGamerProfileMissionEntry;
    entry->id = id;
    missions.Add(entry);
    return entry;
}

const VKTGamerProfileMissionEntry* VKTGamerProfileResultsData::Find(const NameString& id) const
{
    // Casting const away is sound here because with create false the search changes nothing.
    return const_cast<VKTGamerProfileResultsData*>(this)->Find(id, false);
}

TOVRIN_CLASS_DESCRIPTOR(VKTGamerProfileStatEntry, "VKTGamerProfileStatEntry", ReflectionRoot)
{
    using C = VKTGamerProfileStatEntry;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UVal", &C::value));
}

TOVRIN_CLASS_DESCRIPTOR(VKTGamerProfileAchievementEntry, "VKTGamerProfileAchievementEntry", ReflectionRoot)
{
    using C = VKTGamerProfileAchievementEntry;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Unlocked", &C::unlocked));
}

TOVRIN_CLASS_DESCRIPTOR(VKTGamerProfileStatsData, "VKTGamerProfileStatsData", ReflectionRoot)
{
    using C = VKTGamerProfileStatsData;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Stats", &C::stats));
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Achievements", &C::achievements));
}

// Frees the entries of both lists; the destructor runs it as well.
void VKTGamerProfileStatsData::Reset()
{
    DeleteAll(stats);
    DeleteAll(achievements);
}

// --- the profile -----------------------------------------------------------------------------------------

iPhoneGamerProfile::~iPhoneGamerProfile()
{
    // Queued stores can call MergeStoredPayload, an override of this class, from the resource
    // thread. They have to finish while this part of the object still exists.
    WaitForStores();
}

// The name serves as file name, as cloud key and as the string MergeStoredPayload compares with,
// so it must be changed in all places together. The record and the type given to MergeCloudCopy
// must match as well.
iPhoneGamerProfile::Section iPhoneGamerProfile::ProgressSection()
{
    return {"progress", kProgressMagic, &progress_, &gProgressStamp,
            &MergeCloudCopy<iPhoneTessaryGamerProfileProgressData>};
}

iPhoneGamerProfile::Section iPhoneGamerProfile::ResultsSection()
{
    return {"results", kResultsMagic, &results_, &gResultsStamp, &MergeCloudCopy<VKTGamerProfileResultsData>};
}

iPhoneGamerProfile::Section iPhoneGamerProfile::StatsSection()
{
    return {"stats", kStatsMagic, &stats_, &gStatsStamp, &MergeCloudCopy<VKTGamerProfileStatsData>};
}

iPhoneGamerProfile::Section iPhoneGamerProfile::AchievementsSection()
{
    return {"achievements", kAchievementsMagic, &achievements_, &gAchievementsStamp,
            &MergeCloudCopy<TessaryAchievementsManager>};
}

iPhoneGamerProfile::iPhoneGamerProfile(const LevelsList* levels) : levels_(levels)
{
    // The callback holds a plain this pointer, which is valid as long as the manager is used
    // within the profile that contains it.
    achievements_.SetStore([this] { StoreAchievements(); });
    // The session is looked up at each call, not captured, since it may come and go. Without one
    // the answer is chain 0xFFFFFFFF and level 0.
    achievements_.SetLevelQuery([](uint32_t& chain, uint32_t& level) {
        chain = gGameSession ? gGameSession->GetCurrentLevelChain() : 0xFFFFFFFFu;
        level = gGameSession ? gGameSession->GetCurrentLevelNumber() : 0;
    });
}

void iPhoneGamerProfile::Reset()
{
    progress_.Reset();
    results_.Reset();
    stats_.Reset();
    achievements_.Reset(false);
}

// A section knows its record only by base pointer, so the record is recognised by its address. A
// new section needs a branch here too; an unknown pointer changes nothing.
void iPhoneGamerProfile::ResetRecord(RTTIPropertiesBase* record)
{
    if (record == &progress_)
        progress_.Reset();
    else if (record == &results_)
        results_.Reset();
    else if (record == &stats_)
        stats_.Reset();
    else if (record == &achievements_)
        achievements_.Reset(false);
}

// Sections load independently, so one that can't be read leaves the others intact. Load also
// returns true when only the cloud had data; a reset in that case would wipe what was just merged
// in.
void iPhoneGamerProfile::Retrieve()
{
    if (!Load(ProgressSection()))
        progress_.Reset();
    if (!Load(ResultsSection()))
        results_.Reset();
    if (!Load(StatsSection()))
        stats_.Reset();
    // Without a stored table the table is built and stored at once.
    if (!Load(AchievementsSection()) || achievements_.IsEmpty()) {
        achievements_.Reset(false);
        StoreAchievements();
    }
}

// Tries the local copies, newest first, then folds in the cloud's. True means the record holds
// data from at least one of these sources; on false the caller applies the defaults.
bool iPhoneGamerProfile::Load(const Section& section)
{
    if (!IsInitialized())
        return false;
    const uint32_t layout = section.record->GetClassDescriptor()->GetLayoutSignature(section.record);
    // A copy whose record does not read is set aside; the other copy is tried next.
    bool loaded = false;
    // Two tries, as a section is a pair of files. The loop ends early when a copy reads or when
    // LoadNewest has none to offer.
    for (int copy = 0; copy < 2 && !loaded; ++copy) {
        void* data = nullptr;
        uint32_t length = 0;
        if (!LoadNewest(section.fileName, section.magic, layout, &data, &length, section.stamp))
            break;
        loaded = section.record->DeserializeFromMemory(data, length, 0);
        MemoryFree(data);
        if (!loaded) {
            // With the newest copy set aside, the next LoadNewest call yields the older one.
            SetAsideNewestCopy(section.fileName, "its record does not read");
            // A read that failed midway may have filled some fields, so the record returns to its
            // defaults before the next copy or the cloud merge.
            ResetRecord(section.record);
            if (copy == 1)
                gConsole.PrintWarningf(CHANNEL_DATA,
                                       "iPhoneGamerProfile: the %s section of %s does not read; its defaults are used",
                                       section.fileName, GetName());
        }
    }
    // What another device reached comes in (also over the defaults), and is kept here too.
    if (MergeWithCloud(section)) {
        // StoreLocally is used because MergeWithCloud has just uploaded this state; Store would go
        // through the cloud a second time.
        StoreLocally(section);
        return true;
    }
    return loaded;
}

// Three outcomes: a copy equal to ours ends here with false and no upload; no usable copy uploads
// ours and returns false; a differing copy is merged, the result uploaded, and true returned.
bool iPhoneGamerProfile::MergeWithCloud(const Section& section)
{
    if (!IsInitialized() || !IsCloudEnabled())
        return false;
    const uint32_t layout = section.record->GetClassDescriptor()->GetLayoutSignature(section.record);
    void* payload = nullptr;
    uint32_t size = 0;
    bool merged = false;
    // The layout signature goes along with the key, so a copy written for another layout is not
    // handed to the merge.
    if (GetSectionForKey(section.fileName, layout, &payload, &size) && payload) {
        merged = section.mergeCloud(*section.record, payload, size);
        MemoryFree(payload);
        if (!merged)
            return false;
    }
    // No copy, one of another layout, or ours merged with theirs: ours goes up.
    const std::string bytes = CheckedSolidBytes(*section.record);
    // A refused upload is only logged. The return value still tells whether the record changed
    // source, so the caller stores a merged record locally either way.
    if (!SetSectionForKey(section.fileName, layout, bytes.data(), uint32_t(bytes.size())))
        gConsole.PrintWarningf(CHANNEL_DATA, "iPhoneGamerProfile: the cloud did not take the %s section",
                               section.fileName);
    return merged;
}

// The merged state stays in memory until the next store of that section writes it to the files.
void iPhoneGamerProfile::MergeFromCloud()
{
    for (const Section& section : {ProgressSection(), ResultsSection(), StatsSection(), AchievementsSection()})
        MergeWithCloud(section);
}

// Works only on the buffers passed in and touches no member record, because the application thread
// may be changing those meanwhile. Null is returned for a missing argument, an unknown name or a
// payload that does not read.
void* iPhoneGamerProfile::MergeStoredPayload(const char* fileName, const void* stored, uint32_t storedLength,
                                             const void* data, uint32_t length, uint32_t* mergedLength)
{
    if (!stored || !data || !mergedLength)
        return nullptr;
    if (std::strcmp(fileName, "progress") == 0)
        return MergePayloads<iPhoneTessaryGamerProfileProgressData>(stored, storedLength, data, length, mergedLength);
    if (std::strcmp(fileName, "results") == 0)
        return MergePayloads<VKTGamerProfileResultsData>(stored, storedLength, data, length, mergedLength);
    if (std::strcmp(fileName, "stats") == 0)
        return MergePayloads<VKTGamerProfileStatsData>(stored, storedLength, data, length, mergedLength);
    if (std::strcmp(fileName, "achievements") == 0)
        return MergePayloads<TessaryAchievementsManager>(stored, storedLength, data, length, mergedLength);
    return nullptr;
}

// The result speaks for the local store alone; a failed upload does not turn it false.
bool iPhoneGamerProfile::Store(const Section& section)
{
    if (!IsInitialized())
        return false;
    // The cloud's copy first: the merged state goes up and is what is stored.
    MergeWithCloud(section);
    return StoreLocally(section);
}

bool iPhoneGamerProfile::StoreLocally(const Section& section)
{
    if (!IsInitialized())
        return false;
    const uint32_t size = section.record->SerializeToBuffer(nullptr, 0);
    if (size == 0)
        return false;
    // The buffer is a snapshot taken now, so changes made to the record afterwards don't reach the
    // queued store. It is handed to QueueStore and not freed here.
    auto* data = static_cast<uint8_t*>(MemoryAllocate(size));
    section.record->SerializeToBuffer(data, 0);
    const uint32_t layout = section.record->GetClassDescriptor()->GetLayoutSignature(section.record);
    return QueueStore(section.fileName, section.magic, layout, data, size, section.stamp);
}

// The setters below don't store by themselves; their changes last beyond this run only after the
// matching Store call.
bool iPhoneGamerProfile::StoreProgress()
{
    return Store(ProgressSection());
}

bool iPhoneGamerProfile::StoreResults()
{
    return Store(ResultsSection());
}

bool iPhoneGamerProfile::StoreStats()
{
    return Store(StatsSection());
}

bool iPhoneGamerProfile::StoreAchievements()
{
    return Store(AchievementsSection());
}

// --- progress ----------------------------------------------------------------------------------------------

uint32_t iPhoneGamerProfile::GetLastUnlockedLevel(uint32_t chain) const
{
    if (!IsInitialized() || chain >= kChainCount)
        return 0;
    if (chain != 1)
        return ChainByte(progress_.lastUnlockedMissionIds, chain);
    // The second chain follows the campaign: one level for every two it finished.
    uint32_t campaign = ChainByte(progress_.lastUnlockedMissionIds, 0);
    // Without a level list the count is 0, so a campaign byte of 1 or more skips the flag check
    // below.
    const uint32_t count = levels_ ? levels_->GetLevelCount(0) : 0;
    // The byte names the last unlocked level, so finished levels are normally one fewer. On the
    // final level no further unlock can show that it was finished, so its mission flags decide.
    if (campaign == count) {
        char id[16];
        // Gives ids such as "M05". The byte is at most 255, so the text fits the buffer easily.
        std::snprintf(id, sizeof(id), "M%02u", campaign);
        for (const char* flag : {"MissionDone_Casual", "MissionDone_Normal", "MissionDone_Hard"}) {
            if (CheckMissionFlag(id, flag)) {
                // Any one difficulty counts as finished, and the break keeps several flags from
                // counting more than once.
                ++campaign;
                break;
            }
        }
    }
    // With campaign 3, two levels are finished and level 1 is open; 4 still gives 1, and 5 gives
    // 2. In a four-level campaign the last level gives 1 until it is finished, then 2. The test
    // against 3 also keeps 0 from wrapping around in the subtraction.
    return campaign >= 3 ? (campaign - 1) / 2 : kNoLevel;
}

// Sets the byte as given, even to a lower level, but a later merge with a copy that holds a higher
// one raises it again. For chain 1 the byte is kept, while GetLastUnlockedLevel works out its
// answer from chain 0.
bool iPhoneGamerProfile::SetLastUnlockedLevel(uint32_t level, uint32_t chain)
{
    if (!IsInitialized() || chain >= kChainCount)
        return false;
    SetChainByte(progress_.lastUnlockedMissionIds, chain, level);
    return true;
}

uint32_t iPhoneGamerProfile::GetLastPresentedLevel(uint32_t chain) const
{
    return IsInitialized() && chain < kChainCount ? ChainByte(progress_.lastPresentedMissionIds, chain) : 0;
}

bool iPhoneGamerProfile::SetLastPresentedLevel(uint32_t level, uint32_t chain)
{
    if (!IsInitialized() || chain >= kChainCount)
        return false;
    SetChainByte(progress_.lastPresentedMissionIds, chain, level);
    return true;
}

// True only when the flag is new, so a caller can use the result to do something once.
// RaiseMissionFlag differs: it returns true for a flag already present too.
bool iPhoneGamerProfile::RaiseProgressFlag(const char* flag)
{
    if (!IsInitialized() || IsEmptyName(flag))
        return false;
    const NameString name(flag);
    if (HasName(progress_.flags, name))
        return false;
    progress_.flags.Add(name);
    return true;
}

bool iPhoneGamerProfile::CheckProgressFlag(const char* flag) const
{
    return IsInitialized() && !IsEmptyName(flag) && HasName(progress_.flags, NameString(flag));
}

// --- results -----------------------------------------------------------------------------------------------

uint32_t iPhoneGamerProfile::GetMissionScore(const char* levelId) const
{
    if (!IsInitialized() || IsEmptyName(levelId))
        return 0;
    // The lookup doesn't create an entry, so asking about an unplayed level leaves the results
    // unchanged. A 0 may mean no entry or a stored score of 0.
    const VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId));
    return entry ? entry->score : 0;
}

bool iPhoneGamerProfile::StoreMissionScore(const char* levelId, uint32_t score)
{
    if (!IsInitialized() || IsEmptyName(levelId))
        return false;
    results_.Find(NameString(levelId), true)->score = score;
    return true;
}

uint32_t iPhoneGamerProfile::GetTotalScore(bool campaign) const
{
    if (!IsInitialized())
        return 0;
    uint32_t total = 0;
    // The first letter decides: "M03" counts for the campaign and "C02_M03" for the other chains.
    // Ids that begin with another letter enter neither total.
    const char lead = campaign ? 'M' : 'C';
    for (const VKTGamerProfileMissionEntry* entry : results_.missions)
        if (entry && entry->id.c_str()[0] == lead)
            total += entry->score;
    return total;
}

uint32_t iPhoneGamerProfile::GetMissionDistinctionLevel(const char* levelId, const char* medal) const
{
    if (!IsInitialized() || IsEmptyName(levelId) || IsEmptyName(medal))
        return 0;
    const VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId));
    if (!entry)
        return 0;
    for (const VKTGamerProfileMissionMedalEntry* m : entry->distinctions)
        if (m && std::strcmp(m->type.c_str(), medal) == 0)
            return m->level;
    return 0;
}

// Overwrites the medal's level or adds the medal, creating the level's entry if needed. The field
// is one byte, so levels belong in the range 0 to 255.
bool iPhoneGamerProfile::StoreMissionDistinctionLevel(const char* levelId, const char* medal, uint32_t level)
{
    if (!IsInitialized() || IsEmptyName(levelId) || IsEmptyName(medal))
        return false;
    VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId), true);
    for (VKTGamerProfileMissionMedalEntry* m : entry->distinctions) {
        if (m && std::strcmp(m->type.c_str(), medal) == 0) {
            m->level = uint8_t(level);
            return true;
        }
    }
    auto* m = new VKTGamerProfileMissionMedalEntry;
    m->type.Set(medal);
    m->level = uint8_t(level);
    entry->distinctions.Add(m);
    return true;
}

bool iPhoneGamerProfile::CheckMissionFlag(const char* levelId, const char* flag) const
{
    if (!IsInitialized() || IsEmptyName(levelId) || IsEmptyName(flag))
        return false;
    const VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId));
    return entry && HasName(entry->flags, NameString(flag));
}

bool iPhoneGamerProfile::RaiseMissionFlag(const char* levelId, const char* flag)
{
    if (!IsInitialized() || IsEmptyName(levelId) || IsEmptyName(flag))
        return false;
    // Creates the level's entry when there is none, so a flag can exist for a level without a
    // score.
    VKTGamerProfileMissionEntry* entry = results_.Find(NameString(levelId), true);
    const NameString name(flag);
    if (!HasName(entry->flags, name))
        entry->flags.Add(name);
    return true;
}

// --- stats -------------------------------------------------------------------------------------------------

uint32_t iPhoneGamerProfile::GetUnsignedStatValue(const char* name) const
{
    if (!IsInitialized() || !name)
        return 0;
    for (const VKTGamerProfileStatEntry* stat : stats_.stats)
        if (stat && std::strcmp(stat->name.c_str(), name) == 0)
            return stat->value;
    return 0;
}

// Replaces the value and does not add to it, so a caller that counts must read the old value
// first. An unknown name becomes a new counter owned by the stats record. A lowered value can
// return at the next merge, which keeps the larger.
bool iPhoneGamerProfile::UpdateUnsignedStatValue(const char* name, uint32_t value)
{
    if (!IsInitialized() || !name)
        return false;
    for (VKTGamerProfileStatEntry* stat : stats_.stats) {
        if (stat && std::strcmp(stat->name.c_str(), name) == 0) {
            stat->value = value;
            return true;
        }
    }
    auto* stat = new VKTGamerProfileStatEntry;
    stat->name.Set(name);
    stat->value = value;
    stats_.stats.Add(stat);
    return true;
}

bool iPhoneGamerProfile::UnlockAchievement(const char* name)
{
    if (!IsInitialized() || !name)
        return false;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Unlocking achievement: %s", name);
    // Reports 100 percent completion to Game Center. Neither the stats record nor the achievements
    // table is changed, and true means only that the call was made.
    gGameCenterBridge.ReportAchievement(name, 100.0f, true);
    return true;
}
