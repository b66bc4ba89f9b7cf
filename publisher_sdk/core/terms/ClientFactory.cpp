/*
 * Sends GET requests through one client per server root, and keeps the anonymous user id in the
 * store it is given. RequestForUrlString splits a full URL into root and path, finds or makes the
 * root's client, and lets Get join the two again. Get answers from a fresh stored file if it can;
 * otherwise it starts an exchange, and the callback stores a 2xx answer or falls back to an
 * expired one. All clients share a single cache folder, so each stored file carries its URL to
 * show whose it is.
 */
#include "publisher_sdk/core/terms/ClientFactory.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMUniqueId.h"
#include "publisher_sdk/core/LMUrlStrings.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <dirent.h>

namespace {

// A stored answer: one line of JSON ({"url", "storedAt", "size"}) and then the
// body's bytes as they came (any bytes: images and packages are cached too).
constexpr size_t kMaxCachedBodyBytes = 16 * 1024 * 1024;
// Added to the body limit when a file is read, so a body of exactly the maximum size still fits
// with its header.
constexpr size_t kMaxCacheHeaderBytes = 16 * 1024;

// The header of a stored answer, and where its body starts; discarded when
// the file holds no header line.
nlohmann::json ReadCacheHeader(const std::string& bytes, size_t& bodyStart)
{
    // The first newline ends the header, and later ones belong to the body. With a header of 80
    // bytes the newline is at 80 and the body starts at 81.
    const size_t end = bytes.find('\n');
    if (end == std::string::npos || end > kMaxCacheHeaderBytes)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    bodyStart = end + 1;
    // With exceptions turned off, malformed JSON also comes back as a discarded value, so callers
    // need one test for both failures.
    return nlohmann::json::parse(bytes.substr(0, end), nullptr, false);
}

}  // namespace

// --- RestClient ----------------------------------------------------------------------------------------------

RestClient::RestClient(std::string baseUrl) : baseUrl_(std::move(baseUrl))
{
}

RestClient::~RestClient()
{
    // The callbacks of running exchanges hold a raw pointer to this client. They are cancelled
    // here, and one that still ran after destruction would find its weak reference to alive_
    // expired and return.
    CancelAllRequests();
    *alive_ = false;
}

void RestClient::SetValueForHTTPHeaderField(const std::string& value, const std::string& name)
{
    // Names are compared byte for byte, so spellings that differ in case are separate entries. A
    // replaced header keeps its place in the order.
    for (auto& header : headers_) {
        if (header.first == name) {
            header.second = value;
            return;
        }
    }
    headers_.emplace_back(name, value);
}

std::string RestClient::CachePath(const std::string& url) const
{
    // Hashing turns any URL into a usable file name. The name cannot be turned back into the URL,
    // which is why the header repeats it.
    return ApplicationFolders::Caches() + "/lumeret_rest_cache/" + LMPrivateSession::HexHashForString(url) + ".cache";
}

bool RestClient::ReadCache(const std::string& url, double& storedAt, std::string& body) const
{
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(CachePath(url), bytes, kMaxCachedBodyBytes + kMaxCacheHeaderBytes))
        return false;
    size_t bodyStart = 0;
    const nlohmann::json entry = ReadCacheHeader(bytes, bodyStart);
    // The order matters: reading a missing key of a const JSON object is undefined, so contains
    // comes before each access. The URL comparison rejects another address with the same hash, and
    // the size comparison rejects a cut-off file: 100 bytes with the body at 81 must declare 19.
    if (entry.is_discarded() || !entry.is_object() || !entry.contains("url") || entry["url"] != url ||
        !entry.contains("storedAt") || !entry["storedAt"].is_number() || !entry.contains("size") ||
        !entry["size"].is_number_unsigned() || entry["size"].get<uint64_t>() != bytes.size() - bodyStart)
        return false;
    storedAt = entry["storedAt"].get<double>();
    body = bytes.substr(bodyStart);
    return true;
}

void RestClient::WriteCache(const std::string& url, const std::string& body) const
{
    if (body.size() > kMaxCachedBodyBytes)
        return;
    const std::string path = CachePath(url);
    // The address is text from our own requests; a byte that is no UTF-8 is
    // replaced rather than thrown on (the lookup then simply misses).
    const nlohmann::json entry = {{"url", url}, {"storedAt", LMClock::Now()}, {"size", uint64_t(body.size())}};
    // Without indentation the dump is a single line, and a newline inside the URL is escaped, so
    // the separator added below is the first one in the file.
    const std::string header = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (ServiceFiles::MakeFolder(path.substr(0, path.rfind('/')), 0700))
        ServiceFiles::WriteFileAtomically(path, header + "\n" + body, 0600);
}

uint64_t RestClient::Get(const std::string& path, Completion completion)
{
    const std::string url = baseUrl_ + path;
    double storedAt = 0.0;
    std::string cached;
    // An expired entry is kept as well, as the fallback for a failed exchange. A time-out of 0
    // turns off reading, and with it that fallback.
    const bool haveCached = cacheTimeout_ > 0.0 && ReadCache(url, storedAt, cached);
    // With a time-out of 300, an answer stored at 1000 serves at 1299 but no longer at 1300.
    if (haveCached && LMClock::Now() - storedAt < cacheTimeout_) {
        // Served from the cache: no exchange, so nothing to cancel (id 0).
        Response response{true, 200, cached, true};
        // Posted rather than called directly, so the completion never runs before Get has
        // returned.
        MainQueue::Shared().Post([completion, response] { completion(response); });
        return 0;
    }
    LMHttpRequest request;
    request.url = url;
    for (const auto& [name, value] : headers_)
        request.SetHeader(name, value);
    request.SetHeader("Accept", "application/json");
    // Copied so that a later change of the time-out does not affect whether this request's answer
    // is stored.
    const double timeout = cacheTimeout_;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t id = nextRequestId_++;
    const uint64_t exchange = LMHttpClient::Shared().Start(
        request, [this, alive, id, url, completion, haveCached, cached, timeout](const LMHttpResponse& answer) {
            if (alive.expired())
                return;
            // Removed before the completion runs, so cancelling this id from inside it does
            // nothing.
            outstanding_.erase(id);
            Response response;
            if (answer.completed) {
                // An error status such as 404 or 500 is still an answer: it is passed on as it
                // came, is not stored, and does not bring back the expired copy.
                response = Response{true, answer.status, answer.body, false};
                if (timeout > 0.0 && answer.status >= 200 && answer.status < 300)
                    WriteCache(url, answer.body);
            } else if (haveCached) {
                // The server cannot be reached: the stored answer serves.
                response = Response{true, 200, cached, true};
            }
            // Comes last, with no member used afterwards.
            completion(response);
        });
    // The exchange number exists only once Start has returned. This relies on the callback running
    // later, since its erase would otherwise come before this insertion.
    outstanding_.emplace(id, exchange);
    return id;
}

void RestClient::Cancel(uint64_t requestId)
{
    const auto found = outstanding_.find(requestId);
    if (found == outstanding_.end())
        return;
    LMHttpClient::Shared().Cancel(found->second);
    outstanding_.erase(found);
}

void RestClient::CancelAllRequests()
{
    for (const auto& [id, exchange] : outstanding_)
        LMHttpClient::Shared().Cancel(exchange);
    outstanding_.clear();
}

void RestClient::InvalidateCache()
{
    const std::string folder = ApplicationFolders::Caches() + "/lumeret_rest_cache";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Names are gathered first and files removed after closedir, so the folder does not change
    // while it is being listed.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".cache") == 0)
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        std::string bytes;
        if (!ServiceFiles::ReadWholeFile(folder + "/" + name, bytes, kMaxCachedBodyBytes + kMaxCacheHeaderBytes))
            continue;
        size_t bodyStart = 0;
        const nlohmann::json entry = ReadCacheHeader(bytes, bodyStart);
        // The folder holds files of other roots too, so a file goes only when its recorded URL
        // begins with this client's root. Files that cannot be read or parsed stay.
        const bool ours = !entry.is_discarded() && entry.is_object() && entry.contains("url") &&
                          entry["url"].is_string() && entry["url"].get<std::string>().rfind(baseUrl_, 0) == 0;
        if (ours)
            ServiceFiles::RemoveFile(folder + "/" + name);
    }
}

// --- ClientFactory -------------------------------------------------------------------------------------------

ClientFactory::ClientFactory(std::string baseUrlString, DataStore& dataStore)
    : baseUrlString_(std::move(baseUrlString)), dataStore_(dataStore)
{
    // A missing, non-text or empty value counts as no id, and a new one is then made and written
    // out at once, so that a later factory on the same store finds it.
    const LMValue stored = dataStore_.Get(kUserIdKey);
    if (stored.IsString() && !stored.AsString().empty()) {
        userID_ = stored.AsString();
        return;
    }
    userID_ = GenerateUniqueString();
    dataStore_.Set(kUserIdKey, LMValue::String(userID_));
    dataStore_.WriteToFileAndWait(false);
}

ClientFactory::~ClientFactory()
{
    CancelAllOutstandingRequests();
}

std::string ClientFactory::GenerateUniqueString()
{
    return LMUniqueId::NewUUIDString();
}

std::string ClientFactory::UnameForDevice()
{
    return DeviceInfo::Current().MachineName();
}

RestClient& ClientFactory::RkClientForBaseURLString(const std::string& root)
{
    // The lookup inserts an empty pointer for a new root, which marks it as not yet made. The
    // hooks run here rather than in the constructor, where a subclass's overrides would not be
    // reached. Entries are never removed, so the returned reference holds as long as the factory.
    std::unique_ptr<RestClient>& client = clientDict_[root];
    if (!client) {
        client = std::make_unique<RestClient>(root);
        SetCommonAttributesForClient(*client);
        SetCommonCachePolicyForClient(*client);
    }
    return *client;
}

std::string ClientFactory::RelativePathForUrlString(const std::string& urlString)
{
    std::string path;
    std::string query;
    // Path and query are escaped separately and the question mark is added afterwards, so it stays
    // a separator: /v1/terms with lang=en gives /v1/terms?lang=en.
    if (!LMUrl::SplitPathAndQuery(urlString, path, query))
        return LMUrlStrings::EscapeUrlText(urlString);
    std::string relative = LMUrlStrings::EscapeUrlText(path);
    if (!query.empty())
        relative += "?" + LMUrlStrings::EscapeUrlText(query);
    return relative;
}

std::string ClientFactory::DomainForUrlString(const std::string& urlString) const
{
    std::string root;
    return LMUrl::Root(urlString, root) ? root : baseUrlString_;
}

std::string ClientFactory::DomainForUrlString(const std::string& urlString, const std::string& relativePath) const
{
    // Tested first, because removing the whole text would leave an empty root.
    if (relativePath == urlString)
        return baseUrlString_;
    // An empty path would match at the end of the text, so it is treated as not found. Searching
    // from the end spares an earlier match: taking /a from host/a/x/a leaves host/a/x.
    const size_t at = relativePath.empty() ? std::string::npos : urlString.rfind(relativePath);
    if (at == std::string::npos)
        return urlString;
    return urlString.substr(0, at) + urlString.substr(at + relativePath.size());
}

RestClient& ClientFactory::ClientForUrlString(const std::string& urlString)
{
    return RkClientForBaseURLString(DomainForUrlString(urlString));
}

RestClient& ClientFactory::ClientForUrlString(const std::string& urlString, const std::string& relativePath)
{
    return RkClientForBaseURLString(DomainForUrlString(urlString, relativePath));
}

uint64_t ClientFactory::RequestForUrlString(const std::string& urlString, RestClient::Completion completion)
{
    // Both helpers treat a text that is no absolute URL alike: the factory's own root is asked,
    // with the whole text as the path.
    return ClientForUrlString(urlString).Get(RelativePathForUrlString(urlString), std::move(completion));
}

void ClientFactory::CancelAllOutstandingRequests()
{
    for (auto& [root, client] : clientDict_)
        client->CancelAllRequests();
}

void ClientFactory::ClearAllClientCaches()
{
    // Reaches the roots that already have a client in this factory. Running requests are not
    // cancelled and may store their answers again.
    for (auto& [root, client] : clientDict_)
        client->InvalidateCache();
}
