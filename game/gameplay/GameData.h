#pragma once
// The game's rule data and its long-lived gameplay objects: nine singletons
// whose life InitGameData and ReleaseGameData own. The game calls
// InitGameData first thing in its OnInit and ReleaseGameData in its OnClose;
// between the two every pointer below is set.
//
// InitGameData creates each missing singleton, in this order: Endless1Config,
// UnitsConfig, TowersConfig, DamageConfig, LevelsList, GameSession,
// UnitFactory, SpeechConfig, SpeechPlayer; then (re)loads, in this order, the
// engine's sound entries from "sounds/iPhoneSoundTable.bin", the units, towers
// and damage configurations (required), the level list and the speech
// configuration (optional), builds the damage table, lets sound entries play
// and fills the shadow parameters of every unit kind, tower type, the
// transporter and the boss from their configuration entries. Calling it again keeps the objects
// (and a running session) and reloads the files. Each file read is logged at
// info level; a required file that is missing, unreadable or holds no
// entries is logged as an error and keeps every level from starting
// (GameSession::LoadLevelData), so no tower ever stands with 0 HP and "?"
// names.
//
// ReleaseGameData destroys the unit factory first (its reset uses the
// configurations, the session and the speech player), then UnitsConfig,
// TowersConfig, DamageConfig, Endless1Config, LevelsList, GameSession,
// SpeechConfig and SpeechPlayer, nulling each pointer. The sound entries stay
// (the game turns their play off when it closes).
//
// Application thread only.

#include "game/gameplay/EntityShadowConfig.h"
#include "game/gameplay/GameplayTypes.h"

class DamageConfig;
class Endless1Config;
class GameSession;
class LevelsList;
class SpeechConfig;
class SpeechPlayer;
class TowersConfig;
class UnitFactory;
class UnitsConfig;

extern Endless1Config* gEndless1Config;
extern UnitsConfig* gUnitsConfig;
extern TowersConfig* gTowersConfig;
extern DamageConfig* gDamageConfig;
extern LevelsList* gLevelsList;
extern GameSession* gGameSession;
extern UnitFactory* gUnitFactory;
extern SpeechConfig* gSpeechConfig;
extern SpeechPlayer* gSpeechPlayer;

// The shadow parameters of each entity family (unit kinds with flag 1,
// tower types with flag 0); a family without a shadow record keeps isSet false.
extern EntityShadowParams gUnitShadowParams[UNIT_KIND_COUNT];
extern EntityShadowParams gTowerShadowParams[TOWER_TYPE_COUNT];
extern EntityShadowParams gTransporterShadowParams;
extern EntityShadowParams gBossShadowParams;

void InitGameData();
void ReleaseGameData();

// Null when the last InitGameData read every required configuration;
// otherwise the path of the first one it could not use (or "the game data"
// before InitGameData).
const char* GetMissingGameData();

// Replaces the endless configuration by a fresh one loaded from the arena
// scene's "Scenes/<scene>.Endless.Bin". False, with an error line, when the
// file is missing, damaged or holds no waves (the fresh object stays empty).
bool LoadEndlessConfig(const char* sceneName);
