#pragma once
// LMFetchManager: the SDK's one queue for reading records from the social
// host, and its two caches of answers. Records wait in the fetch queue
// sorted by priority (smaller first, compared unsigned, so a negative
// priority is last); a pass starts every record of priority 10 or less and
// the others while fewer than six taken records precede them. An exchange
// the host answered with an error is tried once more at once; one whose
// connection failed or broke off, a 404 and a redirect to another host are
// not (each is requested once). A record that failed so rests in the queue
// until the network changes or it is queued again (one no network can
// deliver, until it is queued again).
//
// Answers go to the permanent cache ("basedata" pages, the global advert
// image), saved in "<Documents>/FetchManager" and restored at the next
// launch, or to the temporary cache of the run. Each cache keeps at most
// kMax...Records records and about kMax...Bytes bytes: the oldest entries
// are dropped first (the newest one always stays). Every finished fetch is announced on the default
// notification centre under the fetched URL's text, sent by the manager,
// with "url", "status" (the URL's fetch status, or 1 and 3 for the special
// answers), "waspost" ("YES" for a record that carried post data) and
// "redirecturl" (when the answer came from another URL).
//
// Fetch status of a URL: 0 not cached, 1 cached, 2 cached and queued again.
//
// Saving: a due save (the permanent cache changed since the last one) runs
// at once while fetching, else 3 seconds later on a writer thread; the
// archive's bytes are taken on the main thread and written through a
// temporary file and a rename (LMArchiveFileWriter.h).
//
// Main thread (the writer thread only writes the bytes it was given).

#include "LMAbstractServerData.h"
#include "LMArchiveFileWriter.h"
#include "publisher_sdk/core/LMTimer.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMFetchManager : public LMServerDataHTTPDelegate {
public:
    static constexpr int kPostPriority = 10;
    static constexpr int kPrefetchPriority = 100;
    static constexpr int kPassBudget = 6;
    static constexpr double kSaveDelaySeconds = 3.0;
    static constexpr size_t kMaxPermanentRecords = 200;
    static constexpr size_t kMaxPermanentBytes = 16u * 1024 * 1024;
    static constexpr size_t kMaxTemporaryRecords = 400;
    static constexpr size_t kMaxTemporaryBytes = 32u * 1024 * 1024;

    // --- the shared manager (main thread) -----------------------------------------------------------
    // Made on first use with the saved permanent cache read.
    static LMFetchManager& SharedInstance();
    // Made on first use without reading it; an existing manager as it is.
    static LMFetchManager& SharedInstanceWithClearDataOnStart();
    static LMFetchManager* SharedInstanceIfExists();
    // Stops fetching, drops a pending save timer and forgets the manager
    // (which saves a last time).
    static void ReleaseSharedInstance();

    explicit LMFetchManager(bool readFile);
    ~LMFetchManager() override;
    LMFetchManager(const LMFetchManager&) = delete;
    LMFetchManager& operator=(const LMFetchManager&) = delete;

    // --- fetching ---------------------------------------------------------------------------------------
    // Saves go out at once while fetching; a pass runs.
    void StartFetching();
    // Cancels and empties the queue, drops a pending save timer.
    void StopFetching();
    // Queues a GET (or a post, for a record with post data) at priority +
    // sub-priority; a queued record of the same URL takes the new priority
    // instead. Answers the URL's fetch status.
    int QueueServerDataForFetch(const LMServerDataRef& record, int priority, int subPriority);
    // Queues the record at priority 10; never merged with another.
    int QueueServerDataForPost(const LMServerDataRef& record);
    // The page at priority 100, unless a copy was fetched this run.
    void PrefetchURL(const std::string& url);
    // The main navigation pages the theme's capabilities allow.
    void AttemptToPrefetchTabs();

    // --- lookups ------------------------------------------------------------------------------------------
    int StatusForURL(const std::string& url) const;
    // The permanent cache's, the temporary cache's or the queue's record for the URL.
    LMServerDataRef ServerDataForURL(const std::string& url) const;

    // --- clearing -----------------------------------------------------------------------------------------
    // Complete: both caches emptied; else only "basedata" pages and the
    // records of "advert_global.img" and "splash.luid" are kept.
    void ClearDataWithCompleteClean(bool completeClean);
    // The first successful answer does a complete clean once.
    void ClearDataOnFirstConnection() { shouldClearOnInitialConnection_ = true; }
    // Every cached record whose URL begins with the URL's text (or has none).
    void ClearUrlFromCache(const std::string& url);
    void ClearUrlFromFetchQueue(const std::string& url);
    // Removes (and cancels) the array's records whose URL is empty or begins with the text.
    static void ClearUrlFromArray(const std::string& url, std::vector<LMServerDataRef>& array);
    void ClearUnwantedItemsFromCache(std::vector<LMServerDataRef>& cache);
    static bool ImageDataShouldBeInPermanentCache(const LMAbstractServerData* record);
    // The caches' limits (the kMax... values unless changed).
    void SetCacheLimits(size_t permanentRecords, size_t permanentBytes, size_t temporaryRecords, size_t temporaryBytes);

    // --- the queue ------------------------------------------------------------------------------------------
    void ProcessOutstandingFetches();
    void SortFetchQueue();
    // Every queued record may be tried twice again; then a pass.
    void ReachabilityChanged();
    void RemoveFetchQueueDelegates();
    void ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status) override;

    // --- saving -------------------------------------------------------------------------------------------------
    // "<Documents>/FetchManager".
    static std::string SaveFilePath();
    // Saves when due: at once while fetching, else after kSaveDelaySeconds.
    void WriteToFile();
    // The deferred save's timer has fired (main thread).
    void DoWriteToFileFromTimer();
    // Saves the permanent cache now, on a writer thread or on this one.
    void DoDoWriteToFile(bool onWriterThread);
    void CancelWriteToFileTimer();
    void ReadFromFile();
    // Waits for a save running on the writer thread.
    void WaitForSaves() { writer_.Wait(); }
    // The records saved in a fetch manager file; nothing when it cannot be read.
    static std::optional<std::vector<LMServerDataRef>> ReadSavedCache(const std::string& path);

    // --- fields ----------------------------------------------------------------------------------------------
    std::vector<LMServerDataRef>& PermanentDataCache() { return permanentDataCache_; }
    // The result buffers drop leaderboard and achievement records here directly.
    std::vector<LMServerDataRef>& TemporaryDataCache() { return temporaryDataCache_; }
    const std::vector<LMServerDataRef>& FetchQueue() const { return fetchQueue_; }
    bool IsFetching() const { return isFetching_; }
    bool HaveClearedOnInitialConnection() const { return haveClearedOnInitialConnection_; }
    bool ShouldClearOnInitialConnection() const { return shouldClearOnInitialConnection_; }
    // A deferred save is scheduled or a writer thread is saving.
    bool BackgroundThreadRunning() const;
    // The permanent cache's count at the last save; -1 when a save is due.
    int CacheHighWaterMark() const;

private:
    void PostResult(const std::string& name, int status, bool wasPost, const std::string& finalUrl);
    void AddToCache(std::vector<LMServerDataRef>& cache, const LMServerDataRef& record);
    // Changes of the permanent cache: a save is due.
    void MarkCacheChanged();
    bool IsQueued(const LMAbstractServerData& record) const;
    void RemoveFromQueue(const LMAbstractServerData& record);

    std::vector<LMServerDataRef> permanentDataCache_;
    std::vector<LMServerDataRef> temporaryDataCache_;
    std::vector<LMServerDataRef> fetchQueue_;
    bool isFetching_ = false;
    bool haveClearedOnInitialConnection_ = false;
    bool shouldClearOnInitialConnection_ = false;
    LMTimer::Id writeToFileTimer_ = 0;
    size_t maxPermanentRecords_ = kMaxPermanentRecords;
    size_t maxPermanentBytes_ = kMaxPermanentBytes;
    size_t maxTemporaryRecords_ = kMaxTemporaryRecords;
    size_t maxTemporaryBytes_ = kMaxTemporaryBytes;

    // Shared with the writer thread's completion.
    mutable std::mutex saveLock_;
    bool backgroundThreadRunning_ = false;
    int cacheHighWaterMark_ = -1;
    uint64_t cacheChangeSerial_ = 0;

    LMArchiveFileWriter writer_;
};
