/*
 * Runs one session against an offers host and reports how it went. The words are checked first,
 * then the session is configured and started, and the main queue is turned until the session comes
 * to rest or the wait runs out. An observer prints deliveries while the queue turns. What is
 * printed afterwards comes from the session's state at that moment, so it has to be read before
 * the session closes. The exit status is 2 for bad words or a missing host, otherwise 0 or 1 by
 * the outcome.
 */
#include "OffersCommand.h"

#include "publisher_sdk/offers/OffersPrivateSession.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr double kWaitSeconds = 60.0;

bool PumpUntil(const std::function<bool()>& done)
{
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MainQueue::Shared().WaitForWork(0.05);
        MainQueue::Shared().RunPending();
    }
    return true;
}

// The feed answered, no download runs or waits, nothing queued, no request under way.
bool Settled(OffersPrivateSession& session)
{
    // A missing part counts as not settled, so the pump goes on until its time limit instead of
    // reporting success.
    OffersHTTP* http = session.GetOffersHTTP();
    FireAndForgetManager* queue = session.FireAndForget();
    return http && queue && http->FeedAnswered() && http->RunningDownloads() == 0 && http->WaitingDownloads() == 0 &&
           queue->RequestsUnderWay() == 0 && MainQueue::Shared().PendingCount() == 0;
}

void PrintOffers(const OffersPrivateSession& session)
{
    const OfferConfigRef& config = session.GetOfferConfig();
    if (!config) {
        std::printf("feed: no feed (the host gave none or an unusable one)\n");
        return;
    }
    std::printf("rotation: %s\n", config->rotationAlgorithm.value_or("ORDERED_LIST").c_str());
    std::printf("images: %s\n", config->imageDownloadPolicy.value_or("OFFER_ORDER").c_str());
    std::printf("offers: %zu\n", session.OffersList().size());
    int index = 0;
    for (const OfferDataRef& offer : session.OffersList()) {
        // A type the feed left out prints as an empty word and equals no string, so such an offer
        // gets no package note.
        std::printf("offer %d: %s %s %s images %zu/%zu%s\n", ++index, offer->Identifier().c_str(),
                    offer->type.value_or("").c_str(), offer->ReadyToDisplay() ? "ready" : "not-ready",
                    offer->OfferImages().size(), offer->imageBundles.size(),
                    offer->type == "interstitial"
                        ? (offer->InterstitialDirectoryExists() ? " package unpacked" : " package missing")
                        : "");
    }
}

}  // namespace

int RunOffersCommand(const std::vector<std::string>& args, const std::string& offersHost,
                     const std::string& applicationId)
{
    const bool fetch = args.size() == 1 && args[0] == "fetch";
    const bool send = args.size() >= 2 && args[0] == "send";
    if (!fetch && !send) {
        std::fprintf(stderr, "lumeret: offers fetch | offers send URL [NAME=VALUE ...]\n");
        return 2;
    }
    std::map<std::string, std::string> params;
    for (size_t i = 2; send && i < args.size(); ++i) {
        // The split is at the first "=": "a=b=c" gives the name "a" and the value "b=c", "a="
        // gives an empty value, and "=x" is refused. A name given twice keeps its last value.
        const size_t equals = args[i].find('=');
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "lumeret: offers send takes parameters as NAME=VALUE\n");
            return 2;
        }
        params[args[i].substr(0, equals)] = args[i].substr(equals + 1);
    }
    OffersPrivateSession::Configure({offersHost, applicationId, nullptr, OffersTelemetryHosts::OnHost(offersHost)});
    if (!OfferSession::InitSessionWithDelegate(nullptr, "bubbles", 2)) {
        std::fprintf(stderr, "lumeret: no offers host (--base-url)\n");
        return 2;
    }
    OffersPrivateSession& session = OffersPrivateSession::SharedInstance();
    FireAndForgetManager& queue = *session.FireAndForget();
    int delivered = 0;
    // The address of delivered is the key under which the observer is registered and later
    // removed. The callback holds references to locals, so it must be gone before this function
    // returns.
    NotificationCenter::Default().AddObserver(&delivered, std::string(), &queue, [&](const Notification& n) {
        ++delivered;
        std::printf("delivered: %s (status %d)\n", n.name.c_str(), n.userInfo.value("status", 0));
    });
    bool queued = true;
    std::string sent;
    if (send) {
        queued = queue.GetUrl(args[1], params);
        // The URL is copied now because the request leaves the queue once delivered; the copy is
        // what the queue is searched for after the wait.
        if (queued)
            sent = queue.Requests().back()->FullUrl();
        else
            std::printf("send: %s is no http(s) address\n", args[1].c_str());
    }
    const bool settled = PumpUntil([&] { return Settled(session); });
    NotificationCenter::Default().RemoveObserver(&delivered);
    if (!settled)
        std::printf("wait: gave up after %.0f seconds\n", kWaitSeconds);
    if (fetch)
        PrintOffers(session);
    bool kept = false;
    for (const FireAndForgetRequestRef& request : queue.Requests())
        kept = kept || request->FullUrl() == sent;
    if (send && queued)
        std::printf("send: %s %s\n", sent.c_str(),
                    kept ? "kept (the host did not take it; it goes out at a later run)" : "delivered");
    std::printf("queue: %zu waiting\n", queue.Requests().size());
    // Read before CloseSession, as the feed belongs to the session.
    const bool haveFeed = session.GetOfferConfig() != nullptr;
    OfferSession::CloseSession();
    if (fetch)
        return haveFeed ? 0 : 1;
    return queued && !kept ? 0 : 1;
}
