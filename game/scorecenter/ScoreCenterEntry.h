#pragma once
// ScoreCenterEntry: how the game reaches the score centre until its menus
// exist. The launch gives it the score service's settings (address, game id
// and secret, from the launch settings; tessary --score-service overrides the
// address) and whether to open the score centre (tessary --score-centre).
// With an address it makes the service client over HTTP for the score
// centre's tabs; without one the tabs report the service unreachable.
//
// The console command OpenScoreCentre() (typed on the on-screen console,
// the Lua layer running: data/input/OpenScoreCentre.input types it) opens
// it as well. Opening builds the score centre from the recipes
// "ScoreCenter" and "ScoreCenterNotifier" as the Game's overlay screen once
// a scene is in (asked earlier, it waits for the first scene) and shows it;
// a score centre closed by its close button opens again.
//
// Application thread (Configure before the game starts).

#include <memory>
#include <string>

class ScoreCenterScreen;
class ScoreServiceClient;
struct lua_State;

class ScoreCenterEntry {
public:
    static constexpr const char* kRecipeName = "ScoreCenter";
    static constexpr const char* kNotifierRecipeName = "ScoreCenterNotifier";
    // The console command's name.
    static constexpr const char* kOpenCommand = "OpenScoreCentre";

    static void Configure(const std::string& serviceAddress, const std::string& gameId, const std::string& gameSecret,
                          bool open);
    // The game started: the client is made.
    static void Start();
    // A scene is in: the score centre opens when it was asked for.
    static void OnSceneLoaded();
    // Opens the score centre (the console command): at once when a scene is
    // in, else with the first scene.
    static void Open();
    // The script module with the console command (added to the script host's
    // modules) and the leaderboard viewer's functions, which answer nil while
    // the game delegate has no viewer: LeaderboardViewerOpen(scope, count),
    // LeaderboardViewerRequestInterval(first, last), LeaderboardViewerGetData(rank)
    // (rank, name and score texts) and LeaderboardViewerGetPlayer() (position,
    // score, entry count).
    static int OpenScriptModule(lua_State* L);
    // The game closes: the screen and the client go.
    static void Shutdown();
    static ScoreCenterScreen* GetScreen();

private:
    static void OpenNow();
};
