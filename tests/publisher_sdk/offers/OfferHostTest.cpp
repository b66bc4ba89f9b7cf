/*
 * Runs the offer routes on a real loopback server and checks them from two sides: directly over
 * HTTP, and through the command line tool started as a separate process. OfferHost owns the server
 * and the thread it listens on. RunTool places the tool's documents, caches and device folders
 * under one scratch path, so runs that share a scratch folder share what the earlier one stored.
 * The tests use this to follow the rotation and the request queue from one launch to the next.
 */
#include "OffersTestSupport.h"

#include "OfferRoutes.h"

#include "publisher_sdk/offers/OfferImageDecoder.h"
#include "publisher_sdk/offers/OfferPackage.h"
#include "publisher_sdk/offers/OffersHTTP.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

// The offers routes on 127.0.0.1 (any port, or a given one), served from the demo content.
class OfferHost {
public:
    // Binding happens on the calling thread, so Port() is settled when the constructor returns;
    // only the accept loop moves to a thread of its own. After a failed bind the port is not
    // positive and no thread is started, which is why the tests assert the port first.
    explicit OfferHost(int port = 0)
    {
        AddOfferRoutes(server_, OFFERS_CONTENT);
        port_ =
            port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
        if (port_ > 0)
            thread_ = std::thread([this] {
                server_.listen_after_bind();
                // Set when listening returns for whatever reason, so that the destructor does not
                // wait forever for a loop that has already ended.
                listenEnded_ = true;
            });
    }
    ~OfferHost()
    {
        // A stop before the accept loop runs would be lost: wait for the loop first.
        while (thread_.joinable() && !server_.is_running() && !listenEnded_)
            std::this_thread::yield();
        server_.stop();
        // The thread uses server_ and listenEnded_, so it has to finish before the members are
        // destroyed. Destroying a std::thread that is still joinable would also terminate the
        // process.
        if (thread_.joinable())
            thread_.join();
    }
    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The result converts to false when no answer came at all, so callers test it before they read
    // the status or the body.
    httplib::Result Get(const std::string& path)
    {
        httplib::Client client("127.0.0.1", port_);
        return client.Get(path);
    }

private:
    httplib::Server server_;
    std::thread thread_;
    // Written by the listening thread and read by the one that destroys the host, hence atomic.
    std::atomic<bool> listenEnded_{false};
    int port_ = -1;
};

// status is the tool's exit code, or -1 when it could not be started or did not exit by itself.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool through the shell and blocks until it ends. The paths and the base URL stand in
// single quotes and must not contain one; arguments is left unquoted so that it can carry several
// words. Error output is joined to the same text.
ToolRun RunTool(const std::string& scratch, const std::string& baseUrl, const std::string& arguments)
{
    const std::string command = std::string("'") + LUMERET_TOOL + "' --quiet --documents '" + scratch +
                                "/Documents' --caches '" + scratch + "/Caches' --device '" + scratch +
                                "/Device' --base-url '" + baseUrl + "' " + arguments + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t read = 0;
    // Reading up to the end of the output before pclose keeps a long output from filling the pipe
    // and stalling the tool.
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, read);
    // pclose gives a wait status, from which the exit code can be taken only if the process exited
    // normally.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(OfferHostTest, TheRoutesServeTheDemoFeedImagesAndPackage)
{
    OffersEnvironment sdk;
    OfferHost host;
    ASSERT_GT(host.Port(), 0);
    const auto feed = host.Get("/offers/offersfeed");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->status, 200);
    EXPECT_EQ(feed->body.find("{{base}}"), std::string::npos);
    const OffersServerDataRef parsed = OffersFeed::Parse(feed->body);
    ASSERT_TRUE(parsed && parsed->offers && parsed->offerConfig);
    ASSERT_EQ(parsed->offers->size(), 3u);
    // Every image the feed names is served and decodes.
    for (const OfferDataRef& offer : *parsed->offers)
        for (const OfferImageBundleRef& image : offer->imageBundles) {
            SCOPED_TRACE(*image->imageUrl);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The next step cuts that prefix off to get the path for Get.
            ASSERT_EQ(image->imageUrl->rfind(host.BaseUrl(), 0), 0u);
            const auto answer = host.Get(image->imageUrl->substr(host.BaseUrl().size()));
            ASSERT_TRUE(answer);
            EXPECT_TRUE(OfferImageDecoder::Decode(answer->body));
        }
    const auto package = host.Get("/offers/packages/velmo-news.zip");
    ASSERT_TRUE(package);
    ASSERT_EQ(package->status, 200);
    const std::string zip = sdk.Caches() + "/velmo-news.zip";
    ASSERT_TRUE(OfferPackage::WriteZipFile(package->body, zip));
    ASSERT_TRUE(OfferPackage::Unzip(zip, sdk.Caches() + "/velmo-news"));
    EXPECT_TRUE(std::filesystem::is_regular_file(sdk.Caches() + "/velmo-news/index.html"));
    // Names that are no plain names of existing content are not found.
    for (const char* path :
         {"/offers/images/missing.png", "/offers/images/..%2Fofferfeed.png", "/offers/packages/..%2F..%2Fetc.zip",
          "/offers/packages/missing.zip", "/offers/images/duel_icon.gif"}) {
        SCOPED_TRACE(path);
        const auto answer = host.Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404);
    }
}

TEST(OfferHostTest, FetchPrintsTheRotatedOffersReadyFromTheLocalHost)
{
    // Both runs use this folder, so the second finds what the first stored: velmo-racer is offer 2
    // in the first list and offer 1 in the second.
    testsupport::ScratchFolder scratch;
    OfferHost host;
    ASSERT_GT(host.Port(), 0);
    const ToolRun first = RunTool(scratch.Path(), host.BaseUrl(), "offers fetch");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("rotation: ROUND_ROBIN\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("offer 1: tessary-duel weblink ready images 2/2\n"
                                "offer 2: velmo-racer apple ready images 1/1\n"
                                "offer 3: velmo-news interstitial ready images 1/1 package unpacked\n"),
              std::string::npos)
        << first.output;
    // The next launch's list begins one place further on.
    const ToolRun second = RunTool(scratch.Path(), host.BaseUrl(), "offers fetch");
    EXPECT_NE(second.output.find("offer 1: velmo-racer apple ready"), std::string::npos) << second.output;
}

TEST(OfferHostTest, ARequestSentWhileTheHostIsDownIsDeliveredByTheNextRun)
{
    testsupport::ScratchFolder scratch;
    int port = 0;
    {
        // Binds any free port and gives it up at the end of the block, leaving a number this test
        // no longer listens on. The later host binds the same number, because the kept request
        // carries it in its URL.
        OfferHost probe;
        port = probe.Port();
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const ToolRun down = RunTool(scratch.Path(), base, "offers send " + base + "/offers/track/launch level=3");
    // A request that is kept instead of sent makes the tool exit with 1. Its argument level=3 has
    // become the query ?level=3.
    EXPECT_EQ(down.status, 1) << down.output;
    EXPECT_NE(down.output.find("send: " + base + "/offers/track/launch?level=3 kept"), std::string::npos)
        << down.output;
    EXPECT_NE(down.output.find("queue: 1 waiting"), std::string::npos) << down.output;

    OfferHost host(port);
    ASSERT_EQ(host.Port(), port);
    // This run asks only for the feed; the kept request goes out along with it, from the state
    // under the same scratch folder.
    const ToolRun up = RunTool(scratch.Path(), base, "offers fetch");
    EXPECT_EQ(up.status, 0) << up.output;
    EXPECT_NE(up.output.find("delivered: " + base + "/offers/track/launch?level=3 (status 200)"), std::string::npos)
        << up.output;
    EXPECT_NE(up.output.find("queue: 0 waiting"), std::string::npos) << up.output;
    const auto log = host.Get("/offers/track-log");
    ASSERT_TRUE(log);
    // A single line in the log: the request arrived once, with its query.
    EXPECT_EQ(log->body, "/offers/track/launch?level=3\n");
}

}  // namespace
