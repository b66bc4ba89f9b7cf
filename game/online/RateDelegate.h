#pragma once
// The game's delegate of the rating prompt: it lets the prompt appear while it
// is active (from its creation) and holds it back after SetActive(false).
// InstallRateDelegate makes one and gives it to the prompt; it stays for the
// life of the process. Main thread (the prompt asks from the thread that logs
// a use or an event).

#include "platform/services/RatingPrompt.h"

#include <atomic>

class RateDelegate : public RatingPromptDelegate {
public:
    void SetActive(bool active) { active_.store(active); }
    bool IsActive() const { return active_.load(); }
    bool ShouldPromptForRating() override { return active_.load(); }

private:
    std::atomic<bool> active_{true};
};

// Once, at the view's first set-up: the process's delegate, installed on the prompt.
RateDelegate* InstallRateDelegate(RatingPrompt& prompt);
