/*
 * Holds the localised text records and two ways of looking them up by id. In the development form,
 * a tree of groups is searched one path part at a time through sorted views, which are rebuilt
 * when the caller's version number changes. In the compiled form, whole ids sit end to end in one
 * character array and sorted entries link them to their strings. Build produces that form, and
 * OnAfterDeserialize checks it after reading because Find relies on its offsets and order.
 */
#include "core/localisation/GameString.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <algorithm>
#include <cstring>

const char* const kGameStringSpeakerNames[kGameStringSpeakers + 1] = {
    "none",           "szeregowiec",    "general",        "naukowiec",      "oddzial",    "pilot",
    "liaison",        "VRsyntalk",      "S2_dowodca",     "S2_squad_A",     "S2_squad_B", "S2_squad_C",
    "S2_naukowiec_A", "S2_naukowiec_B", "S2_naukowiec_C", "S2_naukowiec_D", "S2_pilot",   "S2_poise",
    "city_officer_A", "city_officer_B", "city_officer_C", "city_zolnierz",  "city_pilot", nullptr,
};

namespace {

// Flags of the declarations below.
constexpr uint32_t kIdFlags = 2;
constexpr uint32_t kTextFlags = 0x2100;
constexpr uint32_t kNoteFlags = 0x100;

// An id compared with a part of a path: strncmp over the shorter length,
// then the shorter text is the smaller. An empty id sorts first.
int ComparePart(const NameString& id, const char* part, size_t length)
{
    // The part is a slice of a longer path without its own terminator, so its length bounds the
    // comparison. Id "M01" against the first three characters of "M01/Intro" matches in text and
    // length and gives 0; id "M0" matches over two characters but is shorter, giving -1.
    const char* text = id.c_str();
    const size_t idLength = id.Length();
    const size_t common = idLength < length ? idLength : length;
    const int order = std::strncmp(text, part, common);
    if (order != 0)
        return order;
    return idLength < length ? -1 : (idLength > length ? 1 : 0);
}

template <class Record>
void SortById(DynArray<Record*>& records)
{
    // strcmp puts a prefix before the longer text, the same order ComparePart uses. The two must
    // agree, or FindById misses records.
    std::sort(records.begin(), records.end(),
              [](const Record* a, const Record* b) { return std::strcmp(a->id_.c_str(), b->id_.c_str()) < 0; });
}

template <class Record>
Record* FindById(const DynArray<Record*>& sorted, const char* part, size_t length)
{
    // Narrows to the first record not below the part. With ids A, B, D and part B, high drops from
    // 3 to 1, then low rises to 1 and the loop ends there.
    int low = 0;
    int high = sorted.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (ComparePart(sorted[middle]->id_, part, length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < sorted.Count() && ComparePart(sorted[low]->id_, part, length) == 0)
        return sorted[low];
    return nullptr;
}

}  // namespace

// --- GameString ------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(GameString, "GameString", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &GameString::id_, kIdFlags));
    descriptor->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("Speaker", &GameString::speaker_, kGameStringSpeakerNames));
    static const char* const kTextNames[kGameStringLanguages] = {
        "Polish",   "English", "German",  "French",     "Italian", "Spanish",
        "Japanese", "Chinese", "Russian", "Portuguese", "Korean",
    };
    for (int language = 0; language < kGameStringLanguages; ++language)
        descriptor->AddProperty(
            MakeProperty<PROPERTY_UNICODESTRING>(kTextNames[language], kTextMembers[language], kTextFlags));
    descriptor->AddProperty(MakeSeparator("Misc"));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_STRING>("Situation description", &GameString::situationDescription_, kNoteFlags));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_STRING>("Notes for actors", &GameString::notesForActors_, kNoteFlags));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Notes", &GameString::notes_, kNoteFlags));
}

// The position is the language number: 1 selects english_, 10 selects korean_. The descriptor
// pairs kTextNames with this table by index, and StringManager::kLanguageCodes follows the same
// order, so the three change together.
OwnedWideText GameString::*const GameString::kTextMembers[kGameStringLanguages] = {
    &GameString::polish_,  &GameString::english_,    &GameString::german_,   &GameString::french_,
    &GameString::italian_, &GameString::spanish_,    &GameString::japanese_, &GameString::chinese_,
    &GameString::russian_, &GameString::portuguese_, &GameString::korean_,
};

const char16_t* GameString::GetText(uint32_t language) const
{
    if (language >= uint32_t(kGameStringLanguages))
        return nullptr;
    return (this->*kTextMembers[language]).Get();
}

void GameString::SetText(uint32_t language, const char16_t* text)
{
    if (language < uint32_t(kGameStringLanguages))
        (this->*kTextMembers[language]).Set(text);
}

const char* GameString::GetSpeakerName() const
{
    // Index 22 is the last name and 23 is the null terminator, so the stored number is checked
    // before it is used.
    return speaker_ < uint32_t(kGameStringSpeakers) ? kGameStringSpeakerNames[speaker_] : nullptr;
}

// --- GameStringGroup --------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(GameStringGroup, "GameStringGroup", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Id", &GameStringGroup::id_, kIdFlags));
    descriptor->AddProperty(MakeEmbeddedPointerArrayProperty("Groups", &GameStringGroup::groups_));
    descriptor->AddProperty(MakeEmbeddedPointerArrayProperty("Strings", &GameStringGroup::strings_));
}
GameStringGroup::~GameStringGroup()
{
    Clear();
}

// The group owns its children, and deleting a child group runs its destructor, which clears the
// subtree below it. The sorted views hold the same pointers without owning them, so they are
// emptied along with the lists.
void GameStringGroup::Clear()
{
    for (GameStringGroup* group : groups_)
        delete group;
    for (GameString* string : strings_)
        delete string;
    groups_.Clear();
    strings_.Clear();
    sortedGroups_.Clear();
    sortedStrings_.Clear();
    // Forces a rebuild on the next lookup even under an unchanged version. Callers must not use -1
    // as a version; StringManager counts up from 0.
    viewsVersion_ = -1;
}

// Sorting happens once per version. After adding, removing or renaming children, the version has
// to change, as StringManager::InvalidateViews arranges, or searches go on with the old order and
// the old pointers.
void GameStringGroup::RebuildViews(int version)
{
    if (viewsVersion_ == version)
        return;
    sortedGroups_.Clear();
    // Null children are left out because sorting and searching read id_ through the pointers.
    for (GameStringGroup* group : groups_)
        if (group)
            sortedGroups_.Add(group);
    sortedStrings_.Clear();
    for (GameString* string : strings_)
        if (string)
            sortedStrings_.Add(string);
    SortById(sortedGroups_);
    SortById(sortedStrings_);
    viewsVersion_ = version;
}

GameStringGroup* GameStringGroup::FindGroup(const char* part, size_t length, int version)
{
    RebuildViews(version);
    return FindById(sortedGroups_, part, length);
}

GameString* GameStringGroup::FindString(const char* part, size_t length, int version)
{
    RebuildViews(version);
    return FindById(sortedStrings_, part, length);
}

// --- compiled collection -------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(CompiledGameStringCollectionEntry, "CompiledGameStringCollectionEntry", ReflectionRoot)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_INT>("StringIndex", &CompiledGameStringCollectionEntry::stringIndex_));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_INT>("PathStartOffset", &CompiledGameStringCollectionEntry::pathStartOffset_));
}
TOVRIN_CLASS_DESCRIPTOR(CompiledGameStringCollection, "CompiledGameStringCollection", ReflectionRoot)
{
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_CHAR>("Paths", &CompiledGameStringCollection::paths_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Entries", &CompiledGameStringCollection::entries_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Strings", &CompiledGameStringCollection::strings_));
}
const GameString* CompiledGameStringCollection::Find(const char* stringId) const
{
    if (paths_.IsEmpty() || !stringId)
        return nullptr;
    // The search stops at the first entry not below the id. That entry may hold a different id,
    // hence the equality test after the loop.
    int low = 0;
    int high = entries_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (std::strcmp(paths_.Data() + entries_[middle].pathStartOffset_, stringId) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= entries_.Count())
        return nullptr;
    const CompiledGameStringCollectionEntry& entry = entries_[low];
    if (std::strcmp(paths_.Data() + entry.pathStartOffset_, stringId) != 0)
        return nullptr;
    return &strings_[entry.stringIndex_];
}

void CompiledGameStringCollection::OnAfterDeserialize(uint32_t flags)
{
    RTTIPropertiesBase::OnAfterDeserialize(flags);
    // A final zero means that strcmp from any offset inside paths_ stops within the array.
    bool valid = paths_.IsEmpty() || paths_[paths_.Count() - 1] == 0;
    for (int i = 0; valid && i < entries_.Count(); ++i) {
        const CompiledGameStringCollectionEntry& entry = entries_[i];
        valid = entry.stringIndex_ >= 0 && entry.stringIndex_ < strings_.Count() && entry.pathStartOffset_ >= 0 &&
                entry.pathStartOffset_ < paths_.Count();
        // The previous entry has already passed its range check, since the loop ends at the first
        // failure, so both offsets can be read. The strict comparison also rejects two entries
        // with the same path.
        if (valid && i > 0)
            valid = std::strcmp(paths_.Data() + entries_[i - 1].pathStartOffset_,
                                paths_.Data() + entry.pathStartOffset_) < 0;
    }
    if (valid)
        return;
    gConsole.PrintErrorf(CHANNEL_DATA,
                         "CompiledGameStringCollection: the string table is inconsistent (entry out of range "
                         "or out of order); no strings are loaded");
    // The entries index the other two arrays, so all three go together; Find then answers null.
    paths_.Release();
    entries_.Release();
    strings_.Release();
}

bool CompiledGameStringCollection::Build(const DynArray<GameString>& strings)
{
    paths_.Release();
    entries_.Release();
    // Entries refer to positions in this copy, which keeps the caller's order; only the index list
    // is sorted. For ids "b", "a" the order is 1, 0, the paths become "a", zero, "b", zero, and
    // the entries are (1, 0) and (0, 2) as string index and offset.
    strings_ = strings;
    DynArray<int> order;
    for (int i = 0; i < strings_.Count(); ++i)
        order.Add(i);
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return std::strcmp(strings_[a].id_.c_str(), strings_[b].id_.c_str()) < 0; });
    for (int i = 0; i < order.Count(); ++i) {
        const GameString& string = strings_[order[i]];
        // Equal ids are neighbours after the sort, so comparing with the previous one is enough.
        if (i > 0 && strings_[order[i - 1]].id_ == string.id_) {
            gConsole.PrintErrorf(CHANNEL_DATA, "CompiledGameStringCollection: string id %s is used twice",
                                 string.id_.c_str());
            return false;
        }
        CompiledGameStringCollectionEntry& entry = entries_.AddDefault();
        entry.stringIndex_ = order[i];
        entry.pathStartOffset_ = paths_.Count();
        const char* id = string.id_.c_str();
        for (size_t c = 0; id[c]; ++c)
            paths_.Add(id[c]);
        paths_.Add('\0');
    }
    return true;
}
