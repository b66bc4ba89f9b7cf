#pragma once
// The language list shared by the settings and the localisation: value =
// index. 0 "Polish", 1 "English", 2 "German", 3 "French", 4 "Italian",
// 5 "Spanish", 6 "Japanese", 7 "Chinese", 8 "Russian", 9 "Portuguese",
// 10 "Korean", 11 "" (no language), 12 "Default" (the system's language).

#include <cstdint>

enum LanguageIndex : uint32_t {
    LANGUAGE_POLISH = 0,
    LANGUAGE_ENGLISH = 1,
    LANGUAGE_GERMAN = 2,
    LANGUAGE_FRENCH = 3,
    LANGUAGE_ITALIAN = 4,
    LANGUAGE_SPANISH = 5,
    LANGUAGE_JAPANESE = 6,
    LANGUAGE_CHINESE = 7,
    LANGUAGE_RUSSIAN = 8,
    LANGUAGE_PORTUGUESE = 9,
    LANGUAGE_KOREAN = 10,
    LANGUAGE_NONE = 11,
    LANGUAGE_DEFAULT = 12,
    LANGUAGE_COUNT = 13,
};

// The enumeration names of the language properties, ended by a null entry.
extern const char* const kLanguageNames[LANGUAGE_COUNT + 1];

// The index of the name (case-insensitive): 0 to 10 for a language,
// 12 for "Default", 11 for anything else.
uint32_t GetLanguageIndex(const char* name);
// The name of the index: the language, "Default" for 12, "" for 11 and for
// anything out of range.
const char* GetLanguageName(uint32_t index);
