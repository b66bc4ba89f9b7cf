#include "LMHttpClient.h"

#include "LMDebugLog.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace {

std::once_flag gCurlInit;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Transfer {
    // The connection's socket: the kept one the handle last used, or the
    // new one it opens for this exchange.
    curl_socket_t socket = CURL_SOCKET_BAD;
    std::string body;
    std::vector<std::string> setCookies;
    bool tooLarge = false;
    const std::atomic<bool>* stop = nullptr;
};

// Our end of a connection acknowledges what it received at once. A host that
// writes its answer in two pieces (the headers, then the body) without
// TCP_NODELAY holds the second piece until the first is acknowledged, and on
// a kept connection the kernel delays that acknowledgement by up to 40 ms,
// waiting for data of ours to carry it; no data of ours comes. Leaving the
// delayed mode sends the pending acknowledgement now; the kernel may enter
// it again later, so this runs whenever a piece of the answer has arrived.
void AcknowledgeAtOnce(curl_socket_t socket)
{
    if (socket == CURL_SOCKET_BAD)
        return;
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

// A new connection's socket: requests go out at once (no small-packet delay)
// and what arrives is acknowledged at once.
int OnSocketOptions(void* context, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<Transfer*>(context)->socket = socket;
        const int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        AcknowledgeAtOnce(socket);
    }
    return CURL_SOCKOPT_OK;
}

size_t OnData(char* data, size_t size, size_t count, void* context)
{
    Transfer& transfer = *static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer.body.size() + bytes > LMHttpClient::kMaxResponseBytes) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    AcknowledgeAtOnce(transfer.socket);
    return bytes;
}

// Keeps the "Set-Cookie" values of the answer's headers.
size_t OnHeader(char* data, size_t size, size_t count, void* context)
{
    Transfer& transfer = *static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    // The blank line that ends a header block: the body may be waiting for our acknowledgement.
    if (bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n'))
        AcknowledgeAtOnce(transfer.socket);
    static constexpr char kName[] = "set-cookie:";
    constexpr size_t kNameSize = sizeof(kName) - 1;
    if (bytes > kNameSize && transfer.setCookies.size() < 64) {
        const std::string line(data, bytes);
        if (Lower(line.substr(0, kNameSize)) == kName) {
            size_t start = kNameSize;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                ++start;
            size_t end = line.size();
            while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n'))
                --end;
            transfer.setCookies.push_back(line.substr(start, end - start));
        }
    }
    return bytes;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const Transfer& transfer = *static_cast<Transfer*>(context);
    return transfer.stop && transfer.stop->load() ? 1 : 0;
}

// One request without following redirects, on a handle that may hold open
// connections from earlier requests. The reset clears every option the
// earlier request set (and its pointers into that request's data) but keeps
// the connections, so each option below is set again for this request.
LMHttpResponse PerformOnce(CURL* curl, const LMHttpRequest& request, std::string& redirect,
                           const std::atomic<bool>* stop)
{
    LMHttpResponse response;
    response.finalUrl = request.url;
    Transfer transfer;
    // The socket of the connection the handle kept (bad when it kept none);
    // a new connection replaces it before any byte is exchanged.
    curl_socket_t kept = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &kept) == CURLE_OK)
        transfer.socket = kept;
    curl_easy_reset(curl);
    transfer.stop = stop;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before a body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &OnSocketOptions);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirect = location;
    // The status is kept when the exchange broke off after it (a cut-off 404 answer).
    response.status = int(status);
    response.setCookies = std::move(transfer.setCookies);
    if (result == CURLE_OK) {
        response.completed = true;
        response.body = std::move(transfer.body);
    } else {
        response.error = transfer.tooLarge ? "the answer is too large" : curl_easy_strerror(result);
        response.final = transfer.tooLarge;
    }
    curl_slist_free_all(headers);
    return response;
}

LMHttpResponse PerformFollowingRedirects(CURL* curl, LMHttpRequest request, const std::atomic<bool>* stop)
{
    LMUrlParts origin;
    if (!LMUrl::Parse(request.url, origin) || !LMUrl::IsAllowedTransport(origin)) {
        LMHttpResponse refused;
        refused.finalUrl = request.url;
        refused.error = "only https (or http to this machine) is spoken";
        return refused;
    }
    std::vector<std::string> setCookies;
    for (int hop = 0;; ++hop) {
        std::string redirect;
        LMHttpResponse response = PerformOnce(curl, request, redirect, stop);
        setCookies.insert(setCookies.end(), response.setCookies.begin(), response.setCookies.end());
        response.setCookies = setCookies;
        const bool redirected =
            response.completed && response.status >= 300 && response.status < 400 && !redirect.empty();
        if (!redirected)
            return response;
        response.location = redirect;
        if (!request.followRedirects)
            return response;
        LMUrlParts next;
        if (!LMUrl::Parse(redirect, next) || !LMUrl::SameOrigin(origin, next)) {
            response.error = "a redirect to another host is refused";
            response.final = true;
            return response;
        }
        if (hop + 1 >= LMHttpClient::kMaxRedirects) {
            response.error = "too many redirects";
            return response;
        }
        // 301, 302 and 303 turn a POST into a GET, as browsers do; 307 and 308 keep it.
        if (response.status != 307 && response.status != 308 && request.method == "POST") {
            request.method = "GET";
            request.body.clear();
        }
        request.url = redirect;
    }
}

}  // namespace

// --- requests and URLs ----------------------------------------------------------------------------

void LMHttpRequest::SetHeader(const std::string& name, const std::string& value)
{
    // A CR, LF or NUL would end the header and start another: such a value is not sent.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        LMErrorLog("%s the header %s holds a line break and is not sent", kLumeretErrorPrefix, name.c_str());
        return;
    }
    const std::string key = Lower(name);
    for (auto& header : headers) {
        if (Lower(header.first) == key) {
            header.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::optional<std::string> LMHttpRequest::Header(const std::string& name) const
{
    const std::string key = Lower(name);
    for (const auto& header : headers)
        if (Lower(header.first) == key)
            return header.second;
    return std::nullopt;
}

namespace LMUrl {

namespace {

// The URL parser's parts of an absolute http or https URL, as they stand
// in the text (nothing decoded); spaces only when allowed.
struct ParsedUrl {
    LMUrlParts parts;
    std::string path;
    std::string query;
};

std::string TakePart(CURLU* handle, CURLUPart which)
{
    char* text = nullptr;
    std::string part;
    if (curl_url_get(handle, which, &text, 0) == CURLUE_OK && text)
        part = text;
    curl_free(text);
    return part;
}

bool ParseUrl(const std::string& url, ParsedUrl& parsed, bool allowSpace)
{
    CURLU* handle = curl_url();
    if (!handle)
        return false;
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(),
                           CURLU_NON_SUPPORT_SCHEME | (allowSpace ? CURLU_ALLOW_SPACE : 0)) == CURLUE_OK;
    if (ok) {
        parsed.parts.scheme = Lower(TakePart(handle, CURLUPART_SCHEME));
        parsed.parts.host = Lower(TakePart(handle, CURLUPART_HOST));
        const std::string port = TakePart(handle, CURLUPART_PORT);
        parsed.parts.port = port.empty() ? 0 : std::atoi(port.c_str());
        parsed.path = TakePart(handle, CURLUPART_PATH);
        parsed.query = TakePart(handle, CURLUPART_QUERY);
        ok = (parsed.parts.scheme == "http" || parsed.parts.scheme == "https") && !parsed.parts.host.empty();
    }
    curl_url_cleanup(handle);
    return ok;
}

}  // namespace

bool Parse(const std::string& url, LMUrlParts& parts)
{
    ParsedUrl parsed;
    if (!ParseUrl(url, parsed, false))
        return false;
    parts = parsed.parts;
    return true;
}

bool Root(const std::string& url, std::string& root)
{
    ParsedUrl parsed;
    if (!ParseUrl(url, parsed, true))
        return false;
    const std::string host = parsed.parts.host.find(':') != std::string::npos && parsed.parts.host.front() != '['
                                 ? "[" + parsed.parts.host + "]"
                                 : parsed.parts.host;
    root = parsed.parts.scheme + "://" + host;
    if (parsed.parts.port)
        root += ":" + std::to_string(parsed.parts.port);
    return true;
}

bool SplitPathAndQuery(const std::string& url, std::string& path, std::string& query)
{
    ParsedUrl parsed;
    if (!ParseUrl(url, parsed, true))
        return false;
    path = parsed.path.empty() ? "/" : parsed.path;
    query = parsed.query;
    return true;
}

bool IsLoopbackHost(const std::string& host)
{
    return NetworkReachability::IsLoopbackHostName(host);
}

bool IsAllowedTransport(const LMUrlParts& parts)
{
    return parts.scheme == "https" || (parts.scheme == "http" && IsLoopbackHost(parts.host));
}

bool SameOrigin(const LMUrlParts& a, const LMUrlParts& b)
{
    auto port = [](const LMUrlParts& parts) { return parts.port ? parts.port : (parts.scheme == "https" ? 443 : 80); };
    return a.scheme == b.scheme && a.host == b.host && port(a) == port(b);
}

}  // namespace LMUrl

// --- the client ----------------------------------------------------------------------------------------

LMHttpClient& LMHttpClient::Shared()
{
    static LMHttpClient client;
    return client;
}

LMHttpClient::LMHttpClient() = default;

LMHttpClient::~LMHttpClient()
{
    Shutdown();
}

LMHttpResponse LMHttpClient::Exchange(const LMHttpRequest& request)
{
    CURL* curl = BorrowHandle();
    if (!curl) {
        LMHttpResponse response;
        response.finalUrl = request.url;
        response.error = "cannot create a transfer";
        return response;
    }
    LMHttpResponse response = PerformFollowingRedirects(curl, request, &abort_);
    ReturnHandle(curl);
    return response;
}

void* LMHttpClient::BorrowHandle()
{
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    {
        std::lock_guard<std::mutex> guard(handlesLock_);
        // The handle given back last: the likeliest to hold a connection that is still open.
        if (!idleHandles_.empty()) {
            void* handle = idleHandles_.back().handle;
            idleHandles_.pop_back();
            return handle;
        }
    }
    return curl_easy_init();
}

void LMHttpClient::ReturnHandle(void* handle)
{
    {
        std::lock_guard<std::mutex> guard(handlesLock_);
        if (!handlesClosed_) {
            const bool wasEmpty = idleHandles_.empty();
            idleHandles_.push_back({handle, std::chrono::steady_clock::now()});
            if (!closer_.joinable())
                closer_ = std::thread([this] { CloseIdleHandles(); });
            // The closer waits for the oldest idle handle, which a newer one
            // never precedes: it needs waking only when it waits for none.
            if (wasEmpty)
                handlesChanged_.notify_one();
            return;
        }
    }
    curl_easy_cleanup(handle);
}

void LMHttpClient::CloseIdleHandles()
{
    std::unique_lock<std::mutex> guard(handlesLock_);
    while (!handlesClosed_) {
        if (idleHandles_.empty()) {
            handlesChanged_.wait(guard);
            continue;
        }
        const auto closeAt = idleHandles_.front().since + kKeepIdle;
        if (std::chrono::steady_clock::now() < closeAt) {
            handlesChanged_.wait_until(guard, closeAt);
            continue;
        }
        void* handle = idleHandles_.front().handle;
        idleHandles_.pop_front();
        guard.unlock();
        curl_easy_cleanup(handle);
        guard.lock();
    }
}

uint64_t LMHttpClient::Start(LMHttpRequest request, Completion completion)
{
    std::unique_lock<std::mutex> guard(lock_);
    const uint64_t id = nextId_++;
    if (stopping_) {
        guard.unlock();
        LMHttpResponse response;
        response.finalUrl = request.url;
        response.error = "the HTTP client has stopped";
        if (completion)
            MainQueue::Shared().Post([completion, response] { completion(response); });
        return id;
    }
    if (workers_.empty())
        for (int i = 0; i < kMaxConcurrentExchanges; ++i)
            workers_.emplace_back([this] { Run(); });
    jobs_.push_back({id, std::move(request), std::move(completion)});
    wake_.notify_one();
    return id;
}

void LMHttpClient::Cancel(uint64_t id)
{
    std::lock_guard<std::mutex> guard(cancelled_->lock);
    cancelled_->ids.push_back(id);
}

bool LMHttpClient::CancelledIds::Take(uint64_t id)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return false;
    ids.erase(found);
    return true;
}

LMHttpResponse LMHttpClient::Perform(const LMHttpRequest& request)
{
    return Exchange(request);
}

void LMHttpClient::Shutdown()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    abort_.store(true);
    wake_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
    // Close the kept connections; a Perform still running closes its own when it ends.
    std::deque<IdleHandle> idle;
    {
        std::lock_guard<std::mutex> guard(handlesLock_);
        handlesClosed_ = true;
        idle.swap(idleHandles_);
    }
    handlesChanged_.notify_all();
    if (closer_.joinable())
        closer_.join();
    for (const IdleHandle& kept : idle)
        curl_easy_cleanup(kept.handle);
}

void LMHttpClient::Run()
{
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                // Tell every waiting exchange that it will not run.
                for (Job& dropped : jobs_) {
                    LMHttpResponse response;
                    response.finalUrl = dropped.request.url;
                    response.error = "the HTTP client has stopped";
                    if (dropped.completion)
                        MainQueue::Shared().Post([completion = dropped.completion, response] { completion(response); });
                }
                jobs_.clear();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const LMHttpResponse response = Exchange(job.request);
        const uint64_t id = job.id;
        Completion completion = std::move(job.completion);
        MainQueue::Shared().Post([cancelled = cancelled_, id, completion, response] {
            if (!cancelled->Take(id) && completion)
                completion(response);
        });
    }
}
