/*
 * Sends web requests and keeps each one in the data store until it is answered or given up. GetUrl
 * queues, saves and sends; Finished removes the request or leaves it for another try, then saves
 * again. RetryCachedItems sends the kept ones at construction and when a reachability notification
 * finds the host reachable. The shared state is requests_: its content is what gets saved, and an
 * answer for a request no longer in it is ignored.
 */
#include "publisher_sdk/offers/FireAndForget.h"

#include "publisher_sdk/offers/OffersHTTP.h"

#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMUrlStrings.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"

#include <algorithm>

namespace {

// Plain URL text: printable ASCII without blanks (what EscapeUrlText gives).
bool IsPlainUrlText(const std::string& text)
{
    // Bytes from 0x80 up fail whether char is signed (negative, so not above 0x20) or unsigned
    // (not below 0x7f).
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

// --- FireAndForgetRequest -----------------------------------------------------------------------------------------

bool FireAndForgetRequest::SetUrl(const std::string& address, const std::map<std::string, std::string>& params)
{
    LMUrlParts parts;
    std::string root;
    std::string path;
    std::string query;
    if (!LMUrl::Parse(address, parts) || !LMUrl::Root(address, root) || !LMUrl::SplitPathAndQuery(address, path, query))
        return false;
    // The last path segment goes to urlPath_ and all before it to urlBase_: path "/a/b" with query
    // "q=1" and parameter x = 2 gives a base ending in "/a/" and the path "/b?q=1&x=2". The
    // parameters come from a map, so they follow in name order.
    const size_t slash = path.rfind('/');
    const std::string last = path.substr(slash + 1);
    urlBase_ = LMUrlStrings::EscapeUrlText(root + path.substr(0, slash + 1));
    std::string fullQuery = query.empty() ? std::string() : LMUrlStrings::EscapeUrlText(query);
    for (const auto& [name, value] : params) {
        if (!fullQuery.empty())
            fullQuery += "&";
        fullQuery += LMUrlStrings::EscapeQueryComponent(name) + "=" + LMUrlStrings::EscapeQueryComponent(value);
    }
    urlPath_ = "/" + LMUrlStrings::EscapeUrlText(last) + (fullQuery.empty() ? std::string() : "?" + fullQuery);
    return true;
}

std::string FireAndForgetRequest::FullUrl() const
{
    // The base from SetUrl ends in "/" and the path starts with one; dropping one of them avoids
    // "/a//b".
    if (!urlBase_.empty() && urlBase_.back() == '/')
        return urlBase_.substr(0, urlBase_.size() - 1) + urlPath_;
    return urlBase_ + urlPath_;
}

void FireAndForgetRequest::EncodeWithCoder(LMDictionary& coder) const
{
    coder["urlBase"] = LMValue::String(urlBase_);
    coder["urlPath"] = LMValue::String(urlPath_);
    coder["retryCount"] = LMValue::Int(retryCount_);
}

std::shared_ptr<FireAndForgetRequest> FireAndForgetRequest::FromFields(const LMDictionary& fields)
{
    const LMValue base = LMDictionaryGet(fields, "urlBase");
    const LMValue path = LMDictionaryGet(fields, "urlPath");
    const LMValue retries = LMDictionaryGet(fields, "retryCount");
    // Stored strings go into a request without being escaped again, so their type and form are
    // checked here. A missing count is accepted and read as 0.
    if (!base.IsString() || !path.IsString() || (!retries.IsNil() && !retries.IsNumber()))
        return nullptr;
    LMUrlParts parts;
    if (!LMUrl::Parse(base.AsString(), parts) || !IsPlainUrlText(base.AsString()) || path.AsString().empty() ||
        path.AsString()[0] != '/' || !IsPlainUrlText(path.AsString()))
        return nullptr;
    const int64_t count = retries.IsNil() ? 0 : retries.AsInt();
    // A request retried as often as allowed was given up.
    if (count > FireAndForgetManager::kMaxRetries)
        return nullptr;
    // The upper limit is checked before the count is narrowed to 32 bits; a negative count becomes
    // 0.
    return std::make_shared<FireAndForgetRequest>(base.AsString(), path.AsString(),
                                                  int32_t(std::max<int64_t>(count, 0)));
}

// --- FireAndForgetManager -----------------------------------------------------------------------------------------

void FireAndForgetManager::RegisterArchiveClasses()
{
    LMKeyedArchive::RegisterClass(FireAndForgetRequest::kClassName,
                                  [](const LMDictionary& coder) -> std::shared_ptr<LMArchivable> {
                                      return FireAndForgetRequest::FromFields(coder);
                                  });
}

FireAndForgetManager::FireAndForgetManager(DataStore& dataStore, OffersClientFactory* clientFactory,
                                           const std::string& reachabilityHost)
    : dataStore_(dataStore), clientFactory_(clientFactory)
{
    // Loading comes first so that the retry sees the requests of the previous run. They are sent
    // at once, each with its count raised by one, without waiting for a reachability notification.
    LoadFromStorage();
    RetryCachedItems();
    reachability_.reset(NetworkReachability::CreateForHostName(reachabilityHost));
    if (reachability_) {
        NotificationCenter::Default().AddObserver(
            this, NetworkReachability::kChangedNotification, nullptr, [this](const Notification&) {
                if (reachability_->CurrentStatus() != NetworkReachability::NOT_REACHABLE)
                    RetryCachedItems();
            });
    }
}

FireAndForgetManager::~FireAndForgetManager()
{
    // The observer goes first so that no notification starts a retry during teardown. Cancelled
    // requests stay in requests_ and are therefore part of the final write.
    NotificationCenter::Default().RemoveObserver(this);
    *alive_ = false;
    for (const FireAndForgetRequestRef& request : requests_)
        if (request->exchange_ != 0)
            LMHttpClient::Shared().Cancel(request->exchange_);
    SaveToStorageAndWait(true);
}

std::vector<FireAndForgetRequestRef> FireAndForgetManager::RequestsFromStoredValue(const LMValue& stored)
{
    std::vector<FireAndForgetRequestRef> requests;
    if (!stored.IsArray())
        return requests;
    for (const LMValue& item : *stored.ArrayRef()) {
        // Only entries that could be decoded count towards the limit; a longer list keeps its
        // first ones.
        if (requests.size() == kMaxQueued)
            break;
        FireAndForgetRequestRef request = item.ObjectAs<FireAndForgetRequest>();
        if (!request && item.IsObject() && item.ObjectRef()->ArchiveClassName() == FireAndForgetRequest::kClassName) {
            // Read before the class was registered: decode its fields now.
            LMDictionary fields;
            item.ObjectRef()->EncodeWithCoder(fields);
            request = FireAndForgetRequest::FromFields(fields);
        }
        // A fresh object carries just the address parts and the count, so no exchange state comes
        // along from the stored one.
        if (request)
            requests.push_back(
                std::make_shared<FireAndForgetRequest>(request->UrlBase(), request->UrlPath(), request->RetryCount()));
    }
    return requests;
}

bool FireAndForgetManager::SaveToStorageAndWait(bool wait)
{
    // A list of copies: the store archives what it holds now, and later
    // changes of the set never reach a write under way.
    auto list = std::make_shared<LMArray>();
    for (const FireAndForgetRequestRef& request : requests_)
        list->push_back(LMValue::Object(
            std::make_shared<FireAndForgetRequest>(request->UrlBase(), request->UrlPath(), request->RetryCount())));
    dataStore_.Set(kStoreKey, LMValue::Array(list));
    return dataStore_.WriteToFileAndWait(wait);
}

void FireAndForgetManager::LoadFromStorage()
{
    const LMValue stored = dataStore_.Get(kStoreKey);
    if (stored.IsArray())
        requests_ = RequestsFromStoredValue(stored);
}

bool FireAndForgetManager::GetUrl(const std::string& address, const std::map<std::string, std::string>& params)
{
    auto request = std::make_shared<FireAndForgetRequest>();
    if (!request->SetUrl(address, params))
        return false;
    // A full queue drops its oldest request, even one under way, whose answer Finished then
    // ignores.
    if (requests_.size() >= kMaxQueued)
        requests_.erase(requests_.begin());
    requests_.push_back(request);
    // Kept before it is sent: a request under way when the program ends goes
    // out at the next launch.
    SaveToStorageAndWait(false);
    Send(request);
    return true;
}

void FireAndForgetManager::RetryCachedItems()
{
    // The loop runs over a copy, so a change to requests_ while sending cannot invalidate it.
    const std::vector<FireAndForgetRequestRef> requests = requests_;
    for (const FireAndForgetRequestRef& request : requests) {
        // A request under way is skipped, or it would be sent and counted twice. The first send by
        // GetUrl leaves the count at 0, so the count is of retries, not of sends.
        if (request->RequestOutstanding())
            continue;
        ++request->retryCount_;
        Send(request);
    }
}

size_t FireAndForgetManager::RequestsUnderWay() const
{
    return size_t(std::count_if(requests_.begin(), requests_.end(),
                                [](const FireAndForgetRequestRef& request) { return request->RequestOutstanding(); }));
}

void FireAndForgetManager::Send(const FireAndForgetRequestRef& request)
{
    // Marked before the exchange starts, so that RetryCachedItems passes over it until the answer
    // clears the mark.
    request->requestOutstanding_ = true;
    LMHttpRequest http;
    http.url = request->FullUrl();
    if (clientFactory_)
        for (const auto& [name, value] : clientFactory_->HeadersForUrl(http.url))
            http.SetHeader(name, value);
    std::weak_ptr<bool> alive = alive_;
    // The callback holds the request itself, so its fields can be reset even after the manager has
    // dropped it; only the call to Finished needs the manager alive.
    request->exchange_ = LMHttpClient::Shared().Start(http, [this, alive, request](const LMHttpResponse& answer) {
        request->requestOutstanding_ = false;
        request->exchange_ = 0;
        if (!alive.expired())
            Finished(request, answer);
    });
}

void FireAndForgetManager::Remove(const FireAndForgetRequestRef& request)
{
    requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

void FireAndForgetManager::Finished(const FireAndForgetRequestRef& request, const LMHttpResponse& answer)
{
    if (std::find(requests_.begin(), requests_.end(), request) == requests_.end())
        return;
    // Delivered means that the server answered, not that it agreed: unless the answer is final, a
    // 404 counts and is announced, while a 503 or an incomplete exchange leaves the request for a
    // later retry.
    const bool delivered = answer.completed && !(answer.status >= 500 && answer.status <= 599) && !answer.final;
    if (!delivered) {
        // An answer that can never be taken (too large, sent elsewhere) is given up at once.
        if (request->RetryCount() >= kMaxRetries || answer.final)
            Remove(request);
        SaveToStorageAndWait(false);
        return;
    }
    // The request leaves the list before observers are told, so a GetUrl call made by one of them
    // works on the updated queue.
    Remove(request);
    SaveToStorageAndWait(false);
    const std::string url = request->FullUrl();
    nlohmann::json info = {{"status", answer.status}, {"url", url}};
    // An empty or oversized body is passed on as null, so observers have to check it before
    // reading text.
    if (answer.body.empty() || answer.body.size() > kMaxBodyBytes)
        info["body"] = nullptr;
    else
        info["body"] = answer.body;
    // The full address is the notification's name: observers must register under exactly what
    // FullUrl gives, with escapes applied and the added parameters in name order.
    NotificationCenter::Default().Post(url, this, std::move(info));
}
