#pragma once
// What a finished level leaves in the gamer profile, and the profile the
// game has logged in.
//
// StoreMissionResults(won, score), for the session's level (its level id):
//   1. a score above the stored best is stored;
//   2. outside a commander trial, each medal ("Ruthlessness", then
//      "Efficiency") the session evaluated above the stored one is stored;
//      a lost mission earns none (a lost endless game keeps its medals);
//   3. won: the difficulty's flag ("MissionDone_Casual", "_Normal",
//      "_Hard"; in a trial "MissionDone_Trial", and a trial won before
//      changes only what steps 1 and 2 changed); the results section is
//      stored when a flag was raised or steps 1-2 changed something;
//   4. the stats section is stored last in every case.
// UnlockNextLevel: a won level opens the next level number of the current
// chain (chain 0 for a chain above 3) unless a later one is open already
// (the commander trials' chain 1 follows the campaign: never), and stores
// the progress section.
//
// Both do nothing without a logged-in profile, a session or a level id.
// Application thread.

#include <cstdint>

class iPhoneGamerProfile;

// The logged-in profile (the game application sets it), or null.
iPhoneGamerProfile* GetCurrentProfile();
void SetCurrentProfile(iPhoneGamerProfile* profile);

struct MissionResultsRecord {
    bool recorded = false;  // a profile, a session and a level id were there
    bool newBest = false;
    bool newRuthlessness = false;
    bool newEfficiency = false;
    bool resultsStored = false;
    // The medals the result earned (0 none to 3 gold).
    uint32_t ruthlessness = 0;
    uint32_t efficiency = 0;
    const char* flag = nullptr;  // the mission flag raised, if any
};

MissionResultsRecord StoreMissionResults(iPhoneGamerProfile* profile, bool won, uint32_t score);

// Achievement counters: named stats of the profile (stored with the stats
// section at the level's end). Nothing without a logged-in profile or with
// an amount of 0; each answers whether it unlocked the achievement (the
// profile's UnlockAchievement).
// The stat "name" gains amount; reaching the threshold unlocks "name".
bool AddStatAndUnlock(iPhoneGamerProfile* profile, const char* name, uint32_t amount, uint32_t threshold);
// One of count counters "<name>_UsageCount_<index as 2 digits>" gains
// amount; when this makes it reach the threshold and every other counter 0
// to count - 1 is there too, "name" is unlocked. An index of count or above
// is refused.
bool AddUsageCount(iPhoneGamerProfile* profile, const char* name, uint32_t count, uint32_t index, uint32_t amount,
                   uint32_t threshold);
// The level number now open in the chain; 0 when nothing changed.
uint32_t UnlockNextLevel(iPhoneGamerProfile* profile);
