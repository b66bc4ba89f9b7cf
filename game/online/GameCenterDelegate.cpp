/*
 * Presents one Game Center view at a time and passes pause changes on to the game's overlay. The
 * shown view's name in tempViewController_ blocks a second view. Both finish callbacks, and a view
 * that could not be presented, end in Dismiss, which clears the name and ends the pause. Challenge
 * events go no further than the console log.
 */
#include "game/online/GameCenterDelegate.h"

#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"

#include "core/base/GameConsole.h"

#include <utility>

void ChallengeDelegate::LocalPlayerDidReceiveChallenge(const std::string& message)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "localPlayerDidReceiveChallenge with message: %s", message.c_str());
}

void ChallengeDelegate::LocalPlayerDidCompleteChallenge(const std::string& message)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "localPlayerDidCompleteChallenge with message: %s", message.c_str());
}

void ChallengeDelegate::RemotePlayerDidCompleteChallenge(const std::string& message)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "remotePlayerDidCompleteChallenge with message: %s",
                    message.c_str());
}

GameCenterDelegate::GameCenterDelegate(GameServices* services, std::function<void(bool)> overlay)
    : services_(services), overlay_(std::move(overlay)), myChallengeDelegate_(std::make_unique<ChallengeDelegate>())
{
}

void GameCenterDelegate::PauseApp(bool pause)
{
    // The exchange stores the new state and returns the old one in a single step, so when two
    // threads ask for the same change just one posts a request.
    if (appPaused_.exchange(pause) == pause)
        return;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, pause ? "GC pause" : "GC resume");
    // The request carries its own copy of the overlay function, so it does not need this object
    // when it runs.
    if (overlay_)
        MainQueue::Shared().Post([overlay = overlay_, pause]() { overlay(pause); });
}

void GameCenterDelegate::DisplayLeaderboards(const std::string& /*category*/)
{
    if (!tempViewController_.empty())
        return;
    // Set before presenting, because the finish callback may run inside the call; set afterwards,
    // the name would stay and block later views.
    tempViewController_ = "leaderboard";
    // The device calls back when the view closes (the headless one at once).
    if (!services_ || !services_->PresentLeaderboard(std::string(), [this] { LeaderboardViewControllerDidFinish(); }))
        LeaderboardViewControllerDidFinish();
}

void GameCenterDelegate::DisplayAchievements()
{
    if (!tempViewController_.empty())
        return;
    tempViewController_ = "achievements";
    if (!services_ || !services_->PresentAchievements([this] { AchievementViewControllerDidFinish(); }))
        AchievementViewControllerDidFinish();
}

void GameCenterDelegate::LeaderboardViewControllerDidFinish()
{
    Dismiss();
}

void GameCenterDelegate::AchievementViewControllerDidFinish()
{
    Dismiss();
}

void GameCenterDelegate::Dismiss()
{
    tempViewController_.clear();
    PauseApp(false);
}

void GameCenterDelegate::NotificationReceived()
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[gc] notificationReceived");
}
