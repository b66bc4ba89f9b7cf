/*
 * Holds the two global pointers the mission actions work through, the installed host and the
 * current sound port, and the helpers built on them. A helper looks its source up on each call and
 * turns a missing host, squad or session into a neutral answer, so the actions need few null
 * checks. The host pointer may be null, while the sound port pointer always falls back to the
 * engine's port. Neither pointer owns its object, so an installed object has to stay alive until
 * it is replaced.
 */
#include "game/sequences/MissionActionHost.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/mission/SinglePlayerMission.h"

#include "scene/services/SoundParams.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <strings.h>

namespace {

MissionActionHost* gHost = nullptr;

class EngineSoundPort : public MissionSoundPort {
public:
    uint32_t PlayEntry(const char* entry, int channel) override
    {
        return gSoundEntriesContainer.PlaySoundEntryOnEmitter(entry, nullptr, channel, 0.0f, 1.0f, nullptr, 0);
    }
    void PreloadEntry(const char* entry) override { gSoundEntriesContainer.PlayAllSoundsOfEntry(entry); }
    uint32_t PlayVoice(const char* key) override
    {
        SoundParams params;
        params.Channel = 2;
        params.Volume = 1.25f;
        return gSoundEngine.PlayLocalizedVoice(key, &params);
    }
    void StopSound(uint32_t id, float fadeSeconds) override { gSoundEngine.StopSound(id, fadeSeconds); }
};

EngineSoundPort gEngineSoundPort;
MissionSoundPort* gSoundPort = &gEngineSoundPort;

}  // namespace

void SetMissionActionHost(MissionActionHost* host)
{
    gHost = host;
}

MissionActionHost* GetMissionActionHost()
{
    return gHost;
}

void SetMissionSoundPort(MissionSoundPort* port)
{
    // The fallback keeps gSoundPort non-null, which GetMissionSoundPort relies on when it
    // dereferences without a check.
    gSoundPort = port ? port : &gEngineSoundPort;
}

MissionSoundPort& GetMissionSoundPort()
{
    return *gSoundPort;
}

void StartMissionSequence(const NameString& name)
{
    if (name.IsEmpty())
        return;
    SequenceHost* host = gSequenceSystem.GetHost();
    // A true answer ends the start here; the sequence system is reached only without a host or
    // when the host declines.
    if (host && host->AskGameToStartSequence(name.c_str(), false))
        return;
    gSequenceSystem.StartSequence(name.c_str(), false, true);
}

TacticalController* MissionTacticalController()
{
    return gHost ? gHost->GetTacticalController() : nullptr;
}

TransporterUnit* MissionTransporterUnit()
{
    return gHost ? gHost->GetMissionTransporter() : nullptr;
}

int MissionCameraMode()
{
    // The fallback 1 differs from the tactical map's mode 2, so without a host the actions'
    // tactical map branches stay off.
    return gHost ? gHost->GetCameraMode() : 1;
}

BattleSquad* PlayerSquad()
{
    BattleHost* host = GetBattleHost();
    return host ? host->GetSquad() : nullptr;
}

int CountSquadUnitsOfKind(const BattleSquad& squad, int unitKind)
{
    int count = 0;
    // Empty slots are skipped, and the type number counts only once the unit flag is found,
    // because another family may use the same number. For kind 3, slots of unit 3, null, unit 5
    // and unit 3 give 2.
    for (int i = 0; i < squad.GetUnitCount(); ++i)
        if (const GameEntity* unit = squad.GetUnit(i);
            unit && (unit->GetFamilyFlags() & GAMEENTITY_UNIT) != 0 && int(unit->GetType()) == unitKind)
            ++count;
    return count;
}

SinglePlayerMission* CampaignMission()
{
    // The cast also yields null when the session runs a mission of another class.
    return gGameSession ? dynamic_cast<SinglePlayerMission*>(gGameSession->GetMission()) : nullptr;
}

int AbilityKindFromName(const char* name)
{
    if (!name)
        return ABILITY_NONE;
    // The index of the matching name is the kind itself, so kAbilityKindNames has to keep the
    // order of the ability kinds: a match at index 4 returns 4.
    for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
        if (strcasecmp(name, kAbilityKindNames[kind]) == 0)
            return kind;
    return ABILITY_NONE;
}

int CountActiveAbilities(int kind)
{
    int count = 0;
    for (int i = 0; i < gAbilities.GetCount(); ++i)
        if (const Ability* ability = gAbilities.Get(i); ability && ability->GetKind() == kind)
            ++count;
    return count;
}
