// The achievement and install buffers against a local social host: what is
// sent and what is held back, report URLs whose ids hold "&", "=" and
// spaces (the host reads the id back whole and the signature checks), the
// previous result kept exactly, a state stored only once its report was
// scheduled, the popup rules, and the offers' install reports.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMAchievementBuffer.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMInstallBuffers.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The query of a request path: name -> value, percent-escapes decoded.
std::map<std::string, std::string> Query(const std::string& path)
{
    std::map<std::string, std::string> out;
    const size_t question = path.find('?');
    if (question == std::string::npos)
        return out;
    const auto decode = [](const std::string& text) {
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i) {
            // An escape needs two characters after the percent sign: "%26" becomes "&", while a
            // cut-off "%2" at the end of the text is kept as it stands.
            if (text[i] == '%' && i + 2 < text.size()) {
                plain += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                plain += text[i];
            }
        }
        return plain;
    };
    std::string rest = path.substr(question + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        // With no further "&", find gives npos and the minimum turns it into the end of the text.
        // For "a=1&b=2" end is 3, then 7, and start becomes 8, past the size of 7, which ends the
        // loop.
        const size_t end = std::min(rest.find('&', start), rest.size());
        const std::string pair = rest.substr(start, end - start);
        // Pairs are split before they are decoded, so an escaped "&" or "=" inside an id stays
        // part of it. Decoding first would cut the id apart. A name that comes twice keeps its
        // last value.
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            out[decode(pair.substr(0, equals))] = decode(pair.substr(equals + 1));
        start = end + 1;
    }
    return out;
}

class AchievementBufferTest : public RecordsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSession());
        // The post queue holds null posts back while this is false, so it is set before a test
        // schedules its reports.
        LMLoginHandler::SharedInstance().SetActivatedUiProxy(true);
        session_ = LMPrivateSession::SharedInstance();
        session_->SetupBuffers();
        buffer_ = session_->AchievementBuffer();
        // A fatal failure in SetUp keeps the test body from running, so the tests use buffer_
        // without a check of their own.
        ASSERT_NE(buffer_, nullptr);
    }

    // The reports the host got for one page, their queries in order.
    std::vector<std::map<std::string, std::string>> Reports(const std::string& page)
    {
        // The session is looked up on each poll instead of taken from session_, because a test may
        // have released that one and started another. The check is not fatal, since a fatal one
        // needs a function that returns void.
        EXPECT_TRUE(RunMainQueueUntil([] {
            const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
            return !session->PostManager()->IsWaitingForResponsesFromServer();
        }));
        std::vector<std::map<std::string, std::string>> out;
        // The server's list grows for the whole test, so a later call returns the earlier reports
        // of the page again. A search from position 0 backwards can match only at the start of the
        // path.
        for (const RecordedRequest& request : server_.Requests())
            if (request.path.rfind("/lite/" + page + "?", 0) == 0)
                out.push_back(Query(request.path));
        return out;
    }

    // Borrowed from the shared session: once a test releases that session, neither pointer may be
    // used.
    LMPrivateSession* session_ = nullptr;
    LMAchievementBuffer* buffer_ = nullptr;
};

}  // namespace

TEST_F(AchievementBufferTest, IdsWithQueryCharactersReachTheHostWholeAndSigned)
{
    // The last id is the hardest one: sent without escapes it would be read as the id "a" with a
    // value and a signature of its own.
    const std::string ids[] = {"gold&silver", "level=3", "first win", "a&value=0&sig=x"};
    for (const std::string& id : ids) {
        buffer_->PostAchievement(id, true, "", false, "");
        buffer_->PostLeaderboardResult(1234.5, id, false, "", false);
    }
    const auto achievements = Reports("achievement_obtained");
    const auto scores = Reports("leaderboard_score_obtained");
    // Counted before the maps are filled, because two reports with one id would fall together
    // there.
    ASSERT_EQ(achievements.size(), std::size(ids));
    ASSERT_EQ(scores.size(), std::size(ids));
    // Up to six reports travel at once: the host may get them in any order.
    std::map<std::string, std::map<std::string, std::string>> achievementOf;
    std::map<std::string, std::map<std::string, std::string>> scoreOf;
    for (const auto& query : achievements)
        achievementOf[query.at("achievementID")] = query;
    for (const auto& query : scores)
        scoreOf[query.at("leaderboardID")] = query;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        // Checked first, since operator[] on a missing id would insert an empty query and at()
        // would then throw.
        ASSERT_EQ(achievementOf.count(id), 1u);
        ASSERT_EQ(scoreOf.count(id), 1u);
        EXPECT_EQ(achievementOf[id].at("value"), "1");
        EXPECT_EQ(achievementOf[id].at("sig"), session_->SignatureForValues("1"));
        // The result travels as text with six decimals, and the signature covers that text, so it
        // must be computed from "1234.500000" and not from "1234.5".
        EXPECT_EQ(scoreOf[id].at("value"), "1234.500000");
        EXPECT_EQ(scoreOf[id].at("sig"), session_->SignatureForValues("1234.500000"));
    }
}

TEST_F(AchievementBufferTest, OnlyChangedStatesAndBetterResultsAreSent)
{
    struct Case {
        const char* name;
        bool lowestFirst;
        std::vector<double> results;
        std::vector<std::string> sent;
    };
    // With lower results better, 12.5 is sent, the second 12.5 is equal and held back, and 11.0 is
    // sent. With higher ones better, 4 after 5 is held back and 6 goes. 16777217 is the first
    // whole number a float cannot hold: kept as one it would become 16777216, and the same result
    // would then look better and be sent twice.
    const Case cases[] = {
        {"lower is better", true, {12.5, 12.5, 11.0}, {"12.500000", "11.000000"}},
        {"higher is better", false, {5, 4, 6}, {"5.000000", "6.000000"}},
        // Kept exactly: a result equal to the last one sent is never sent again.
        {"a result with no exact float", true, {0.1, 0.1}, {"0.100000"}},
        {"a long result", false, {16777217.0, 16777217.0, 16777218.0}, {"16777217.000000", "16777218.000000"}},
    };
    // The case's name is also its board id, so the cases share one buffer without seeing each
    // other's previous results.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double result : c.results)
            buffer_->PostLeaderboardResult(result, c.name, c.lowestFirst, "", false);
        // Up to six reports travel at once: the host may get them in any order.
        std::vector<std::string> sent;
        for (const auto& query : Reports("leaderboard_score_obtained"))
            if (query.at("leaderboardID") == c.name)
                sent.push_back(query.at("value"));
        std::vector<std::string> expected = c.sent;
        std::sort(sent.begin(), sent.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sent, expected);
    }

    // The first call sends "1", the second changes nothing and is held back, the third takes the
    // state back and sends "0".
    buffer_->PostAchievement("medal", true, "", false, "");
    buffer_->PostAchievement("medal", true, "", false, "");
    buffer_->PostAchievement("medal", false, "", false, "");
    std::vector<std::string> values;
    for (const auto& query : Reports("achievement_obtained"))
        values.push_back(query.at("value"));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"0", "1"}));

    // A time-based board sends its first result of the run however it compares.
    buffer_->PostLeaderboardResult(50.0, "timed", true, "", true);
    buffer_->PostLeaderboardResult(60.0, "timed", true, "", true);
    // The earlier calls of Reports emptied the queue, so the last request is one of this board. 60
    // is worse than 50 where lower is better and must not have followed it.
    EXPECT_EQ(Reports("leaderboard_score_obtained").back().at("value"), "50.000000");
    LMAchievementBuffer restarted;
    session_->PostLeaderboardResult(70.0, "timed", true, "", false);
    EXPECT_EQ(Reports("leaderboard_score_obtained").back().at("value"), "50.000000")
        << "the stored result survives in the data store";
}

TEST_F(AchievementBufferTest, AStateIsStoredOnlyOnceItsReportWasScheduled)
{
    // Without a session there is no post queue: the report cannot be scheduled.
    LMAchievementBuffer buffer;
    // From here on only the local buffer is used: session_ and buffer_ belong to the session
    // released here.
    LMPrivateSession::ReleaseSharedInstance();
    ASSERT_EQ(LMPrivateSession::SharedInstanceIfExists(), nullptr);
    buffer.PostAchievement("medal", true, "", false, "");
    buffer.PostLeaderboardResult(10.0, "board", false, "", false);
    EXPECT_TRUE(buffer.PreviousValues()->empty());

    ASSERT_TRUE(StartSession());
    // The same calls again. Had the failed attempts stored their states, these would count as
    // unchanged and nothing would reach the host.
    buffer.PostAchievement("medal", true, "", false, "");
    buffer.PostLeaderboardResult(10.0, "board", false, "", false);
    EXPECT_EQ(Reports("achievement_obtained").size(), 1u) << "sent at the next report";
    EXPECT_EQ(Reports("leaderboard_score_obtained").size(), 1u);
    EXPECT_TRUE(LMDictionaryGet(*buffer.PreviousValues(), "medal").AsBool());
}

TEST_F(AchievementBufferTest, ThePopupShowsOnceForAnObtainedAchievementWithADescription)
{
    // The popups are the session's running total after the step, not the number that step adds.
    struct Step {
        const char* id;
        bool obtained;
        const char* description;
        bool always;
        bool answer;
        int popups;
    };
    // The order matters, as each step builds on the states left by those before it. The answer
    // tells whether this call handled the popup, not whether one was shown: "second" not obtained
    // and "third" with its one-character description both answer true and leave the total at 2.
    const Step steps[] = {
        {"first", true, "First blood", false, true, 1},
        {"first", true, "First blood", false, false, 1},
        {"first", true, "First blood", true, true, 2},
        // The first report not obtained handles the popup: none later.
        {"second", false, "Second", false, true, 2},
        {"second", true, "Second", false, false, 2},
        {"third", true, "x", false, true, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.id) + (step.obtained ? " obtained" : " not obtained"));
        EXPECT_EQ(buffer_->PostAchievement(step.id, step.obtained, step.description, step.always, ""), step.answer);
        EXPECT_EQ(session_->PopupCount(), step.popups);
    }
    // Still the popup of the third step, since no later step showed one.
    EXPECT_EQ(session_->LastPopup(), (std::pair<std::string, std::string>{"Achievement", "First blood"}));
}

TEST_F(AchievementBufferTest, AnOfferInstallIsReportedOnceUntilTheBufferIsCleared)
{
    session_->PostOffer("offer&1");
    session_->PostOffer("offer&1");
    auto installs = Reports("post_app_install");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].at("offerID"), "offer&1");
    EXPECT_EQ(installs[0].at("value"), "1");
    // The signature covers only the value, so it is the same for each offer id.
    EXPECT_EQ(installs[0].at("sig"), session_->SignatureForValues("1"));
    // Clearing forgets that the offer was reported, so the next post of the same id counts as its
    // first. The total of 2 below is the report from before the clearing plus this one.
    session_->OfferBuffer()->ClearBuffer();
    session_->PostOffer("offer&1");
    EXPECT_EQ(Reports("post_app_install").size(), 2u);
}
