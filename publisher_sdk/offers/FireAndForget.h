#pragma once
// The fire-and-forget request queue: small GET requests (telemetry) whose
// answers matter little but whose delivery does. A queued request is sent at
// once and kept in the session's data store ("FireAndForgetManager_set")
// from the moment it is queued until it is delivered or given up, so a
// request still under way when the program ends is sent again at the next
// launch. Kept requests are sent again when a queue is created and whenever
// the network becomes reachable; after kMaxRetries failed retries a request
// is dropped. Any answer but a 5xx counts as delivered; for each delivered
// request the queue posts a notification named by the request's address
// (sender: the queue; user info {"status", "url", "body"}, body null when
// the answer had none).
//
// The stored set is a list of "FireAndForgetHTTP" objects ({"urlBase",
// "urlPath", "retryCount"}); reading it keeps only requests to an http(s)
// address with a path of plain URL text, at most kMaxQueued of them. The
// store is written from a copy of the set taken on the main thread.
//
// One queue per offers session. Main thread.

#include "publisher_sdk/core/LMValue.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DataStore;
class NetworkReachability;
class OffersClientFactory;
struct LMHttpResponse;

// One request (FireAndForgetHTTP).
class FireAndForgetRequest : public LMArchivable {
public:
    static constexpr const char* kClassName = "FireAndForgetHTTP";

    FireAndForgetRequest() = default;
    FireAndForgetRequest(std::string urlBase, std::string urlPath, int32_t retryCount)
        : urlBase_(std::move(urlBase)), urlPath_(std::move(urlPath)), retryCount_(retryCount)
    {
    }

    // Splits an address into its base (up to and including the last "/" of
    // its path) and "/<last component>", with "?" and the parameters (and any
    // query the address had) as URL query text. False for no http(s) address.
    bool SetUrl(const std::string& address, const std::map<std::string, std::string>& params);

    const std::string& UrlBase() const { return urlBase_; }
    const std::string& UrlPath() const { return urlPath_; }
    int32_t RetryCount() const { return retryCount_; }
    // The address as sent: the base followed by the path.
    std::string FullUrl() const;
    bool RequestOutstanding() const { return requestOutstanding_.load(); }

    // A stored request: the three fields, checked. Null when they are unusable.
    static std::shared_ptr<FireAndForgetRequest> FromFields(const LMDictionary& fields);

    std::string ArchiveClassName() const override { return kClassName; }
    void EncodeWithCoder(LMDictionary& coder) const override;

private:
    friend class FireAndForgetManager;

    std::string urlBase_;
    std::string urlPath_;
    int32_t retryCount_ = 0;
    std::atomic<bool> requestOutstanding_{false};
    uint64_t exchange_ = 0;
};
using FireAndForgetRequestRef = std::shared_ptr<FireAndForgetRequest>;

class FireAndForgetManager {
public:
    static constexpr const char* kStoreKey = "FireAndForgetManager_set";
    static constexpr int32_t kMaxRetries = 3;
    static constexpr size_t kMaxQueued = 256;
    static constexpr size_t kMaxBodyBytes = 256 * 1024;

    // Registers the stored request's class with the keyed archive (start-up).
    static void RegisterArchiveClasses();

    // Loads the stored set and sends it again. The factory lends its
    // clients' headers (none: requests go without them). With a reachability
    // host, a change to reachable sends the kept requests again.
    FireAndForgetManager(DataStore& dataStore, OffersClientFactory* clientFactory,
                         const std::string& reachabilityHost = std::string());
    // Writes the set, waiting for the write; answers arriving later are dropped.
    ~FireAndForgetManager();
    FireAndForgetManager(const FireAndForgetManager&) = delete;
    FireAndForgetManager& operator=(const FireAndForgetManager&) = delete;

    // Queues one GET, writes the set (in the background) and sends it.
    // False for no http(s) address.
    bool GetUrl(const std::string& address, const std::map<std::string, std::string>& params = {});
    bool SaveToStorageAndWait(bool wait);
    void LoadFromStorage();
    // Sends every kept request again (skipping those under way).
    void RetryCachedItems();
    // The requests not delivered nor given up, oldest first.
    const std::vector<FireAndForgetRequestRef>& Requests() const { return requests_; }
    size_t RequestsUnderWay() const;

    // The requests of a stored value (a list of FireAndForgetHTTP objects), checked.
    static std::vector<FireAndForgetRequestRef> RequestsFromStoredValue(const LMValue& stored);

private:
    void Send(const FireAndForgetRequestRef& request);
    void Finished(const FireAndForgetRequestRef& request, const LMHttpResponse& answer);
    void Remove(const FireAndForgetRequestRef& request);

    DataStore& dataStore_;
    OffersClientFactory* clientFactory_;
    std::vector<FireAndForgetRequestRef> requests_;
    std::unique_ptr<NetworkReachability> reachability_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
