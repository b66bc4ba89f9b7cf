/*
 * Keeps the five menu and level-list names in one shared table that is filled and emptied at run
 * time, and answers name requests from that table or from constant strings.
 * SetStandardDataFileNames has to run before the table holds names, and ClearDataFileNames empties
 * every slot again. GetDataFileName turns a pair of numbers into a file name and reads the same
 * table for the level list.
 */
#include "game/gameplay/DataFileNames.h"

#include "core/base/GameConsole.h"
#include "core/text/NameString.h"

namespace {

enum : int {
    NAME_MAIN_MENU_SCENE = 0,
    NAME_LEVEL_LIST_XML = 1,
    NAME_LEVEL_LIST_BIN = 2,
    NAME_LEVEL_LIST_XML_DATA = 3,
    NAME_LEVEL_LIST_BIN_DATA = 4,
    NAME_COUNT = 5,
};

// Indexed by the enum above, so both must keep the same order.
const char* const kStandardNames[NAME_COUNT] = {
    "_IPHONE_/MENU/MenuCurrent/Main_Menu_VELMO_01",
    "SinglePlayerLevelsList.xml",
    "SinglePlayerLevelsList.bin",
    "common/SinglePlayerLevelsList.xml",
    "common/SinglePlayerLevelsList.bin",
};

NameString& Name(int which)
{
    // Built on the first call, so a slot cannot be used before it is constructed.
    static NameString names[NAME_COUNT];
    return names[which];
}

}  // namespace

void SetStandardDataFileNames()
{
    for (int i = 0; i < NAME_COUNT; ++i)
        Name(i).Set(kStandardNames[i]);
}

void ClearDataFileNames()
{
    for (int i = 0; i < NAME_COUNT; ++i)
        Name(i).Set(nullptr);
}

const char* GetMainMenuSceneName()
{
    return Name(NAME_MAIN_MENU_SCENE).c_str();
}

const char* GetLevelListBinName(bool inData)
{
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "GetLevelListBinName: [%s]", Name(NAME_LEVEL_LIST_BIN).c_str());
    return Name(inData ? NAME_LEVEL_LIST_BIN_DATA : NAME_LEVEL_LIST_BIN).c_str();
}

const char* GetLevelListXmlName(bool inData)
{
    return Name(inData ? NAME_LEVEL_LIST_XML_DATA : NAME_LEVEL_LIST_XML).c_str();
}

const char* GetCursorTextureName()
{
    return "UI/Cursor/Cursor_01_2COLORS.tga";
}

const char* GetDataFileName(int type, int kind)
{
    static const char* const kConfigurations[] = {
        "iPhoneUnitsConfig.bin",
        "iPhoneTowersConfig.bin",
        "iPhoneDamageConfig.bin",
        nullptr,  // the level list's binary name
        "SpeechConfig.bin",
        "ScoreServiceAchievementsConfig.bin",
        "ScoreServiceLeaderboardsConfig.bin",
    };
    switch (type) {
    case DATAFILE_CONFIGURATION:
        // The table has seven entries: kind 6 is the last one accepted, 7 and -1 give null.
        if (kind < 0 || kind >= int(sizeof(kConfigurations) / sizeof(kConfigurations[0])))
            return nullptr;
        // Answered before the table is read, because entry 3 there is a null that only keeps
        // speech at index 4.
        if (kind == 3)
            return Name(NAME_LEVEL_LIST_BIN).Get();
        return kConfigurations[kind];
    case DATAFILE_ENDLESS: return kind == 0 ? "Endless.bin" : nullptr;
    case DATAFILE_SOUND_TABLE: return kind == 0 ? "iPhoneSoundTable.bin" : nullptr;
    case DATAFILE_INTRO_VIDEO: return kind == 0 ? "start.ogv" : nullptr;
    default: return nullptr;
    }
}
