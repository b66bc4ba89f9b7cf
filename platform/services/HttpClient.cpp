/*
 * Runs one bounded HTTP transfer per call and turns curl's outcome into an HttpAnswer. Get and
 * Post both go through Perform, which checks the address, sets up a curl handle of its own and
 * blocks until the transfer ends. Meanwhile curl calls Collect to fill the answer's body and
 * Progress to look at the cancel flag; both reach the call's state through one Transfer on
 * Perform's stack. Calls share only curl's global set-up, done once.
 */
#include "platform/services/HttpClient.h"

#include <curl/curl.h>
#include <mutex>

namespace {

struct Transfer {
    std::string* body;
    size_t limit;
    bool tooLarge = false;
    const std::atomic<bool>* cancel;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The check precedes the append, so the body never passes the limit: with 65536 allowed and
    // 60000 held, a block of 8000 is dropped whole. A body of exactly the limit is kept.
    if (transfer.body->size() + bytes > transfer.limit) {
        transfer.tooLarge = true;
        return 0;  // ends the transfer
    }
    transfer.body->append(data, bytes);
    return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const Transfer& transfer = *static_cast<const Transfer*>(user);
    // A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
    // Cancelled.
    return transfer.cancel && transfer.cancel->load() ? 1 : 0;
}

void StartCurl()
{
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

const char* HttpResultName(HttpResult result)
{
    switch (result) {
    case HttpResult::Ok: return "ok";
    case HttpResult::HttpError: return "http error";
    case HttpResult::Refused: return "refused";
    case HttpResult::TimedOut: return "timed out";
    case HttpResult::TooLarge: return "too large";
    case HttpResult::Cancelled: return "cancelled";
    }
    return "?";
}

bool HttpClient::IsWebAddress(const std::string& url)
{
    const size_t scheme = url.rfind("http://", 0) == 0 ? 7 : (url.rfind("https://", 0) == 0 ? 8 : 0);
    return scheme != 0 && url.size() > scheme && url[scheme] != '/';
}

HttpAnswer HttpClient::Get(const std::string& url, const HttpLimits& limits, const std::atomic<bool>* cancel)
{
    return Perform(url, nullptr, nullptr, limits, cancel);
}

HttpAnswer HttpClient::Post(const std::string& url, const std::string& body, const std::string& contentType,
                            const HttpLimits& limits, const std::atomic<bool>* cancel)
{
    return Perform(url, &body, &contentType, limits, cancel);
}

HttpAnswer HttpClient::Perform(const std::string& url, const std::string* postBody, const std::string* contentType,
                               const HttpLimits& limits, const std::atomic<bool>* cancel)
{
    HttpAnswer answer;
    if (!IsWebAddress(url)) {
        answer.error = "not an http or https address";
        return answer;
    }
    StartCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "no transfer could be made";
        return answer;
    }
    Transfer transfer{&answer.body, limits.maxBodyBytes, false, cancel};
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would be unsafe with transfers on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // curl leaves progress calls off by default; without this line the cancel flag would never be
    // read.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.timeoutSeconds * 1000.0));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutSeconds * 1000.0));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Ends the transfer early when the server announces too long a body; Collect catches one whose
    // length was not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
    struct curl_slist* headers = nullptr;
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps only the pointer, so the body must outlive the transfer. The explicit size
        // lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        headers = curl_slist_append(headers, ("Content-Type: " + *contentType).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    // Tested first because a stop by Collect reaches here as a write error, which would otherwise
    // end up as Refused.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        answer.result = HttpResult::TooLarge;
        answer.body.clear();
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        answer.result = HttpResult::Cancelled;
        answer.body.clear();
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        answer.result = HttpResult::TimedOut;
        answer.body.clear();
    } else if (code != CURLE_OK) {
        answer.result = HttpResult::Refused;
        answer.error = error[0] ? error : curl_easy_strerror(code);
        answer.body.clear();
    } else {
        // An unfollowed redirect such as 302 becomes HttpError, with its body kept.
        answer.result = answer.status >= 200 && answer.status < 300 ? HttpResult::Ok : HttpResult::HttpError;
    }
    return answer;
}
