// The distinctions the close of a won level's card completes, judged over a
// chain's results: a table of result sets and the components each advances.

#include "game/mission/MissionDistinctions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Flags and medals are looked up under "level name" keys joined by one space, so the helpers below
// have to build exactly the same keys. Both kinds of reward go into one list in call order, which
// means the tests check the order as well as the content.
class FakeRecords : public DistinctionRecords {
public:
    bool CheckMissionFlag(const char* levelId, const char* flag) const override
    {
        return flags.count(std::string(levelId) + " " + flag) != 0;
    }
    uint32_t GetMissionDistinctionLevel(const char* levelId, const char* medal) const override
    {
        const auto found = medals.find(std::string(levelId) + " " + medal);
        // A medal never stored reads as level 0, so levels a case leaves out count as without a
        // medal.
        return found == medals.end() ? 0 : found->second;
    }
    void IncrementComponent(uint32_t achievement, uint32_t component) override
    {
        done.push_back(std::to_string(achievement) + "/" + std::to_string(component));
    }
    void UnlockAchievement(const char* name) override { done.push_back(name); }

    std::set<std::string> flags;
    std::map<std::string, uint32_t> medals;
    std::vector<std::string> done;
};

// Three campaign missions (M01-M03) and two trials (C01_M01, C01_M02).
void Flag(FakeRecords& r, int from, int to, const char* flag, const char* prefix = "M")
{
    // The fixed "0" makes two-digit numbers for 1 to 9 only. The prefix "C01_M" with n 2 gives
    // "C01_M02".
    for (int n = from; n <= to; ++n)
        r.flags.insert(std::string(prefix) + "0" + std::to_string(n) + " " + flag);
}

// Level 3 is gold and 2 silver, with two medals per mission. Three missions with the last
// efficiency silver make five golds of six; two missions make four golds.
void Golds(FakeRecords& r, int missions, bool lastEfficiencySilver)
{
    for (int n = 1; n <= missions; ++n) {
        const std::string id = "M0" + std::to_string(n);
        r.medals[id + " Ruthlessness"] = 3;
        r.medals[id + " Efficiency"] = lastEfficiencySilver && n == missions ? 2 : 3;
    }
}

TEST(MissionDistinctionsTest, EachCheckAdvancesItsComponentOnlyOnceTheWholeChainQualifies)
{
    // The results member is a plain function pointer, so the lambdas in the table cannot capture
    // anything.
    struct Case {
        const char* name;
        uint32_t chain;
        bool campaignMission;
        void (*results)(FakeRecords&);
        std::vector<std::string> done;
    };
    // The medal rows exclude each other: six golds give 20/34 and the unlock but not 17/31, five
    // give only 17/31, and four give nothing.
    const Case cases[] = {
        {"nothing done", 0, true, [](FakeRecords&) {}, {}},
        {"every trial done", 1, false, [](FakeRecords& r) { Flag(r, 1, 2, "MissionDone_Trial", "C01_M"); }, {"22/36"}},
        {"one trial left", 1, false, [](FakeRecords& r) { Flag(r, 1, 1, "MissionDone_Trial", "C01_M"); }, {}},
        {"a trial chain judges no campaign medals", 1, false, [](FakeRecords& r) { Golds(r, 3, false); }, {}},
        {"every medal gold", 0, false, [](FakeRecords& r) { Golds(r, 3, false); }, {"20/34", "CampaignHero"}},
        {"five golds of six", 0, false, [](FakeRecords& r) { Golds(r, 3, true); }, {"17/31"}},
        {"four golds", 0, false, [](FakeRecords& r) { Golds(r, 2, false); }, {}},
        {"the arenas' chains are judged as the campaign",
         4,
         false,
         [](FakeRecords& r) { Golds(r, 3, true); },
         {"17/31"}},
        {"chains 2 and 3 are not judged", 2, true, [](FakeRecords& r) { Golds(r, 3, false); }, {}},
        {"every mission done at a difficulty",
         0,
         true,
         [](FakeRecords& r) {
             // Missions may be done at different difficulties: one on casual and two on normal
             // still complete 18/32. Hard counts here too, which is why the all-hard row earns
             // both components.
             Flag(r, 1, 1, "MissionDone_Casual");
             Flag(r, 2, 3, "MissionDone_Normal");
         },
         {"18/32"}},
        {"every mission done on hard",
         0,
         true,
         [](FakeRecords& r) { Flag(r, 1, 3, "MissionDone_Hard"); },
         {"18/32", "19/33"}},
        {"difficulties count only for a campaign mission",
         0,
         false,
         [](FakeRecords& r) { Flag(r, 1, 3, "MissionDone_Hard"); },
         {}},
        {"a mission missing on hard",
         0,
         true,
         [](FakeRecords& r) {
             // The third mission, done only on normal, costs 19/33 but not 18/32.
             Flag(r, 1, 2, "MissionDone_Hard");
             Flag(r, 3, 3, "MissionDone_Normal");
         },
         {"18/32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecords records;
        c.results(records);
        WonMissionEnd end;
        end.chain = c.chain;
        end.campaignMission = c.campaignMission;
        // These counts tell the check how many levels to ask about, and they match the ids the
        // helpers write: M01 to M03 and two trials.
        end.campaignLevels = 3;
        end.trialLevels = 2;
        CheckWonMissionDistinctions(records, end);
        EXPECT_EQ(records.done, c.done);
    }
}

TEST(MissionDistinctionsTest, AnEmptyChainCompletesNothing)
{
    FakeRecords records;
    WonMissionEnd end;
    // The level counts keep their defaults, so the chain has no levels. A check that only looks
    // for a level that fails would find none and pass, so the empty chain needs its own refusal,
    // for the campaign and for the trials.
    end.campaignMission = true;
    CheckWonMissionDistinctions(records, end);
    end.chain = 1;
    CheckWonMissionDistinctions(records, end);
    EXPECT_TRUE(records.done.empty()) << "no level is no gold and no finished chain";
}

}  // namespace
