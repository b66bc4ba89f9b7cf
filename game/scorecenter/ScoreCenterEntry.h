#pragma once
// ScoreCenterEntry: how the game reaches the score centre until its menus
// exist. The launch gives it the score service's settings (address, game id
// and secret, from the launch settings; tessary --score-service overrides the
// address) and whether to open the score centre (tessary --score-centre).
// With an address it makes the service client over HTTP for the score
// centre's tabs; without one the tabs report the service unreachable. Once
// the first scene is in, it builds the score centre from the recipes
// "ScoreCenter" and "ScoreCenterNotifier" as the Game's overlay screen and
// opens it.
//
// Application thread (Configure before the game starts).

#include <memory>
#include <string>

class ScoreCenterScreen;
class ScoreServiceClient;

class ScoreCenterEntry {
public:
    static constexpr const char* kRecipeName = "ScoreCenter";
    static constexpr const char* kNotifierRecipeName = "ScoreCenterNotifier";

    static void Configure(const std::string& serviceAddress, const std::string& gameId, const std::string& gameSecret,
                          bool open);
    // The game started: the client is made.
    static void Start();
    // A scene is in: the score centre opens (once) when it was asked for.
    static void OnSceneLoaded();
    // The game closes: the screen and the client go.
    static void Shutdown();
    static ScoreCenterScreen* GetScreen();
};
