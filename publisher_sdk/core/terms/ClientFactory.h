#pragma once
// ClientFactory: one REST client per server root, shared by every request to
// that root, and the anonymous user id that the terms and offers requests
// carry ("ClientFactory_UserID" in the factory's DataStore; made once per
// store). A subclass sets the headers and the cache policy of each new
// client (TermsClientFactory for the terms server).
//
// RestClient: GET requests relative to a root, with the client's headers,
// answered on the main queue; optionally through a response cache in the
// Caches folder that serves a stored answer younger than the cache time-out
// instead of asking, and any stored answer when the server cannot be reached.
//
// Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DataStore;

class RestClient {
public:
    // What a GET gives: completed with a status, or not (no answer); fromCache
    // when the stored answer served.
    struct Response {
        bool completed = false;
        int status = 0;
        std::string body;
        bool fromCache = false;
    };
    using Completion = std::function<void(const Response&)>;

    explicit RestClient(std::string baseUrl);
    ~RestClient();

    const std::string& BaseUrl() const { return baseUrl_; }
    // Sets (replaces) a header of every request.
    void SetValueForHTTPHeaderField(const std::string& value, const std::string& name);
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    // Answers younger than this many seconds are served from the cache; 0: no cache.
    void SetCacheTimeoutInterval(double seconds) { cacheTimeout_ = seconds; }
    double CacheTimeoutInterval() const { return cacheTimeout_; }

    // GET of root + path ("application/json"); the completion runs on the main
    // queue. Answers the request's id for Cancel.
    uint64_t Get(const std::string& path, Completion completion);
    // The request's completion will not run (nothing for an id already answered).
    void Cancel(uint64_t requestId);
    // The requests not answered yet are dropped (their completions do not run).
    void CancelAllRequests();
    // Forgets every stored answer of this client.
    void InvalidateCache();

private:
    std::string CachePath(const std::string& url) const;
    bool ReadCache(const std::string& url, double& storedAt, std::string& body) const;
    void WriteCache(const std::string& url, const std::string& body) const;

    std::string baseUrl_;
    std::vector<std::pair<std::string, std::string>> headers_;
    double cacheTimeout_ = 0.0;
    std::map<uint64_t, uint64_t> outstanding_;  // request id -> the HTTP client's exchange
    uint64_t nextRequestId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ClientFactory {
public:
    static constexpr const char* kUserIdKey = "ClientFactory_UserID";

    // initWithBaseUrlString:dataStore:.
    ClientFactory(std::string baseUrlString, DataStore& dataStore);
    virtual ~ClientFactory();

    // A new UUID text (upper-case hexadecimal digits 8-4-4-4-12).
    static std::string GenerateUniqueString();
    // The machine field of the system's uname record.
    static std::string UnameForDevice();

    const std::string& UserID() const { return userID_; }
    const std::string& BaseUrlString() const { return baseUrlString_; }
    DataStore& GetDataStore() { return dataStore_; }

    // The client of the root, made (with the two hooks) on first use.
    RestClient& RkClientForBaseURLString(const std::string& root);

    // Splitting a full URL into the root its client serves and the path asked
    // of it. The relative path: the URL's path, escaped as URL text, then "?"
    // and its escaped query when it has a non-empty one. A text that is no
    // absolute http or https URL is a path as it stands (escaped).
    static std::string RelativePathForUrlString(const std::string& urlString);
    // The root of a URL: its scheme, host and port as the URL parser reads
    // them; the factory's own root for a text that is no absolute URL.
    std::string DomainForUrlString(const std::string& urlString) const;
    // With a relative path the caller chose: the factory's own root when the
    // path is the whole text, else the text without the path's last
    // occurrence (the text as it is when the path does not occur in it).
    std::string DomainForUrlString(const std::string& urlString, const std::string& relativePath) const;
    RestClient& ClientForUrlString(const std::string& urlString);
    RestClient& ClientForUrlString(const std::string& urlString, const std::string& relativePath);
    // A GET of the full URL, sent at once through the client of its root;
    // answers the client's request id.
    uint64_t RequestForUrlString(const std::string& urlString, RestClient::Completion completion);
    void CancelAllOutstandingRequests();
    void ClearAllClientCaches();

    virtual void SetCommonAttributesForClient(RestClient&) {}
    virtual void SetCommonCachePolicyForClient(RestClient&) {}

private:
    std::string baseUrlString_;
    DataStore& dataStore_;
    std::string userID_;
    std::map<std::string, std::unique_ptr<RestClient>> clientDict_;
};
