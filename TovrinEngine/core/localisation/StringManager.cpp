/*
 * Chooses the text language and answers string lookups by id. DetermineLanguage sets a default
 * from the project settings and the device, and a user choice below LANGUAGE_NONE overrides it in
 * GetTextLanguage. Find searches the compiled collection when one is loaded and otherwise walks
 * the group tree, passing version_ so that the groups know when to sort again. GetString builds on
 * both and adds the language fallback and the speaker's name.
 */
#include "core/localisation/StringManager.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

#include <cstring>
#include <strings.h>

StringManager* gStringManager = nullptr;

// The position is both the language number and the bit tested in the project's language mask.
const char* const StringManager::kLanguageCodes[kGameStringLanguages] = {
    "pl", "en", "de", "fr", "it", "es", "ja", "zh", "ru", "pt", "ko",
};

TOVRIN_CLASS_DESCRIPTOR(StringManager, "StringManager", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedProperty("RootGroup", &StringManager::root_));
}
StringManager::StringManager(const LanguageSettings& settings)
{
    DetermineLanguage(settings);
}

StringManager::~StringManager()
{
    delete compiled_;
}

void StringManager::DetermineLanguage(const LanguageSettings& settings)
{
    userTextLanguage_ = settings.userTextLanguage;
    // A project default below LANGUAGE_NONE settles the matter; mask and device are not consulted.
    // Otherwise English stands unless the mask excludes it, then the lowest allowed language, and
    // a device match replaces either. With mask 0x5, device "de-AT" gives language 2.
    if (settings.projectDefaultLanguage < LANGUAGE_NONE) {
        defaultLanguage_ = settings.projectDefaultLanguage;
        return;
    }
    defaultLanguage_ = LANGUAGE_ENGLISH;
    uint32_t chosen = LANGUAGE_ENGLISH;
    const uint32_t mask = settings.projectLanguageMask;
    if (!(mask & (1u << LANGUAGE_ENGLISH))) {
        for (uint32_t i = 0; i < uint32_t(kGameStringLanguages); ++i)
            if (mask & (1u << i)) {
                defaultLanguage_ = chosen = i;
                break;
            }
    }
    const char* device = settings.deviceLanguage ? settings.deviceLanguage : "";
    for (uint32_t i = 0; i < uint32_t(kGameStringLanguages); ++i) {
        if (!(mask & (1u << i)))
            continue;
        // Only the length of the code is compared, ignoring case, so a region suffix does not
        // matter. An empty device language matches nothing and the earlier choice stays.
        if (strncasecmp(device, kLanguageCodes[i], std::strlen(kLanguageCodes[i])) == 0) {
            defaultLanguage_ = chosen = i;
            break;
        }
    }
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_DATA, "System language: %s (%d)", GetLanguageName(chosen), int(chosen));
}

bool StringManager::LoadCompiled()
{
    FileReader reader("L01n", "bin", "Common", 0);
    if (!reader.IsOpen())
        return false;
    return LoadCompiled(reader);
}

bool StringManager::LoadCompiled(FileReader& reader)
{
    auto* collection = new CompiledGameStringCollection();
    if (!SolidDeserializeFromFileReader(*collection, reader, 0)) {
        delete collection;
        gConsole.PrintErrorf(CHANNEL_DATA, "StringManager: L01n.bin could not be read; no strings are loaded");
        // A failed read also drops the collection loaded before, so later lookups go to the group
        // tree.
        delete compiled_;
        compiled_ = nullptr;
        return false;
    }
    delete compiled_;
    compiled_ = collection;
    return true;
}

void StringManager::LoadFromXml()
{
    root_.Clear();
    ++version_;
    delete compiled_;
    compiled_ = nullptr;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_DATA, "Loading localization strings");
    ++version_;
}

uint32_t StringManager::GetTextLanguage() const
{
    return userTextLanguage_ < LANGUAGE_NONE ? userTextLanguage_ : defaultLanguage_;
}

const GameString* StringManager::Find(const char* stringId)
{
    if (!stringId)
        return nullptr;
    if (compiled_)
        return compiled_->Find(stringId);
    GameStringGroup* group = &root_;
    const char* part = stringId;
    for (;;) {
        const char* slash = std::strchr(part, '/');
        if (!slash)
            return group->FindString(part, std::strlen(part), version_);
        // The part is passed with its length because the path is not cut up. "Missions/M01/Intro"
        // takes groups of 8 and 3 characters, then looks for the string "Intro" in the last group.
        group = group->FindGroup(part, size_t(slash - part), version_);
        if (!group)
            return nullptr;
        part = slash + 1;
    }
}

const char16_t* StringManager::GetString(const char* stringId, uint32_t language, const char** speakerOut,
                                         bool fallback)
{
    if (language == LANGUAGE_NONE)
        language = GetTextLanguage();
    if (language >= LANGUAGE_NONE || !stringId)
        return nullptr;
    const GameString* string = Find(stringId);
    if (!string) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to find string: %s", stringId);
        if (speakerOut)
            *speakerOut = nullptr;
        return nullptr;
    }
    const char16_t* text = string->GetText(language);
    // Only a null text triggers the fallback; an empty but present text is returned as it is.
    if (!text && fallback) {
        text = string->GetText(LANGUAGE_ENGLISH);
        if (!text)
            text = string->GetText(LANGUAGE_POLISH);
    }
    if (speakerOut)
        *speakerOut = string->GetSpeakerName();
    return text;
}

void StringManager::CollectGroup(GameStringGroup& group, uint32_t language, uint32_t* bits, size_t wordCount)
{
    for (GameStringGroup* child : group.groups_)
        if (child)
            CollectGroup(*child, language, bits, wordCount);
    for (const GameString* string : group.strings_) {
        if (!string)
            continue;
        const char16_t* text = string->GetText(language);
        for (; text && *text; ++text) {
            // Unit 65 sets bit 1 of word 2. Units past the end of the set are skipped, and
            // existing bits stay, so the caller clears the set beforehand if it wants one language
            // only.
            const size_t unit = *text;
            if (unit / 32 < wordCount)
                bits[unit / 32] |= 1u << (unit % 32);
        }
    }
}

void StringManager::CollectUsedCharacters(uint32_t language, uint32_t* bits, size_t wordCount)
{
    CollectGroup(root_, language, bits, wordCount);
}
