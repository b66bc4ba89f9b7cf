#pragma once
// MissionDistinctions: the distinctions the close of a won level's end card
// completes, judged over the whole chain from the player's results: every
// trial done, gold medals across the campaign (more than four, or all of
// them: "CampaignHero"), every campaign mission done at some difficulty, and
// every one done on Hard. The records are the logged-in profile's (the game
// adapts iPhoneGamerProfile and its achievements manager); tests give a fake.
//
// Application thread only.

#include <cstdint>

class DistinctionRecords {
public:
    virtual ~DistinctionRecords() = default;
    virtual bool CheckMissionFlag(const char* levelId, const char* flag) const = 0;
    // "Ruthlessness" or "Efficiency": 0 none, 1 bronze, 2 silver, 3 gold.
    virtual uint32_t GetMissionDistinctionLevel(const char* levelId, const char* medal) const = 0;
    virtual void IncrementComponent(uint32_t achievement, uint32_t component) = 0;
    virtual void UnlockAchievement(const char* name) = 0;
};

struct WonMissionEnd {
    uint32_t chain = 0;
    // A campaign mission, not a trial or an arena.
    bool campaignMission = false;
    // The number of missions of the campaign (chain 0) and of the trials (chain 1).
    uint32_t campaignLevels = 0;
    uint32_t trialLevels = 0;
};

// Runs the checks for one won level's closed card.
void CheckWonMissionDistinctions(DistinctionRecords& records, const WonMissionEnd& end);
