// The score service's answers as the score service client writes them into
// the score centre's requests (ScoreServiceClient::Poll): any bytes a service
// may send, given as the answer to every call of one round in which each
// request starts its work (the achievements' states, a score load and a
// value request, a profile update after the stored texts, a friends search,
// an addition and a removal, a challenges history and a confirmation).
//
// Oracles: every request is done (an answer always finishes the work, what
// ever it holds); every text written is terminated within its field; shares
// stay within 100 %, the profile's status within 16; no list holds more
// records than the answer has lines.

#include "common/FuzzSupport.h"

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceClient.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class FixedAnswer : public ScoreServiceTransport {
public:
    explicit FixedAnswer(std::string body) : body_(std::move(body)) {}
    ScoreServiceReply Get(const std::string& /*target*/) override
    {
        ScoreServiceReply reply;
        reply.ok = true;
        reply.status = 200;
        reply.body = body_;
        return reply;
    }

private:
    std::string body_;
};

void CheckRecords(const std::vector<ScoreServicePlayerRecord>& records, size_t lines)
{
    FUZZ_CHECK(records.size() <= lines);
    for (const ScoreServicePlayerRecord& record : records) {
        FUZZ_CHECK(record.name[kScoreServiceTextUnits - 1] == 0);
        FUZZ_CHECK(record.email[kScoreServiceTextUnits - 1] == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const size_t lines = size_t(std::count(body.begin(), body.end(), '\n')) + 1;
    ScoreServiceClient client(std::make_unique<FixedAnswer>(body));

    ScoreServiceAchievementsConfig achievements{ScoreServiceAchievementsConfig::NoFile{}};
    for (const char* id : {"Repairman", "MilitaryNurse"}) {
        auto* record = new AchievementsData();
        record->achievementId = id;
        achievements.GetParams().achievements.Add(record);
    }
    ScoreServiceLeaderboardsConfig leaderboards{ScoreServiceLeaderboardsConfig::NoFile{}};
    auto* board = new LeaderboardData();
    board->name = "Campaign";
    leaderboards.GetParams().leaderboards.Add(board);
    ScoreServiceProfileRequest profile;
    ScoreServiceFriendsRequest friends;
    ScoreServiceChallengesRequest challenges;
    std::vector<ScoreServiceRequest*> requests = {&achievements, &leaderboards, &profile, &friends, &challenges};
    for (ScoreServiceRequest* request : requests)
        client.Attach(*request);

    auto drive = [&client, &requests] {
        for (int frame = 0; frame < 12; ++frame) {
            for (ScoreServiceRequest* request : requests)
                request->Update();
            client.Poll();
            client.Sync();
        }
        for (ScoreServiceRequest* request : requests)
            FUZZ_CHECK(request->IsDone());
    };

    client.Begin(achievements);
    leaderboards.QueueScoresRequest(0, 0, 50);
    leaderboards.QueueValueRequest(1);
    profile.SetProfile(u"Ann", u"ann@example.org");
    friends.Search(u"an");
    challenges.ListHistory();
    drive();
    friends.BeginAdd(0);
    challenges.SetSelectedHistoryEntry(0);
    challenges.Confirm();
    drive();
    friends.BeginRemove(0);
    drive();

    for (int32_t i = 0; i < achievements.GetAchievementCount(); ++i)
        FUZZ_CHECK(achievements.GetAchievement(i)->percent <= 100);
    FUZZ_CHECK(leaderboards.GetResults().size() <= lines);
    for (const ScoreServiceLeaderboardsConfig::Score& score : leaderboards.GetResults())
        FUZZ_CHECK(score.playerName[31] == 0);
    FUZZ_CHECK(profile.GetStatus() <= 16);
    FUZZ_CHECK(profile.GetName()[kScoreServiceTextUnits - 1] == 0);
    CheckRecords(friends.GetFriends(), lines);
    CheckRecords(friends.GetSearchResults(), lines);
    CheckRecords(challenges.GetListA(), lines);
    CheckRecords(challenges.GetListB(), lines);
    return 0;
}
