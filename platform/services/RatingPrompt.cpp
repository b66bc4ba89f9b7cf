/*
 * Decides when to ask the player for a rating and stores the answer. AppLaunched and
 * LogSignificantEvent each take the lock, raise a counter in the user defaults, run PromptIfDue
 * and then synchronize. PromptIfDue reads the stored numbers back, so counts, dates and answers
 * from earlier runs still take part, while the settings, the scripted answer and the prompt count
 * live in this object. Configure has to come before the first launch or event that should be
 * judged by its settings.
 */
#include "platform/services/RatingPrompt.h"

#include "platform/services/PlatformCallLog.h"
#include "platform/services/UserDefaults.h"

#include "core/base/GameConsole.h"

#include <ctime>

namespace {

constexpr const char* kFirstUse = "RatingPromptFirstUseDate";
constexpr const char* kUses = "RatingPromptUseCount";
constexpr const char* kEvents = "RatingPromptSignificantEventCount";
constexpr const char* kRated = "RatingPromptRatedCurrentVersion";
constexpr const char* kDeclined = "RatingPromptDeclinedToRate";
constexpr const char* kReminder = "RatingPromptReminderRequestDate";
constexpr double kSecondsPerDay = 86400.0;

// The result of GetNumber, not the value, tells a missing key from a stored 0, so each caller
// chooses what a missing number means.
double NumberOr(const UserDefaults& defaults, const char* key, double fallback)
{
    double value = 0.0;
    return defaults.GetNumber(key, value) ? value : fallback;
}

}  // namespace

RatingPrompt::RatingPrompt(UserDefaults& defaults) : defaults_(defaults)
{
}

double RatingPrompt::Now() const
{
    return clock_ > 0.0 ? clock_ : double(std::time(nullptr));
}

void RatingPrompt::Configure(const RatingPromptSettings& settings)
{
    Record("Rating.Configure(" + settings.applicationName + "," + settings.appStoreId + "," +
           std::to_string(settings.daysUntilPrompt) + "," + std::to_string(settings.usesUntilPrompt) + "," +
           std::to_string(settings.eventsUntilPrompt) + ")");
    std::lock_guard<std::mutex> guard(lock_);
    settings_ = settings;
}

void RatingPrompt::SetApplicationName(const std::string& name)
{
    Record("Rating.SetApplicationName(" + name + ")");
    std::lock_guard<std::mutex> guard(lock_);
    settings_.applicationName = name;
}

void RatingPrompt::SetAppStoreId(const std::string& id)
{
    Record("Rating.SetAppStoreId(" + id + ")");
    std::lock_guard<std::mutex> guard(lock_);
    settings_.appStoreId = id;
}

RatingPromptSettings RatingPrompt::GetSettings() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return settings_;
}

void RatingPrompt::AppLaunched()
{
    Record("Rating.AppLaunched");
    std::lock_guard<std::mutex> guard(lock_);
    // The date is written once; rewriting it would restart the waiting period at every launch.
    if (!defaults_.Has(kFirstUse))
        defaults_.SetNumber(kFirstUse, Now());
    defaults_.SetNumber(kUses, NumberOr(defaults_, kUses, 0.0) + 1.0);
    PromptIfDue();
    defaults_.Synchronize();
}

void RatingPrompt::LogSignificantEvent()
{
    Record("Rating.LogSignificantEvent");
    std::lock_guard<std::mutex> guard(lock_);
    if (!defaults_.Has(kFirstUse))
        defaults_.SetNumber(kFirstUse, Now());
    defaults_.SetNumber(kEvents, NumberOr(defaults_, kEvents, 0.0) + 1.0);
    PromptIfDue();
    defaults_.Synchronize();
}

// The caller already holds lock_, and std::mutex is not recursive, so this must not lock it again.
// The delegate comes last and is asked only when the stored numbers allow a prompt.
void RatingPrompt::PromptIfDue()
{
    if (NumberOr(defaults_, kRated, 0.0) != 0.0 || NumberOr(defaults_, kDeclined, 0.0) != 0.0)
        return;
    const double now = Now();
    // With 30 days the limit is 30 * 86400 = 2592000 seconds. A missing date falls back to now, an
    // age of 0.
    if (now - NumberOr(defaults_, kFirstUse, now) < settings_.daysUntilPrompt * kSecondsPerDay)
        return;
    // AppLaunched counts before it checks, so with a setting of 20 the launch that raises the
    // count from 19 to 20 passes.
    if (NumberOr(defaults_, kUses, 0.0) < settings_.usesUntilPrompt)
        return;
    if (settings_.eventsUntilPrompt >= 0 && NumberOr(defaults_, kEvents, 0.0) < settings_.eventsUntilPrompt)
        return;
    if (defaults_.Has(kReminder) &&
        now - NumberOr(defaults_, kReminder, now) < settings_.remindPeriodDays * kSecondsPerDay)
        return;
    // A refusal stores no answer and no reminder date, so the next launch or event that meets the
    // rules asks again.
    if (delegate_ && !delegate_->ShouldPromptForRating()) {
        Record("Rating.PromptDeclinedByDelegate");
        return;
    }

    ++prompts_;
    Record("Rating.Prompt(" + settings_.messageTitle + ")");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "RatingPrompt: asking to rate %s",
                    settings_.applicationName.c_str());
    // Rate and decline stop later prompts through the first check above. Any other answer,
    // RATINGANSWER_NONE included, stores a reminder date; with a period of 1.0 the next prompt
    // waits at least 86400 seconds.
    switch (scriptedAnswer_) {
    case RATINGANSWER_RATE:
        defaults_.SetNumber(kRated, 1.0);
        Record("Rating.OpenStorePage(" + settings_.appStoreId + ")");
        break;
    case RATINGANSWER_DECLINE: defaults_.SetNumber(kDeclined, 1.0); break;
    default: defaults_.SetNumber(kReminder, now); break;
    }
}

void RatingPrompt::SetScriptedAnswer(RatingAnswer answer)
{
    std::lock_guard<std::mutex> guard(lock_);
    scriptedAnswer_ = answer;
}

int RatingPrompt::GetPromptCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return prompts_;
}

int RatingPrompt::GetEventCount() const
{
    return int(NumberOr(defaults_, kEvents, 0.0));
}

int RatingPrompt::GetUseCount() const
{
    return int(NumberOr(defaults_, kUses, 0.0));
}

void RatingPrompt::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}
