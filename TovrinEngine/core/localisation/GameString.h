#pragma once
// The records of the localisation. A string id is a path of names separated
// by '/' ("Missions/M01/Intro"); it selects a GameString holding the text in
// eleven languages (UTF-16) and a speaker.
//
// "L01n.bin" (in "Common") holds one CompiledGameStringCollection in the
// solid form without signature or CRC:
//
//   field                                   width
//   payload size                            u32
//   "Paths" count P                          u32
//   "Paths": the ids, each ended by 0        P bytes
//   "Entries" count E                        u32
//   per entry: "StringIndex", "PathStartOffset"  u32, u32   (sorted by id, strcmp)
//   "Strings" count S                        u32
//   per string: the GameString binary form  variable
//
// The development form is a tree of GameStringGroups (tools fill it).

#include "core/config/Languages.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>

class ClassDescriptor;

constexpr int kGameStringLanguages = 11;
constexpr int kGameStringSpeakers = 23;

// The speaker names, value = index; ended by a null entry.
extern const char* const kGameStringSpeakerNames[kGameStringSpeakers + 1];

class GameString : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(GameString)

    // The text in a language 0-10, or null.
    const char16_t* GetText(uint32_t language) const;
    void SetText(uint32_t language, const char16_t* text);
    // The speaker's name ("none" for index 0; null when out of range).
    const char* GetSpeakerName() const;

    // The text members in language order.
    static OwnedWideText GameString::*const kTextMembers[kGameStringLanguages];

    NameString id_;
    uint32_t speaker_ = 0;
    OwnedWideText polish_;
    OwnedWideText english_;
    OwnedWideText german_;
    OwnedWideText french_;
    OwnedWideText italian_;
    OwnedWideText spanish_;
    OwnedWideText japanese_;
    OwnedWideText chinese_;
    OwnedWideText russian_;
    OwnedWideText portuguese_;
    OwnedWideText korean_;
    OwnedText situationDescription_;
    OwnedText notesForActors_;
    OwnedText notes_;
};

class GameStringGroup : public RTTIPropertiesBase {
public:
    GameStringGroup() = default;
    GameStringGroup(const GameStringGroup&) = delete;
    GameStringGroup& operator=(const GameStringGroup&) = delete;
    ~GameStringGroup() override;

    TOVRIN_REFLECTED_CLASS(GameStringGroup)

    // Deletes the child groups and strings.
    void Clear();
    // The child group or string whose "Id" equals the part, by the views
    // sorted for the given version (rebuilt when it differs).
    GameStringGroup* FindGroup(const char* part, size_t length, int version);
    GameString* FindString(const char* part, size_t length, int version);

    NameString id_;
    DynArray<GameStringGroup*> groups_;
    DynArray<GameString*> strings_;

private:
    void RebuildViews(int version);

    DynArray<GameStringGroup*> sortedGroups_;
    DynArray<GameString*> sortedStrings_;
    int viewsVersion_ = -1;
};

class CompiledGameStringCollectionEntry : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(CompiledGameStringCollectionEntry)

    int32_t stringIndex_ = 0;
    int32_t pathStartOffset_ = 0;
};

class CompiledGameStringCollection : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(CompiledGameStringCollection)

    // The string of an id, or null. One binary search over the entries.
    const GameString* Find(const char* stringId) const;
    // Builds the collection from strings (tools): the paths and the entries
    // sorted by id. False when two strings share an id.
    bool Build(const DynArray<GameString>& strings);

    DynArray<char> paths_;
    DynArray<CompiledGameStringCollectionEntry> entries_;
    DynArray<GameString> strings_;

protected:
    // Entries that point outside "Paths" or "Strings" would make lookups read
    // out of bounds: such a collection is emptied with a message.
    void OnAfterDeserialize(uint32_t flags) override;
};
