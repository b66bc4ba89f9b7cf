#pragma once
// The web analytics stream: each report is a screen name built as a path,
// sent as a screen view (page views on), an event (events on), or both, with
// custom dimensions that repeat the path's parts. Hits are queued and sent
// every kDispatchSeconds, on FlushEvents and when the stream goes; each is
// one GET of "<analytics host>/collect" with the measurement fields as the
// query ("v", "tid", "cid", "t" screenview or event, "cd" the path, "cdN"
// dimensions, "ec"/"ea"/"el"/"ev" of events, and the tracker's fields "an",
// "av", "aid", "aip", "sf" with dimensions 1 to 5 and 14), through the
// session's fire-and-forget queue.
//
//   offer hit        /<category>/<event>/<name>/<image>/<position>/<split>
//   embed hit        /embed/<action>[/<destination>]/<source>   (both escaped)
//   conversion hit   /offer/conversion/<source>/<app>[/<image>/<split>]
//   advertising id   /user/availability/advertisingid/<true|false>
//
// A missing name, image or split group is written "unknown".
//
// Main thread.

#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FireAndForgetManager;

class OffersTelemetryGoogle : public OffersTelemetry {
public:
    static constexpr double kDispatchSeconds = 10.0;
    static constexpr const char* kCollectPath = "/collect";
    using Fields = std::map<std::string, std::string>;

    struct Options {
        std::string appId;
        std::string appName;  // empty: appId
        std::string bundleVersion;
        std::optional<std::string> webAppVersion;
        bool doEvents = false;
        bool doPageViews = false;
        int32_t sampleRate = 0;
        std::string googleAccount;  // empty: the hosts' default tracking id
        std::string clientId;
    };

    OffersTelemetryGoogle(const Options& options, FireAndForgetManager& queue);
    // Sends what is queued.
    ~OffersTelemetryGoogle() override;

    const Fields& TrackerFields() const { return tracker_; }
    const std::string& LastUsedEmbedUrl() const { return lastUsedEmbedUrl_; }
    // The hits not sent yet, each its whole field set.
    const std::vector<Fields>& QueuedHits() const { return queued_; }

    void LogDisplayEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogReleaseEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogCloseEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogActivateEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogAppstoreOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogWebpageOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialCloseEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialClickThruEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogEmbedOpenForUrl(const std::string& url) override;
    void LogEmbedCloseForUrl(const std::string& url) override;
    void LogEmbedActivateForGameId(const std::string& storeId) override;
    void LogEmbedActivateForUrl(const std::string& url) override;
    void LogEmbedActivateForFacebook() override;
    void LogEmbedActivateForTwitter() override;
    void LogPurchaseConversionEventWithData(const nlohmann::json& conversion) override;
    void LogAdvertisingIdAvailabilityEvent() override;
    void FlushEvents() override;

    // The common reports.
    void LogEventForOffer(const OfferData& offer, const nlohmann::json& data, const std::string& event,
                          const std::string& category);
    void LogEventForEmbed(const std::string& action, const std::string& destination, const std::string& source);

private:
    struct Event {
        std::string category, action, label;
        std::optional<int64_t> value;
    };
    // Screen view and/or event of one report.
    void Report(const std::string& path, const std::vector<std::pair<int, std::string>>& dimensions,
                const Event& event);
    void Queue(Fields hit);
    void ScheduleDispatch();

    Options options_;
    FireAndForgetManager& queue_;
    Fields tracker_;
    std::vector<Fields> queued_;
    std::string lastUsedEmbedUrl_;
    LMTimer::Id dispatchTimer_ = 0;
};
