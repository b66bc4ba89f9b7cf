#pragma once
// The game's one way to the platform's game services (GameServices.h):
// signs the local player in, reports achievement progress and leaderboard
// scores, tells whether the player is signed in and opens the leaderboard
// view. Without game services (Start not called, or with null) the bridge is
// switched off: every operation does nothing and IsAuthenticated is false.
//
// Sign-in before a report: a report made while the player is signed out
// first signs the player in. An achievement or a leaderboard request whose
// sign-in fails is dropped (logged). Scores are never dropped that way: every
// score waits in the pending list, in order, until a sign-in succeeds (then
// all are reported) or the bridge shuts down (then they are dropped, logged).
// At most kMaxPendingScores wait; beyond that the oldest is dropped (logged).
//
// A sign-in (Authenticate) makes the challenge delegate
// (GameCenterDelegate::GetChallengeDelegate) the receiver of the platform's
// challenge events; the game signs in each time it becomes active.
//
// Threads: every operation is called on the application thread (Start and
// Shutdown on the main thread); the platform calls run on the serial queue
// "gcQueue", in call order. The overlay (pause) requests and the leaderboard
// view reach the main thread through the main queue. Sync waits for gcQueue
// (tests, shutdown).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DispatchQueue;
class GameServices;
class GameCenterDelegate;

class GameCenterBridge {
public:
    static constexpr size_t kMaxPendingScores = 64;

    GameCenterBridge();
    ~GameCenterBridge();

    // Main thread, at start-up: switches the bridge on over these services
    // (null: off).
    void Start(GameServices* services);
    // Main thread, at exit: finishes the queued work, drops (logged) the
    // scores still waiting for a sign-in, and switches the bridge off.
    void Shutdown();
    // Main thread: who is asked for the overlay from now on (null: nobody).
    // May be set before Start; kept across Start and Shutdown.
    void SetOverlayHandler(std::function<void(bool)> overlay);
    // Main thread, before reports start: every achievement share and score
    // the game reports is also handed to these (the publisher SDK's
    // reports), on the reporting thread, whether or not game services are on.
    // Null: none.
    void SetReportMirror(std::function<void(const std::string& identifier, double percent)> achievement,
                         std::function<void(const std::string& category, int64_t value)> score);

    // --- application thread ----------------------------------------------------------------
    void Authenticate();
    bool IsAuthenticated() const;
    // percent: 100 for a completed achievement, the completed share otherwise.
    void ReportAchievement(const char* identifier, float percent, bool showBanner);
    void ReportScore(int64_t value, const char* category);
    // category: null or empty opens the default leaderboard.
    void ShowLeaderboard(const char* category);

    // --- tests -------------------------------------------------------------------------------
    void Sync();
    bool IsEnabled() const { return enabled_; }
    size_t GetPendingScoreCount() const;
    GameCenterDelegate* GetDelegate() const { return delegate_.get(); }

private:
    struct PendingScore {
        std::string category;
        int64_t value = 0;
    };

    // gcQueue: signs the player in when needed; then(true) runs signed in,
    // then(false) after a refused sign-in.
    void SignInThen(const std::function<void(bool)>& then);
    // gcQueue, signed in: reports every waiting score, in order.
    void ReportPendingScores();

    bool enabled_ = false;
    GameServices* services_ = nullptr;
    std::unique_ptr<DispatchQueue> queue_;
    // Shared with the main queue's requests, which hold it weakly: a request
    // still queued at shutdown finds it gone.
    std::shared_ptr<GameCenterDelegate> delegate_;
    std::mutex delegateLock_;
    // Runs on the main thread when a Game Center view covers the game (true) or goes.
    std::shared_ptr<std::function<void(bool)>> overlay_ = std::make_shared<std::function<void(bool)>>();
    std::function<void(const std::string&, double)> mirrorAchievement_;
    std::function<void(const std::string&, int64_t)> mirrorScore_;
    mutable std::mutex pendingLock_;
    std::deque<PendingScore> pending_;
};

// The game's one bridge.
extern GameCenterBridge gGameCenterBridge;
