#pragma once
// The terms gate's decisions over a state and a server record that came from
// outside (the terms fuzz targets): a gate is made on the state for every
// host setting (preCOPPA or not, compliance levels 0 to 3) with a store
// without a file, is handed the record, and its queued callbacks run.
//
// Oracle: a gate calls its host back at most once with "dialog required" and
// at most once with "met" or "not met", and never "dialog required" after
// "met" or "not met".

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/Terms.h"
#include "publisher_sdk/core/terms/TermsBundle.h"
#include "publisher_sdk/core/terms/TermsServerData.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "platform/services/MainQueue.h"

#include <memory>

namespace fuzzsupport {

class CountingTermsDelegate : public TermsDelegate {
public:
    void AgeVerificationCriteriaMet() override { ++answers; }
    void AgeVerificationCriteriaNotMet() override { ++answers; }
    void AgeVerificationPendingDialogDisplay() override
    {
        FUZZ_CHECK(answers == 0);
        ++dialogs;
    }
    int answers = 0;
    int dialogs = 0;
};

inline void RunTermsGate(const TermsSharedData& state, const std::shared_ptr<TermsServerData>& record)
{
    for (const bool preCOPPA : {false, true}) {
        for (int level = 0; level <= 3; ++level) {
            CountingTermsDelegate delegate;
            {
                auto data = std::make_shared<TermsSharedData>(state);
                Terms terms(&delegate, preCOPPA, level, std::nullopt, data, std::make_shared<DataStore>(""),
                            TermsBundle(""));
                MainQueue::Shared().RunPending();  // the download (no server: it fails) and the answers
                if (record)
                    terms.TermsUpdatedWithData(record->Copy());
                MainQueue::Shared().RunPending();
                (void)terms.IsDialogRequiredToBeDisplayed();
                (void)terms.UrlForTOS();
                (void)terms.UrlForEULA();
                (void)terms.UrlForPrivacyPolicy();
            }
            MainQueue::Shared().Clear();  // the fallback timer of a preCOPPA gate
            FUZZ_CHECK(delegate.dialogs <= 1);
            FUZZ_CHECK(delegate.answers <= 1);
        }
    }
}

}  // namespace fuzzsupport
