#include "game/online/RateDelegate.h"

RateDelegate* InstallRateDelegate(RatingPrompt& prompt)
{
    // Kept for the process's life: the prompt may ask until exit.
    static RateDelegate delegate;
    prompt.SetDelegate(&delegate);
    return &delegate;
}
