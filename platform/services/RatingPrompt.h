#pragma once
// The rating prompt on this platform: it counts the application's uses and
// the game's significant events and "asks" the player to rate the game once
// the configured numbers are reached. There is no dialog: the device's
// answer is scripted (SetScriptedAnswer; remind later by default) and every
// prompt is recorded. Counters and answers persist in the user defaults, as
// the real component keeps them.
//
// Any thread (one lock): the game logs its events from the application thread.

#include <mutex>
#include <string>

class PlatformCallLog;
class UserDefaults;

enum RatingAnswer : int {
    RATINGANSWER_NONE = 0,
    RATINGANSWER_RATE = 1,
    RATINGANSWER_REMIND_LATER = 2,
    RATINGANSWER_DECLINE = 3,
};

struct RatingPromptSettings {
    std::string applicationName;
    std::string appStoreId;
    int daysUntilPrompt = 30;
    int usesUntilPrompt = 20;
    int eventsUntilPrompt = -1;  // -1: events do not count
    double remindPeriodDays = 1.0;
    std::string messageTitle;
    std::string message;
};

// The game's say on whether the prompt may appear when its rules ask for it.
// Asked under the prompt's lock: it must not call back into the prompt.
class RatingPromptDelegate {
public:
    virtual ~RatingPromptDelegate() = default;
    virtual bool ShouldPromptForRating() = 0;
};

class RatingPrompt {
public:
    explicit RatingPrompt(UserDefaults& defaults);

    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    // Null: the prompt's own rules alone decide. The delegate outlives the prompt's use.
    void SetDelegate(RatingPromptDelegate* delegate)
    {
        std::lock_guard<std::mutex> guard(lock_);
        delegate_ = delegate;
    }
    // Replaces the configuration (each value as the component's setters would).
    void Configure(const RatingPromptSettings& settings);
    void SetApplicationName(const std::string& name);
    void SetAppStoreId(const std::string& id);
    RatingPromptSettings GetSettings() const;

    // One more use of the application; may prompt.
    void AppLaunched();
    // One more significant event of the game; may prompt.
    void LogSignificantEvent();

    // --- the device's side (tests) ---------------------------------------------------------
    void SetScriptedAnswer(RatingAnswer answer);
    // Seconds since the epoch that the component takes as now (0: the clock).
    void SetClock(double now) { clock_ = now; }
    int GetPromptCount() const;
    int GetEventCount() const;
    int GetUseCount() const;

private:
    double Now() const;
    // Under the lock.
    void PromptIfDue();
    void Record(const std::string& call) const;

    UserDefaults& defaults_;
    mutable std::mutex lock_;
    RatingPromptSettings settings_;
    RatingAnswer scriptedAnswer_ = RATINGANSWER_REMIND_LATER;
    int prompts_ = 0;
    double clock_ = 0.0;
    PlatformCallLog* log_ = nullptr;
    RatingPromptDelegate* delegate_ = nullptr;
};
