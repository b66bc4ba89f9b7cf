#pragma once
// The data file names the game uses by kind: the main-menu scene, the level
// list (editable and binary, plain and as a data path), the hardware cursor,
// the gameplay configuration files, the speech configuration and the endless
// arenas. The five level and menu names are set at start-up
// (SetStandardDataFileNames, from the game's OnInit) and emptied at close
// (ClearDataFileNames); the others are constants. Application thread.

#include <cstdint>

constexpr const char* kUnitsConfigPath = "common/iPhoneUnitsConfig.bin";
constexpr const char* kTowersConfigPath = "common/iPhoneTowersConfig.bin";
constexpr const char* kDamageConfigPath = "common/iPhoneDamageConfig.bin";
constexpr const char* kSpeechConfigPath = "common/SpeechConfig.bin";
constexpr const char* kSoundTablePath = "sounds/iPhoneSoundTable.bin";
// The endless configuration of an arena scene (printf form, the scene name).
constexpr const char* kEndlessConfigPathFormat = "Scenes/%s.Endless.Bin";

void SetStandardDataFileNames();
void ClearDataFileNames();

// Empty before SetStandardDataFileNames and after ClearDataFileNames.
const char* GetMainMenuSceneName();
// The binary level list: with inData the data path
// ("common/SinglePlayerLevelsList.bin"), else the plain file name. Logs
// "GetLevelListBinName: [%s]" with the plain name.
const char* GetLevelListBinName(bool inData);
// The editable level list, the same way.
const char* GetLevelListXmlName(bool inData);
const char* GetCursorTextureName();

// Data file kinds, as the engine's resource collection asks for them.
enum DataFileType : int {
    DATAFILE_CONFIGURATION = 1,
    DATAFILE_ENDLESS = 2,
    DATAFILE_SOUND_TABLE = 3,
    DATAFILE_INTRO_VIDEO = 6,
};
// The file name of a (type, kind) pair: configurations 0 units, 1 towers,
// 2 damage, 3 the binary level list, 4 speech, 5 and 6 the score-service
// achievements and leaderboards; endless 0; sound table 0; intro video 0.
// Null for any other pair (and for the level list before the names are set).
const char* GetDataFileName(int type, int kind);
