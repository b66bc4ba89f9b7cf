#pragma once
// What the mission actions (validations, branches, HUD prompts, panels,
// hints and speech) read of the game beyond the HUD and the session, and the
// small helpers they share. The game application installs the host; with
// none installed (tests, tools) every question gets the answer of a game
// without that part: camera mode 1 with no switch under way, no road path,
// normal speed, no transporter, and blinks and objectives that change
// nothing. Sounds go through a port that tests may replace.
//
// Application thread only.

#include "core/math/Vector.h"
#include "core/text/NameString.h"

#include <cstdint>

class BattleSquad;
class GameEntity;
class SinglePlayerMission;
class TacticalController;
class TransporterUnit;
class VKTPathV2;

class MissionActionHost {
public:
    virtual ~MissionActionHost() = default;
    // The tactical controller's camera mode (1 battle view, 2 tactical map).
    virtual int GetCameraMode() const = 0;
    // A blended camera mode switch is still under way.
    virtual bool IsCameraSwitching() const = 0;
    // The level's road path (null: none).
    virtual VKTPathV2* GetRoadPath() = 0;
    // The game speed factor: 3 while the fast forward is on, else 1.
    virtual float GetGameSpeed() const = 0;
    // The entity's colour blink on the tactical map: started (or restarted
    // with the new colour and speed), or back to white.
    virtual void BlinkEntity(const char* name, bool enable, const Vector& colour, float speed) = 0;
    // The campaign mission's transporter: -1 none, 0 no escort object still
    // active, 1 escort objects still active.
    virtual int GetTransporterEscortState() const = 0;
    // From now on the mission is lost as soon as the squad loses a unit.
    virtual void SetNoUnitLostObjective() = 0;
    // The tactical controller; null when the game has none (the camera and
    // input actions then change nothing).
    virtual TacticalController* GetTacticalController() const { return nullptr; }
    // The campaign mission's transporter; null outside a mission or without one.
    virtual TransporterUnit* GetMissionTransporter() const { return nullptr; }
};

void SetMissionActionHost(MissionActionHost* host);
MissionActionHost* GetMissionActionHost();

// Where the mission actions' sounds go: the sound engine by default.
class MissionSoundPort {
public:
    virtual ~MissionSoundPort() = default;
    // A 2-D sound entry without emitter (delay 0, volume 1): its sound id, 0 when none played.
    virtual uint32_t PlayEntry(const char* entry, int channel) = 0;
    // Loads the entry's files without playing them.
    virtual void PreloadEntry(const char* entry) = 0;
    // The key's voice file of the current voice language on channel 2 at
    // volume 1.25: its sound id, 0 when none played.
    virtual uint32_t PlayVoice(const char* key) = 0;
    virtual void StopSound(uint32_t id, float fadeSeconds) = 0;
};

// Null restores the sound engine's port.
void SetMissionSoundPort(MissionSoundPort* port);
MissionSoundPort& GetMissionSoundPort();

// --- helpers of the actions ----------------------------------------------------------------------------------

// A sequence started by name on the game clock (the game's own rule for
// "Win" and "Lost" first); an empty name starts nothing.
void StartMissionSequence(const NameString& name);
// The camera mode, 1 without a host.
int MissionCameraMode();
// The player's squad, null when there is none.
BattleSquad* PlayerSquad();
// The host's tactical controller and mission transporter, null without them.
TacticalController* MissionTacticalController();
TransporterUnit* MissionTransporterUnit();
// Units of the squad of that unit kind (0 without a squad).
int CountSquadUnitsOfKind(const BattleSquad& squad, int unitKind);
// The session's campaign mission, null outside one.
SinglePlayerMission* CampaignMission();
// The ability kind of the name, compared without regard to case over the
// eleven kinds; 11 (none) for any other name.
int AbilityKindFromName(const char* name);
// Placed abilities of the kind that are active now.
int CountActiveAbilities(int kind);
