#pragma once
// The demo score service: our own stand-in for the outside score service,
// served over HTTP by score_host (and by the tests' local servers). It
// answers the score service client's requests (game/scorecenter/
// ScoreServiceClient.h lists them and their text form) from the player's
// game services database (achievements and their shares, the player's best
// score of each leaderboard) and from a demo file of other players
// (data/scorecenter/DemoScoreService.json: their scores, the player's
// friends and challengers). Scores submitted to it, the player's profile
// texts, the friends added and removed and the challenges confirmed are
// kept while it runs.
//
// Friends: a search finds the known players (rivals, friends, challengers)
// whose name or e-mail address holds the text, letter case aside; adding
// and removing answer the new friends list. Challenges: the open ones are
// the challengers not marked "direct", the direct ones those marked; the
// opponents are the rivals (points: their best); the history holds each
// confirmed challenge, the player (0 points) against the one challenged
// (a challenger's points, else a rival's best).
//
// Every request must carry the game's id and secret ("X-Game-Id",
// "X-Game-Secret") as the launch settings give them; others get 403. The
// secret is never logged. Each request's path goes to the request log.
//
// Threads: the server's; one lock guards what it keeps.

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

class DemoScoreService {
public:
    struct Player {
        std::string name;
        std::map<std::string, int64_t> scores;  // by leaderboard
    };
    struct Contact {
        std::string name;
        std::string email;
        int32_t points = 0;
        bool direct = false;  // a challenge addressed to the player
    };
    struct DemoData {
        std::string playerName = "You";
        std::vector<Player> rivals;
        std::vector<Contact> friends;
        std::vector<Contact> challengers;
    };
    static constexpr int kMaxEntries = 500;

    DemoScoreService(std::string databasePath, DemoData data, std::string gameId, std::string gameSecret);

    // Reads the demo file; false with the reason when it is missing or malformed.
    static bool LoadDemoData(const std::string& path, DemoData& out, std::string& why);
    // The id and secret from a launch settings file ("Score service game id",
    // "Score service game secret"); false with the reason.
    static bool LoadCredentials(const std::string& settingsPath, std::string& gameId, std::string& secret,
                                std::string& why);

    // Registers the service's handlers; requests are logged to log (may be null).
    void Mount(httplib::Server& server, std::FILE* log);

    // The answers, without HTTP (params by name).
    std::string Achievements() const;
    std::string Scores(const std::string& board, int count) const;
    void Submit(const std::string& board, int64_t score);
    std::string Profile() const;
    // The status: 0 stored; 16 the name is shorter than 3 bytes; 2 the
    // address is not empty and has no '@'; 4 the name is another known player's.
    std::string UpdateProfile(const std::string& name, const std::string& email);
    std::string Friends() const;
    std::string SearchPlayers(const std::string& text) const;
    std::string AddFriend(const std::string& name, const std::string& email);
    std::string RemoveFriend(const std::string& name);
    // list: "open", "direct", "opponents" or "history".
    std::string Challenges(const std::string& list) const;
    void Confirm(const std::string& kind, const std::string& name);

private:
    std::string FriendsLocked() const;
    bool IsOtherPlayerLocked(const std::string& name) const;

    std::string databasePath_;
    DemoData data_;
    std::string gameId_;
    std::string gameSecret_;
    mutable std::mutex lock_;
    std::map<std::string, int64_t> submitted_;
    std::string profileName_;
    std::string profileEmail_;
    std::vector<Contact> history_;  // the ones challenged, with their points
};
