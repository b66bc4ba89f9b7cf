// Requests per second through the SDK's request path against libcurl alone,
// both asking a local cpp-httplib host on a free port of 127.0.0.1 that
// answers a 512-byte JSON body (and keeps connections open, as the SDK's
// server does):
//   - engine: LMHttpClient::Perform (URL and transport checks, a borrowed
//     transfer handle that keeps its connection, every option set again,
//     the answer's body and cookies) for a GET with the SDK's
//     four identifying headers, and for a POST of 1 KB; and the same GET
//     through Start, its worker and the main queue (the game's way);
//   - peer: a bare libcurl easy loop, one handle set up once and performed
//     again and again with the same URL, headers and body;
//   - the same GET against a second host that writes its answer in two
//     pieces (headers, then body) without TCP_NODELAY, as the project's
//     local hosts do: on a kept connection its body waits for our
//     acknowledgement of the headers, which the kernel delays by up to
//     40 ms unless the client acknowledges at once (the SDK does; the bare
//     libcurl loop, for reference, does not);
//   - for reference, libcurl with a new easy handle per request (no
//     connection kept between requests).
// Every benchmark run makes its own client (or easy handle) and closes it
// at its end, so no run finds connections an earlier one left open.

#include "publisher_sdk/core/LMHttpClient.h"

#include "platform/services/MainQueue.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The local hosts, each started once for the whole program.
class Host {
public:
    // prompt: the answer's pieces go out at once (TCP_NODELAY); otherwise
    // a small second piece waits until the first is acknowledged.
    explicit Host(bool prompt)
    {
        body_.assign(512, ' ');
        const std::string json = "{\"status\":\"ok\",\"offers\":[1,2,3],\"pad\":\"";
        body_.replace(0, json.size(), json);
        body_.replace(body_.size() - 2, 2, "\"}");
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(prompt);
        server_.Get("/api/ping", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(body_, "application/json");
        });
        server_.Post("/api/post", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(body_, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0)
            thread_ = std::thread([this] {
                server_.listen_after_bind();
                listenEnded_ = true;
            });
    }
    ~Host()
    {
        // A stop before the accept loop runs would be lost (a run that ends
        // at once, as with --help): wait for the loop first.
        while (port_ > 0 && !server_.is_running() && !listenEnded_)
            std::this_thread::yield();
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool Up() const { return port_ > 0; }

private:
    httplib::Server server_;
    std::string body_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = -1;
};

Host& TheHost()
{
    static Host host(true);
    return host;
}

Host& TheTwoPieceHost()
{
    static Host host(false);
    return host;
}

const std::vector<std::pair<std::string, std::string>>& Headers()
{
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"X-Lumeret-Game", "tessary"},
        {"X-Lumeret-Sdk", "4.2.0"},
        {"X-Lumeret-Device", "9f2c71d0-55aa-4c0e-8f11-0a9e3c1b2d44"},
        {"X-Lumeret-Signature", "6b1f0c9e2d8a7f3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3"},
    };
    return headers;
}

const std::string& PostBody()
{
    static const std::string body(1024, 'p');
    return body;
}

LMHttpRequest SdkRequest(bool post, const Host& host = TheHost())
{
    LMHttpRequest request;
    request.method = post ? "POST" : "GET";
    request.url = host.Url(post ? "/api/post" : "/api/ping");
    for (const auto& [name, value] : Headers())
        request.SetHeader(name, value);
    if (post)
        request.body = PostBody();
    return request;
}

void SdkPerform(benchmark::State& state, bool post, const Host& host = TheHost())
{
    LMHttpClient client;
    const LMHttpRequest request = SdkRequest(post, host);
    for (auto _ : state) {
        const LMHttpResponse response = client.Perform(request);
        if (!response.completed || response.status != 200) {
            state.SkipWithError(("the SDK's request failed: " + response.error).c_str());
            break;
        }
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SdkGet(benchmark::State& state)
{
    SdkPerform(state, false);
}

void BM_SdkPost(benchmark::State& state)
{
    SdkPerform(state, true);
}

void BM_SdkGetTwoPieceHost(benchmark::State& state)
{
    SdkPerform(state, false, TheTwoPieceHost());
}

// Start, the worker, and the completion on the main queue (this thread).
void BM_SdkGetThroughMainQueue(benchmark::State& state)
{
    LMHttpClient client;
    const LMHttpRequest request = SdkRequest(false);
    for (auto _ : state) {
        bool done = false;
        int status = 0;
        client.Start(request, [&](const LMHttpResponse& response) {
            status = response.status;
            done = true;
        });
        while (!done)
            if (MainQueue::Shared().WaitForWork(5.0))
                MainQueue::Shared().RunPending();
        if (status != 200) {
            state.SkipWithError("the SDK's request failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

size_t Keep(char* data, size_t size, size_t count, void* context)
{
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

// The easy handle set up as a bare program would: URL, headers, body, sink.
CURL* SetUpEasy(bool post, std::string& body, curl_slist*& headers, const Host& host = TheHost())
{
    CURL* curl = curl_easy_init();
    for (const auto& [name, value] : Headers())
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, host.Url(post ? "/api/post" : "/api/ping").c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, PostBody().data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(PostBody().size()));
    }
    return curl;
}

bool PerformEasy(CURL* curl, std::string& body)
{
    body.clear();
    long status = 0;
    return curl_easy_perform(curl) == CURLE_OK &&
           curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

void CurlLoop(benchmark::State& state, bool post, const Host& host = TheHost())
{
    std::string body;
    curl_slist* headers = nullptr;
    CURL* curl = SetUpEasy(post, body, headers, host);
    for (auto _ : state) {
        if (!PerformEasy(curl, body)) {
            state.SkipWithError("libcurl's request failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_CurlGet(benchmark::State& state)
{
    CurlLoop(state, false);
}

void BM_CurlPost(benchmark::State& state)
{
    CurlLoop(state, true);
}

void BM_CurlGetTwoPieceHost(benchmark::State& state)
{
    CurlLoop(state, false, TheTwoPieceHost());
}

void BM_CurlGetNewHandleEach(benchmark::State& state)
{
    std::string body;
    for (auto _ : state) {
        curl_slist* headers = nullptr;
        CURL* curl = SetUpEasy(false, body, headers);
        const bool ok = PerformEasy(curl, body);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        if (!ok) {
            state.SkipWithError("libcurl's request failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_SdkGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SdkPost)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SdkGetThroughMainQueue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SdkGetTwoPieceHost)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlGetTwoPieceHost)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlGetNewHandleEach)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!TheHost().Up() || !TheTwoPieceHost().Up()) {
        std::fprintf(stderr, "the local host did not start\n");
        return 1;
    }
    const int result =
        RunBenchmarksWithRatios(argc, argv,
                                {{"BM_SdkGet/real_time", "BM_CurlGet/real_time", "<= 1.3x"},
                                 {"BM_SdkPost/real_time", "BM_CurlPost/real_time", "<= 1.5x"},
                                 {"BM_SdkGetTwoPieceHost/real_time", "BM_CurlGet/real_time", "<= 1.3x"},
                                 {"BM_CurlGetTwoPieceHost/real_time", "BM_CurlGet/real_time", "for reference"},
                                 {"BM_SdkGetThroughMainQueue/real_time", "BM_CurlGet/real_time", "for reference"},
                                 {"BM_SdkGet/real_time", "BM_CurlGetNewHandleEach/real_time", "for reference"}});
    curl_global_cleanup();
    return result;
}
