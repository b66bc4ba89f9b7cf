#include "game/online/GameCenterBridge.h"

#include "game/online/GameCenterDelegate.h"

#include "platform/services/DispatchQueue.h"
#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"

#include "core/base/GameConsole.h"

#include <utility>

GameCenterBridge gGameCenterBridge;

GameCenterBridge::GameCenterBridge() = default;

GameCenterBridge::~GameCenterBridge()
{
    Shutdown();
}

void GameCenterBridge::SetOverlayHandler(std::function<void(bool)> overlay)
{
    *overlay_ = std::move(overlay);
}

void GameCenterBridge::SetReportMirror(std::function<void(const std::string&, double)> achievement,
                                       std::function<void(const std::string&, int64_t)> score)
{
    mirrorAchievement_ = std::move(achievement);
    mirrorScore_ = std::move(score);
}

void GameCenterBridge::Start(GameServices* services)
{
    Shutdown();
    if (!services)
        return;
    services_ = services;
    queue_ = std::make_unique<DispatchQueue>("gcQueue");
    // The request runs on the main thread when the handler of that moment is there.
    delegate_ = std::make_shared<GameCenterDelegate>(services, [overlay = overlay_](bool shown) {
        if (*overlay)
            (*overlay)(shown);
    });
    enabled_ = true;
}

void GameCenterBridge::Shutdown()
{
    if (!enabled_)
        return;
    queue_->Sync();
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        if (!pending_.empty())
            gConsole.PrintWarningf(CHANNEL_ENGINE,
                                   "[GC] %zu scores dropped: the local player never signed in to report them",
                                   pending_.size());
        pending_.clear();
    }
    enabled_ = false;
    queue_.reset();
    services_->SetChallengeHandler(nullptr);
    std::lock_guard<std::mutex> hold(delegateLock_);
    delegate_.reset();
    services_ = nullptr;
}

void GameCenterBridge::Sync()
{
    if (enabled_)
        queue_->Sync();
}

size_t GameCenterBridge::GetPendingScoreCount() const
{
    std::lock_guard<std::mutex> hold(pendingLock_);
    return pending_.size();
}

bool GameCenterBridge::IsAuthenticated() const
{
    return enabled_ && services_->IsAuthenticated();
}

void GameCenterBridge::Authenticate()
{
    if (!enabled_)
        return;
    queue_->Post([this]() {
        int code = 0;
        std::string text;
        if (services_->Authenticate(code, text)) {
            delegate_->PauseApp(false);
            // The challenge events go to the challenge delegate from now on.
            services_->SetChallengeHandler([weak = std::weak_ptr<GameCenterDelegate>(delegate_)](
                                               GameServicesChallengeEvent event, const std::string& message) {
                const std::shared_ptr<GameCenterDelegate> delegate = weak.lock();
                if (!delegate)
                    return;
                ChallengeDelegate& challenges = delegate->GetChallengeDelegate();
                switch (event) {
                case GameServicesChallengeEvent::LOCAL_RECEIVED:
                    challenges.LocalPlayerDidReceiveChallenge(message);
                    break;
                case GameServicesChallengeEvent::LOCAL_COMPLETED:
                    challenges.LocalPlayerDidCompleteChallenge(message);
                    break;
                case GameServicesChallengeEvent::REMOTE_COMPLETED:
                    challenges.RemotePlayerDidCompleteChallenge(message);
                    break;
                }
            });
            ReportPendingScores();
        } else {
            gConsole.PrintWarningf(CHANNEL_ENGINE, "[gc] error %d: %s", code, text.c_str());
        }
    });
}

void GameCenterBridge::SignInThen(const std::function<void(bool)>& then)
{
    if (services_->IsAuthenticated()) {
        then(true);
        return;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[gc] logged in section begin");
    int code = 0;
    std::string text;
    const bool signedIn = services_->Authenticate(code, text);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[gc] log in completion handler");
    if (!signedIn) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "[gc] error %d: %s", code, text.c_str());
        then(false);
        return;
    }
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[gc] player is logged in");
    then(true);
}

void GameCenterBridge::ReportAchievement(const char* identifier, float percent, bool /*showBanner*/)
{
    if (identifier && mirrorAchievement_)
        mirrorAchievement_(identifier, double(percent));
    if (!identifier || !enabled_)
        return;
    queue_->Post([this, id = std::string(identifier), percent]() {
        SignInThen([&](bool signedIn) {
            if (!signedIn)
                return;
            int code = 0;
            std::string text;
            // A failed achievement report is not retried (the next report carries the share again).
            if (!services_->ReportAchievement(id, double(percent), code, text))
                gConsole.PrintWarningf(CHANNEL_ENGINE, "[GC] Achievement reporting error: %s", text.c_str());
        });
    });
}

void GameCenterBridge::ReportScore(int64_t value, const char* category)
{
    if (category && mirrorScore_)
        mirrorScore_(category, value);
    if (!enabled_)
        return;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        if (pending_.size() >= kMaxPendingScores) {
            gConsole.PrintWarningf(CHANNEL_ENGINE, "[GC] %zu scores wait for a sign-in: the oldest (%s) is dropped",
                                   pending_.size(), pending_.front().category.c_str());
            pending_.pop_front();
        }
        pending_.push_back(PendingScore{category ? category : "", value});
    }
    queue_->Post([this]() {
        SignInThen([&](bool signedIn) {
            if (signedIn)
                ReportPendingScores();
            else
                gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[GC] %zu scores kept until the local player signs in",
                                GetPendingScoreCount());
        });
    });
}

void GameCenterBridge::ReportPendingScores()
{
    for (;;) {
        PendingScore score;
        {
            std::lock_guard<std::mutex> hold(pendingLock_);
            if (pending_.empty())
                return;
            score = std::move(pending_.front());
            pending_.pop_front();
        }
        int code = 0;
        std::string text;
        if (services_->ReportScore(score.category, score.value, code, text))
            gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[GC] Score reported: %s=%lld", score.category.c_str(),
                            static_cast<long long>(score.value));
        else
            gConsole.PrintWarningf(CHANNEL_ENGINE, "[GC] Score reporting error: %s", text.c_str());
    }
}

void GameCenterBridge::ShowLeaderboard(const char* category)
{
    if (!enabled_)
        return;
    queue_->Post([this, category = std::string(category ? category : "")]() {
        SignInThen([&](bool signedIn) {
            if (!signedIn)
                return;
            std::lock_guard<std::mutex> hold(delegateLock_);
            delegate_->PauseApp(true);
            MainQueue::Shared().Post([delegate = std::weak_ptr<GameCenterDelegate>(delegate_), category]() {
                if (const std::shared_ptr<GameCenterDelegate> shown = delegate.lock())
                    shown->DisplayLeaderboards(category);
            });
        });
    });
}
