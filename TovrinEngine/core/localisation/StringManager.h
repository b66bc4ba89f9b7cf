#pragma once
// The localisation (one per process, created at engine start-up). It picks
// the default language from the project settings and the device's preferred
// language, loads the compiled string collection "L01n.bin" and answers
// lookups by string id. Application thread only.

#include "core/localisation/GameString.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

// What the string manager needs of the settings.
struct LanguageSettings {
    uint32_t projectDefaultLanguage = LANGUAGE_DEFAULT;  // the project's "Default language"
    uint32_t projectLanguageMask = 0x7FF;                // the project's "Language mask"
    uint32_t userTextLanguage = LANGUAGE_NONE;           // the user's "Text language"
    const char* deviceLanguage = "";                     // the device's first preferred language
};

class StringManager : public RTTIPropertiesBase {
public:
    // Language codes matched against the start of the device language, in
    // language order ("pl", "en", ...).
    static const char* const kLanguageCodes[kGameStringLanguages];

    explicit StringManager(const LanguageSettings& settings = LanguageSettings());
    ~StringManager() override;
    StringManager(const StringManager&) = delete;
    StringManager& operator=(const StringManager&) = delete;

    TOVRIN_REFLECTED_CLASS(StringManager)

    // Chooses the default language (again, when the settings changed).
    void DetermineLanguage(const LanguageSettings& settings);
    // Reads "L01n.bin" in "Common"; nothing changes when it does not open.
    bool LoadCompiled();
    // Reads the compiled collection from a reader (tests, tools).
    bool LoadCompiled(class FileReader& reader);
    // The development path: empties the group tree and the compiled
    // collection (the development source is not read here).
    void LoadFromXml();

    void SetUserTextLanguage(uint32_t language) { userTextLanguage_ = language; }
    uint32_t GetTextLanguage() const;
    uint32_t GetDefaultLanguage() const { return defaultLanguage_; }

    const GameString* Find(const char* stringId);
    // The text of a string in a language (11: the text language). With
    // fallback, a missing text falls back to English, then Polish. The
    // speaker's name goes to speakerOut. Null when there is no such string.
    const char16_t* GetString(const char* stringId, uint32_t language, const char** speakerOut, bool fallback);
    // Sets bit u of the bit set for every code unit u used by the group
    // tree's texts in the language (the compiled collection is not visited).
    void CollectUsedCharacters(uint32_t language, uint32_t* bits, size_t wordCount);

    GameStringGroup& RootGroup() { return root_; }
    // Raises the version: the groups' sorted views are rebuilt on next use.
    void InvalidateViews() { ++version_; }
    const CompiledGameStringCollection* GetCompiled() const { return compiled_; }

private:
    void CollectGroup(GameStringGroup& group, uint32_t language, uint32_t* bits, size_t wordCount);

    GameStringGroup root_;
    int version_ = 0;
    CompiledGameStringCollection* compiled_ = nullptr;
    uint32_t defaultLanguage_ = LANGUAGE_ENGLISH;
    uint32_t userTextLanguage_ = LANGUAGE_NONE;
};

// The process's string manager while the engine runs; null otherwise.
extern StringManager* gStringManager;
