#pragma once
// TermsHTTP: the terms client. It asks the terms server for the latest terms
// record with one GET of
//
//   /getLatest/<country>/<accepted version>/offers-2.6-443,darazuvu-1.2/
//             <bundle id>/iOS/<preCOPPA true|false>/<age on accept>/<level name>
//
// (country: the store's "shared_countryCode" when it is two or three letters,
// else "unknown"; version and age from the stored state, "0" when absent;
// level: "fullyCompliant", "ageSensitive", "ageGated", or "unknownLevel";
// every segment percent-escaped). The headers are "x-lumeret-sdk",
// "x-lumeret-userid", "x-lumeret-countrycode" (only for a valid code) and
// "x-lumeret-uname", then the gate's "Accept-Language". Answers are cached
// for 14 days (TermsClientFactory): a stored answer younger than that is
// used without asking, and any stored answer when the server is unreachable.
//
// A mapped answer stores its country code (when valid) and goes to the
// delegate; failures go nowhere but TermsDownloadFailed (which the gate uses
// for its fallback only). Nothing is retried.
//
// Main thread; answers arrive on the main queue.

#include "publisher_sdk/core/terms/ClientFactory.h"

#include <map>
#include <memory>
#include <string>

class DataStore;
class TermsServerData;

class TermsHTTPDelegate {
public:
    virtual ~TermsHTTPDelegate() = default;
    virtual void TermsUpdatedWithData(const std::shared_ptr<TermsServerData>& data) = 0;
    virtual void TermsDownloadFailed() {}
};

class TermsClientFactory : public ClientFactory {
public:
    static constexpr double kCacheTimeoutSeconds = 1209600.0;

    using ClientFactory::ClientFactory;
    void SetCommonAttributesForClient(RestClient& client) override;
    void SetCommonCachePolicyForClient(RestClient& client) override;
};

class TermsHTTP {
public:
    static constexpr const char* kSdkName = "offers-2.6-443,darazuvu-1.2";

    TermsHTTP(TermsHTTPDelegate* delegate, DataStore& dataStore, bool preCOPPA, int complianceLevel,
              const std::map<std::string, std::string>& additionalHttpHeaders);
    ~TermsHTTP();

    // The request path of a download now.
    std::string RequestPath() const;
    void DownloadLatestTerms();
    void CancelAllOutstandingRequests();
    void ClearData();

    static std::string ComplianceLevelName(int level);

private:
    void OnAnswer(const RestClient::Response& response);

    TermsHTTPDelegate* delegate_;
    std::string termsBaseURLString_;
    DataStore& dataStore_;
    TermsClientFactory clientFactory_;
    RestClient* client_;
    bool preCOPPA_;
    int complianceLevel_;
};
