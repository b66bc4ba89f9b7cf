#include "core/config/Languages.h"

#include <strings.h>

const char* const kLanguageNames[LANGUAGE_COUNT + 1] = {
    "Polish",  "English", "German",     "French", "Italian", "Spanish", "Japanese",
    "Chinese", "Russian", "Portuguese", "Korean", "",        "Default", nullptr,
};

// "Default" (12) maps both ways, so a font replacement or a setting that
// names the system's language survives a save and load.
uint32_t GetLanguageIndex(const char* name)
{
    if (!name)
        return LANGUAGE_NONE;
    for (uint32_t i = 0; i <= LANGUAGE_KOREAN; ++i)
        if (strcasecmp(kLanguageNames[i], name) == 0)
            return i;
    if (strcasecmp(kLanguageNames[LANGUAGE_DEFAULT], name) == 0)
        return LANGUAGE_DEFAULT;
    return LANGUAGE_NONE;
}

const char* GetLanguageName(uint32_t index)
{
    if (index <= LANGUAGE_KOREAN || index == LANGUAGE_DEFAULT)
        return kLanguageNames[index];
    return "";
}
