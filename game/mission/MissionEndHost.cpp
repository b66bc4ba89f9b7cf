/*
 * Connects the level's end card to the sound engine, the session, the level list and the logged-in
 * profile. Music keeps its id here so that the next piece can replace it, while loop ids are the
 * caller's to hold and stop. For the distinctions it gathers the chain and level counts, then
 * passes them on with the profile wrapped as records.
 */
#include "game/mission/MissionEndHost.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/mission/MissionDistinctions.h"
#include "game/profile/MissionResults.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "core/base/GameConsole.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <cstdio>
#include <utility>

namespace {

std::function<void()> gRatingEventSink;

// The logged-in profile's results and achievements as the checks read them.
class ProfileRecords : public DistinctionRecords {
public:
    explicit ProfileRecords(iPhoneGamerProfile& profile) : profile_(profile) {}
    bool CheckMissionFlag(const char* levelId, const char* flag) const override
    {
        return profile_.CheckMissionFlag(levelId, flag);
    }
    uint32_t GetMissionDistinctionLevel(const char* levelId, const char* medal) const override
    {
        return profile_.GetMissionDistinctionLevel(levelId, medal);
    }
    void IncrementComponent(uint32_t achievement, uint32_t component) override
    {
        profile_.GetAchievements().IncrementComponent(achievement, component);
    }
    void UnlockAchievement(const char* name) override { profile_.UnlockAchievement(name); }

private:
    // Held by reference, so the profile must outlive this adapter; CheckDistinctions keeps the
    // adapter only for its own call.
    iPhoneGamerProfile& profile_;
};

}  // namespace

void MissionEndHost::SetRatingEventSink(std::function<void()> sink)
{
    gRatingEventSink = std::move(sink);
}

bool MissionEndHost::HasProfile() const
{
    return GetCurrentProfile() != nullptr;
}

void MissionEndHost::PlayMusic(const char* name)
{
    char path[128];
    // snprintf returns the full length needed, so a cut-off path is refused. The fixed parts take
    // 10 characters, which leaves 117 for the name. A refused name leaves the current music
    // playing.
    if (!name || !name[0] || std::snprintf(path, sizeof(path), "music/%s.ogg", name) >= int(sizeof(path)))
        return;
    SoundParams music;
    music.Flags = SOUNDSTARTFLAG_STREAMED | SOUNDSTARTFLAG_MUSIC;
    music.Class = SOUNDCLASS_MUSIC;
    music.LoopCount = 1;
    // Must come before the new id overwrites music_, or the old piece could no longer be stopped
    // through it.
    if (music_)
        gSoundEngine.StopSound(music_, 0.3f);
    music_ = gSoundEngine.PlaySystemSound(path, &music);
}

uint32_t MissionEndHost::StartLoop(const char* entry)
{
    return gSoundEntriesContainer.PlaySoundEntry(entry);
}

void MissionEndHost::StopLoop(uint32_t id, float fadeSeconds)
{
    if (id)
        gSoundEngine.StopSound(id, fadeSeconds);
}

uint32_t MissionEndHost::GetLevelChain() const
{
    // Without a session this gives 0, the same value as the campaign's chain.
    return gGameSession ? gGameSession->GetCurrentLevelChain() : 0;
}

uint32_t MissionEndHost::GetLevelCount(uint32_t chain) const
{
    // A missing list or a chain out of range counts as 0 levels, which the distinction checks
    // treat as nothing completed.
    return gLevelsList && chain < gLevelsList->GetChainCount() ? gLevelsList->GetLevelCount(chain) : 0;
}

void MissionEndHost::LogRatingEvent()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_GAME, "MissionEndHost: a significant event for the rating prompt");
    if (gRatingEventSink)
        gRatingEventSink();
}

void MissionEndHost::CheckDistinctions(const MissionSummary& summary)
{
    iPhoneGamerProfile* profile = GetCurrentProfile();
    if (!profile)
        return;
    ProfileRecords records(*profile);
    WonMissionEnd end;
    end.chain = GetLevelChain();
    end.campaignMission = summary.kind == MissionSummary::KIND_CAMPAIGN;
    end.campaignLevels = GetLevelCount(0);
    end.trialLevels = GetLevelCount(1);
    CheckWonMissionDistinctions(records, end);
}
