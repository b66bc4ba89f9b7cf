#pragma once
// The platform-side helpers of the game services bridge (GameCenterBridge.h).
//
// GameCenterDelegate presents the Game Center views and pauses the game while
// one is on screen: PauseApp(true) asks the shell for its overlay (the
// game's frames stop), PauseApp(false) ends it; each change is asked once.
// The headless device closes a presented view at once, which ends the pause.
// ChallengeDelegate receives the platform's challenge events and logs them.
//
// Main thread, except PauseApp (any thread: the overlay request is posted to
// the main queue).

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class GameServices;

class ChallengeDelegate {
public:
    void LocalPlayerDidReceiveChallenge(const std::string& message);
    void LocalPlayerDidCompleteChallenge(const std::string& message);
    void RemotePlayerDidCompleteChallenge(const std::string& message);
};

class GameCenterDelegate {
public:
    GameCenterDelegate(GameServices* services, std::function<void(bool)> overlay);

    void PauseApp(bool pause);
    bool IsAppPaused() const { return appPaused_.load(); }
    // Nothing while a Game Center view is shown. The category is not applied:
    // the view opens on its default leaderboard.
    void DisplayLeaderboards(const std::string& category);
    void DisplayAchievements();
    void LeaderboardViewControllerDidFinish();
    void AchievementViewControllerDidFinish();
    void NotificationReceived();
    // The view shown now ("leaderboard", "achievements"), or empty.
    const std::string& GetShownView() const { return tempViewController_; }
    ChallengeDelegate& GetChallengeDelegate() { return *myChallengeDelegate_; }

private:
    void Dismiss();

    GameServices* services_;
    std::function<void(bool)> overlay_;
    std::string tempViewController_;
    std::atomic<bool> appPaused_{false};
    std::unique_ptr<ChallengeDelegate> myChallengeDelegate_;
};
