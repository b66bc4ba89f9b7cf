/*
 * Runs fetches and posts for the social host through one priority queue and keeps the answers in
 * two caches: a permanent one saved to disk and a temporary one for the run. Queueing a record
 * starts a pass at once; a pass starts exchanges, and each outcome returns through
 * ServerDataFinishedNetworkOpWithStatus, which files the answer, announces it under its URL and
 * usually runs the next pass. The queue and the caches have no lock and belong to the main thread;
 * saveLock_ covers only the bookkeeping shared with a background write.
 */
#include "LMFetchManager.h"

#include "LMDataRecords.h"
#include "LMImageData.h"
#include "LMPlayerData.h"
#include "LMUIDescription.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSharedInstance.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTheming.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"

#include <algorithm>

namespace {

LMSharedInstance<LMFetchManager> gShared;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, and an empty prefix matches every text, so
    // clearing with an empty URL clears the whole array.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The kinds that live in the temporary cache for the run.
bool IsDataAnswer(const LMAbstractServerData& record)
{
    return dynamic_cast<const LMDataRecord*>(&record) != nullptr;
}

}  // namespace

// --- the shared manager --------------------------------------------------------------------------------

LMFetchManager& LMFetchManager::SharedInstance()
{
    return *gShared.GetOrMake([] { return new LMFetchManager(true); });
}

LMFetchManager& LMFetchManager::SharedInstanceWithClearDataOnStart()
{
    // The caches start empty because the file is not read; it stays on disk until the next save
    // replaces it.
    return *gShared.GetOrMake([] { return new LMFetchManager(false); });
}

LMFetchManager* LMFetchManager::SharedInstanceIfExists()
{
    return gShared.IfExists();
}

void LMFetchManager::ReleaseSharedInstance()
{
    // The shared slot is emptied first, so an outcome that arrives during the shutdown no longer
    // finds this manager as the shared one and is ignored. The manager is destroyed at the end of
    // this function, which saves the permanent cache once more.
    const std::unique_ptr<LMFetchManager> manager = gShared.Release();
    if (!manager)
        return;
    manager->StopFetching();
    manager->CancelWriteToFileTimer();
}

LMFetchManager::LMFetchManager(bool readFile) : writer_(SaveFilePath())
{
    NotificationCenter::Default().AddObserver(this, NetworkReachability::kChangedNotification, nullptr,
                                              [this](const Notification&) { ReachabilityChanged(); });
    permanentDataCache_.reserve(15);
    temporaryDataCache_.reserve(15);
    fetchQueue_.reserve(15);
    if (readFile)
        ReadFromFile();
}

LMFetchManager::~LMFetchManager()
{
    CancelWriteToFileTimer();
    // Saves on this thread, so changes still waiting for the delayed save are not lost.
    DoDoWriteToFile(false);
    // Records are shared and may outlive the manager, so they must not keep a pointer to it as
    // their delegate.
    RemoveFetchQueueDelegates();
    NotificationCenter::Default().RemoveObserver(this);
}

// --- fetching ----------------------------------------------------------------------------------------------

void LMFetchManager::StartFetching()
{
    // Passes do not look at this flag; it decides in WriteToFile whether a save runs at once or
    // after a delay.
    isFetching_ = true;
    ProcessOutstandingFetches();
}

void LMFetchManager::StopFetching()
{
    isFetching_ = false;
    // Must come before the queue is emptied: afterwards the records can no longer be reached from
    // here, and a running exchange would still report to this manager.
    RemoveFetchQueueDelegates();
    fetchQueue_.clear();
    CancelWriteToFileTimer();
}

int LMFetchManager::QueueServerDataForFetch(const LMServerDataRef& record, int priority, int subPriority)
{
    if (!record)
        return 0;
    // One fetch per URL: when the URL is already queued, that record stays and takes the new
    // priority and a fresh attempt count, and the caller's record is not used. Its progress flag
    // is left alone, since its exchange may be running.
    const auto queued = std::find_if(fetchQueue_.begin(), fetchQueue_.end(),
                                     [&record](const LMServerDataRef& other) { return other->Url() == record->Url(); });
    if (queued != fetchQueue_.end()) {
        (*queued)->SetFetchPriority(priority + subPriority);
        (*queued)->SetNetworkOpAttemptCount(0);
    } else {
        // The stored priority is the sum, so 5 and 2 are queued as 7. The counters are reset
        // because the record may come from a cache and still carry those of an earlier exchange.
        record->SetFetchPriority(priority + subPriority);
        record->SetNetworkOpAttemptCount(0);
        record->SetNetworkOpInProgress(false);
        fetchQueue_.push_back(record);
    }
    ProcessOutstandingFetches();
    return StatusForURL(record->Url());
}

int LMFetchManager::QueueServerDataForPost(const LMServerDataRef& record)
{
    if (!record)
        return 0;
    record->SetFetchPriority(kPostPriority);
    record->SetNetworkOpAttemptCount(0);
    record->SetNetworkOpInProgress(false);
    // Appended without a look at the URL, unlike a fetch: two posts to one URL are two requests
    // and both must go out.
    fetchQueue_.push_back(record);
    ProcessOutstandingFetches();
    return StatusForURL(record->Url());
}

void LMFetchManager::PrefetchURL(const std::string& url)
{
    LMServerDataRef record = ServerDataForURL(url);
    // Only an answer obtained in this session stops the prefetch. A cached record without that
    // mark is queued itself and stays readable in the cache meanwhile; a new page record is made
    // only for an unknown URL.
    if (record && record->FreshThisSession())
        return;
    if (!record)
        record = std::make_shared<LMUIDescription>(url, kPrefetchPriority, 0);
    QueueServerDataForFetch(record, kPrefetchPriority, 0);
}

void LMFetchManager::AttemptToPrefetchTabs()
{
    const std::string root = LMSocialHost::SocialRoot();
    std::optional<std::string> caps;
    if (LMTheming* theming = LMTheming::SharedInstanceIfExists())
        caps = theming->ThemeCapsString();
    PrefetchURL(root + "profile.luid");
    PrefetchURL(root + "leaderboard.luid");
    PrefetchURL(root + "achievements.luid");
    // Without a caps string the tab counts as present; with one, the string must contain the tab's
    // name.
    if (!caps || Contains(*caps, "challengestab"))
        PrefetchURL(root + "challenges.luid");
    if (!caps || Contains(*caps, "giftingtab"))
        PrefetchURL(root + "gifts_and_market.luid");
}

// --- lookups ------------------------------------------------------------------------------------------------

int LMFetchManager::StatusForURL(const std::string& url) const
{
    auto has = [&url](const std::vector<LMServerDataRef>& array) {
        return std::any_of(array.begin(), array.end(),
                           [&url](const LMServerDataRef& record) { return record->Url() == url; });
    };
    const bool queued = has(fetchQueue_);
    // 0 means not cached, even while a request is queued; 1 means cached; 2 means cached with a
    // request still queued. A first fetch therefore answers 0 and a refresh of a cached page 2.
    if (!has(permanentDataCache_) && !has(temporaryDataCache_))
        return 0;
    return queued ? 2 : 1;
}

LMServerDataRef LMFetchManager::ServerDataForURL(const std::string& url) const
{
    // The caches come before the queue, so a stored answer wins over a record still waiting for
    // one.
    for (const std::vector<LMServerDataRef>* array : {&permanentDataCache_, &temporaryDataCache_, &fetchQueue_})
        for (const LMServerDataRef& record : *array)
            if (record->Url() == url)
                return record;
    return nullptr;
}

bool LMFetchManager::IsQueued(const LMAbstractServerData& record) const
{
    // Compares addresses, because several queued posts may share a URL.
    return std::any_of(fetchQueue_.begin(), fetchQueue_.end(),
                       [&record](const LMServerDataRef& queued) { return queued.get() == &record; });
}

void LMFetchManager::RemoveFromQueue(const LMAbstractServerData& record)
{
    fetchQueue_.erase(std::remove_if(fetchQueue_.begin(), fetchQueue_.end(),
                                     [&record](const LMServerDataRef& queued) { return queued.get() == &record; }),
                      fetchQueue_.end());
}

// --- clearing -------------------------------------------------------------------------------------------------

void LMFetchManager::ClearUrlFromArray(const std::string& url, std::vector<LMServerDataRef>& array)
{
    // Holds the removed records until the array is consistent again; only then are their delegates
    // cleared, so a running exchange no longer reports here.
    std::vector<LMServerDataRef> removed;
    array.erase(std::remove_if(array.begin(), array.end(),
                               [&url, &removed](const LMServerDataRef& record) {
                                   // Matches by prefix: clearing "/profile" also takes
                                   // "/profile.luid" and "/profile?id=1". Records without a URL go
                                   // as well.
                                   if (!record->Url().empty() && !StartsWith(record->Url(), url))
                                       return false;
                                   removed.push_back(record);
                                   return true;
                               }),
                array.end());
    for (const LMServerDataRef& record : removed)
        record->ClearDelegate();
}

void LMFetchManager::ClearUrlFromCache(const std::string& url)
{
    ClearUrlFromArray(url, permanentDataCache_);
    ClearUrlFromArray(url, temporaryDataCache_);
    // Marks the change even when nothing matched; the save itself waits for the next WriteToFile.
    MarkCacheChanged();
}

void LMFetchManager::ClearUrlFromFetchQueue(const std::string& url)
{
    ClearUrlFromArray(url, fetchQueue_);
}

void LMFetchManager::ClearUnwantedItemsFromCache(std::vector<LMServerDataRef>& cache)
{
    cache.erase(std::remove_if(cache.begin(), cache.end(),
                               [](const LMServerDataRef& record) {
                                   // Null for records that are no page; those can stay only
                                   // through their URL.
                                   const auto* page = dynamic_cast<const LMUIDescription*>(record.get());
                                   if (page && page->IsCacheControlInitial())
                                       return false;
                                   return !Contains(record->Url(), "advert_global.img") &&
                                          !Contains(record->Url(), "splash.luid");
                               }),
                cache.end());
}

void LMFetchManager::ClearDataWithCompleteClean(bool completeClean)
{
    if (completeClean) {
        // Neither kind of clearing touches the fetch queue, so running exchanges go on and may
        // fill the caches again. Assigning new vectors gives up the old storage, hence the
        // repeated reserve.
        permanentDataCache_ = std::vector<LMServerDataRef>();
        temporaryDataCache_ = std::vector<LMServerDataRef>();
        permanentDataCache_.reserve(15);
        temporaryDataCache_.reserve(15);
    } else {
        ClearUnwantedItemsFromCache(permanentDataCache_);
        ClearUnwantedItemsFromCache(temporaryDataCache_);
    }
    MarkCacheChanged();
}

bool LMFetchManager::ImageDataShouldBeInPermanentCache(const LMAbstractServerData* record)
{
    return record && record->PlaceInPermanentCache() && Contains(record->Url(), "advert_global.img");
}

void LMFetchManager::SetCacheLimits(size_t permanentRecords, size_t permanentBytes, size_t temporaryRecords,
                                    size_t temporaryBytes)
{
    // Nothing is dropped here; a new limit takes effect when the next record is added to that
    // cache.
    maxPermanentRecords_ = permanentRecords;
    maxPermanentBytes_ = permanentBytes;
    maxTemporaryRecords_ = temporaryRecords;
    maxTemporaryBytes_ = temporaryBytes;
}

void LMFetchManager::AddToCache(std::vector<LMServerDataRef>& cache, const LMServerDataRef& record)
{
    // Compares pointers, not URLs, so a cached record that was fetched again is not entered twice.
    if (std::find(cache.begin(), cache.end(), record) == cache.end())
        cache.push_back(record);
    // The cache is recognised by its address, so callers must pass the member itself, never a
    // copy.
    const bool permanent = &cache == &permanentDataCache_;
    const size_t maxRecords = permanent ? maxPermanentRecords_ : maxTemporaryRecords_;
    const size_t maxBytes = permanent ? maxPermanentBytes_ : maxTemporaryBytes_;
    size_t bytes = 0;
    for (const LMServerDataRef& cached : cache)
        bytes += cached->ApproximateByteSize();
    // The oldest entries go first; the one just added stays.
    size_t dropped = 0;
    // Sizes 60, 50 and 40 under a limit of 100 bytes: the sum of 150 drops to 90 after the first,
    // and the loop ends with one dropped. The last record stays even when it alone is over the
    // limit, which also keeps the unsigned subtraction from wrapping.
    while (cache.size() - dropped > 1 && (cache.size() - dropped > maxRecords || bytes > maxBytes)) {
        bytes -= cache[dropped]->ApproximateByteSize();
        ++dropped;
    }
    if (dropped == 0)
        return;
    LMDebugLog("[LMFetchManager] the %s cache is full: %zu oldest records dropped",
               permanent ? "permanent" : "temporary", dropped);
    cache.erase(cache.begin(), cache.begin() + std::ptrdiff_t(dropped));
    // Only the permanent cache is saved, so drops from the temporary one need no new write.
    if (permanent)
        MarkCacheChanged();
}

// --- the queue --------------------------------------------------------------------------------------------------

void LMFetchManager::SortFetchQueue()
{
    // The stable sort keeps records that compare equal in the order they were queued.
    std::stable_sort(fetchQueue_.begin(), fetchQueue_.end(),
                     [](const LMServerDataRef& a, const LMServerDataRef& b) { return a->FetchComparator(*b) < 0; });
}

void LMFetchManager::ProcessOutstandingFetches()
{
    // Comes before the early returns, so cache changes are saved even when the queue is empty or
    // the session is not ready.
    WriteToFile();
    if (fetchQueue_.empty())
        return;
    SortFetchQueue();
    const LMPrivateSession* session = LMPrivateSession::SharedInstance();
    if (!session || !session->IsReadyForNetworkTransfers())
        return;
    // An outcome reported at once (no connection) runs a pass of its own and
    // may change the queue: walk a copy and skip records that left.
    const std::vector<LMServerDataRef> queue = fetchQueue_;
    int budget = kPassBudget;
    for (const LMServerDataRef& record : queue) {
        // Two attempts are the limit; the record then stays queued but rests until its count is
        // reset.
        if (!IsQueued(*record) || record->NetworkOpAttemptCount() > 1)
            continue;
        // The unsigned comparison makes 0 up to kPostPriority urgent. A negative priority turns
        // into a huge number, -1 into 4294967295, and so is not urgent.
        const bool urgent = static_cast<uint32_t>(record->FetchPriority()) <= uint32_t(kPostPriority);
        if (budget <= 0 && !urgent)
            continue;
        // Counted before the progress check, so a running record uses up budget too and the limit
        // covers exchanges under way, not just new ones. Urgent records may push it below zero:
        // three of them turn a budget of 2 into -1, and the others wait.
        --budget;
        if (record->NetworkOpInProgress())
            continue;
        // A record with a post body is posted, even if it was queued as a fetch.
        if (record->PostData())
            record->InitiatePostWithDelegate(this);
        else
            record->InitiateGetWithDelegate(this);
    }
}

void LMFetchManager::ReachabilityChanged()
{
    // A record no network can deliver (a redirect to another host, an answer
    // over the cap) waits until it is queued again.
    for (const LMServerDataRef& record : fetchQueue_)
        if (!record->FailedForGood())
            record->SetNetworkOpAttemptCount(0);
    ProcessOutstandingFetches();
}

void LMFetchManager::RemoveFetchQueueDelegates()
{
    for (const LMServerDataRef& record : fetchQueue_)
        record->ClearDelegate();
}

void LMFetchManager::PostResult(const std::string& name, int status, bool wasPost, const std::string& finalUrl)
{
    // The notification's name is the URL itself. "waspost" and "redirecturl" are present only when
    // they apply, so observers must test for the key.
    nlohmann::json info = {{"url", name}, {"status", status}};
    if (wasPost)
        info["waspost"] = "YES";
    if (!finalUrl.empty() && finalUrl != name)
        info["redirecturl"] = finalUrl;
    NotificationCenter::Default().Post(name, this, std::move(info));
}

void LMFetchManager::ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& finished, int status)
{
    // Answers for a manager that is no longer the shared one change nothing.
    if (SharedInstanceIfExists() != this)
        return;
    // Keeps the record alive to the end of this method, since taking it off the queue may release
    // the last other reference. A record not owned by a shared pointer gives null and is ignored.
    const LMServerDataRef record = finished.weak_from_this().lock();
    if (!record)
        return;
    const std::string url = record->Url();
    const bool wasPost = record->PostData().has_value();

    if (status == LMAbstractServerData::STATUS_SUCCESS) {
        // The first success clears the caches once, and before its own answer is filed; otherwise
        // that answer would be thrown away too.
        if (shouldClearOnInitialConnection_ && !haveClearedOnInitialConnection_) {
            ClearDataWithCompleteClean(true);
            shouldClearOnInitialConnection_ = false;
            haveClearedOnInitialConnection_ = true;
        }
        std::string name;
        // With updated data a new record built from the answer replaces the cached ones; otherwise
        // the record's existing data still stands and the record itself is filed. With neither,
        // nothing is announced.
        if (record->UpdatedDataAvailable()) {
            const LMServerDataRef answer = record->ServerDataFromUpdatedData();
            answer->SetSourceUrl(record->SourceUrl());
            answer->SetFreshThisSession(true);
            // Older answers go before the new one is added; otherwise ServerDataForURL would find
            // the old copy first.
            ClearUrlFromArray(url, permanentDataCache_);
            ClearUrlFromArray(url, temporaryDataCache_);
            MarkCacheChanged();
            if (const auto* page = dynamic_cast<const LMUIDescription*>(answer.get())) {
                // A page that must not be cached is still announced, but with status 0, because
                // its URL has just been cleared from both caches.
                if (!page->DoNotCache())
                    AddToCache(page->IsCacheControlInitial() ? permanentDataCache_ : temporaryDataCache_, answer);
            } else if (dynamic_cast<const LMImageData*>(answer.get())) {
                AddToCache(ImageDataShouldBeInPermanentCache(answer.get()) ? permanentDataCache_ : temporaryDataCache_,
                           answer);
            } else if (IsDataAnswer(*answer)) {
                AddToCache(temporaryDataCache_, answer);
            }
            name = answer->Url();
            WriteToFile();
        } else if (record->DataAvailable()) {
            record->SetFreshThisSession(true);
            if (const auto* page = dynamic_cast<const LMUIDescription*>(record.get())) {
                if (!page->DoNotCache())
                    AddToCache(page->IsCacheControlInitial() ? permanentDataCache_ : temporaryDataCache_, record);
            } else if (dynamic_cast<const LMImageData*>(record.get())) {
                AddToCache(temporaryDataCache_, record);
            }
            name = url;
        }
        const std::string finalUrl = record->UrlResponse() ? record->UrlResponse()->finalUrl : std::string();
        // Only this record leaves: another queued record with equal data is another request.
        RemoveFromQueue(*record);
        // The record has already left the queue, so a cached answer gives 1 here; 2 means that
        // another request for the same URL is still waiting.
        if (!name.empty())
            PostResult(name, StatusForURL(url), wasPost, finalUrl);
        ProcessOutstandingFetches();
        return;
    }

    if (status == LMAbstractServerData::STATUS_GONE) {
        if (Contains(url, "/challenge_start?challengeID=")) {
            if (record->UpdatedDataAvailable())
                AddToCache(temporaryDataCache_, record->ServerDataFromUpdatedData());
            // Reports a fixed 1, whether or not the answer brought data.
            PostResult(url, 1, wasPost, std::string());
            return;
        }
        // Everything under this URL leaves the caches and the queue, this record included, and no
        // notification is sent.
        ClearUrlFromArray(url, permanentDataCache_);
        ClearUrlFromArray(url, temporaryDataCache_);
        ClearUrlFromArray(url, fetchQueue_);
        MarkCacheChanged();
        ProcessOutstandingFetches();
        return;
    }

    if (status == LMAbstractServerData::STATUS_BAD_REQUEST_OLD_SYSTEM) {
        // 3 lies outside the 0 to 2 of StatusForURL, so observers can tell this answer from the
        // others.
        PostResult(url, 3, wasPost, std::string());
        return;
    }

    // A connection that failed or broke off is not asked again at once: the
    // transport already sends a request again on a fresh connection when a
    // kept one ended before any answer, a redirect to another host or a 404
    // stays what it is, and a host that cut its answer is not helped by a
    // second request straight after. Such a record rests until the network
    // changes or it is queued again; an answer of the host's (5xx and the
    // like) is tried once more at once.
    if (status == LMAbstractServerData::STATUS_CONNECTION_FAILED || status == LMAbstractServerData::STATUS_NOT_FOUND)
        record->SetNetworkOpAttemptCount(std::max(record->NetworkOpAttemptCount(), 2));
    // A count of 1 leads to a silent second try in the pass below; at 2 the failure is announced.
    // The record is still queued, so the status is 2 when an older answer is cached and 0 when
    // none is.
    if (record->NetworkOpAttemptCount() == 2)
        PostResult(url, StatusForURL(url), wasPost, std::string());
    ProcessOutstandingFetches();
}

// --- saving -------------------------------------------------------------------------------------------------------

std::string LMFetchManager::SaveFilePath()
{
    return ApplicationFolders::Documents() + "/FetchManager";
}

void LMFetchManager::MarkCacheChanged()
{
    std::lock_guard<std::mutex> guard(saveLock_);
    // No size equals -1, so the next WriteToFile does not take the cache for saved. The serial
    // tells a write already running that its snapshot is out of date.
    cacheHighWaterMark_ = -1;
    ++cacheChangeSerial_;
}

bool LMFetchManager::BackgroundThreadRunning() const
{
    std::lock_guard<std::mutex> guard(saveLock_);
    return backgroundThreadRunning_;
}

int LMFetchManager::CacheHighWaterMark() const
{
    std::lock_guard<std::mutex> guard(saveLock_);
    return cacheHighWaterMark_;
}

void LMFetchManager::WriteToFile()
{
    {
        std::lock_guard<std::mutex> guard(saveLock_);
        // The mark is the number of records last saved. Growth shows by itself, but a change that
        // can leave the size equal must go through MarkCacheChanged. The flag also covers a save
        // still waiting for its timer, so further calls merge into that one.
        if (int(permanentDataCache_.size()) == cacheHighWaterMark_ || backgroundThreadRunning_)
            return;
        if (!isFetching_)
            backgroundThreadRunning_ = true;
    }
    // Outside the locked block on purpose: DoDoWriteToFile takes saveLock_ itself, and a
    // std::mutex must not be locked twice by one thread.
    if (isFetching_) {
        DoDoWriteToFile(false);
        return;
    }
    // The snapshot is taken when the timer fires, so changes made during the delay are included.
    writeToFileTimer_ = LMTimer::ScheduleOnce(kSaveDelaySeconds, [this] { DoWriteToFileFromTimer(); });
}

void LMFetchManager::DoWriteToFileFromTimer()
{
    // Cleared before the write starts, so a later CancelWriteToFileTimer finds no timer and does
    // not reset the flag while the writer is busy.
    writeToFileTimer_ = 0;
    DoDoWriteToFile(true);
}

void LMFetchManager::DoDoWriteToFile(bool onWriterThread)
{
    // The snapshot is the archive's bytes, taken here on the main thread.
    const std::string bytes = LMAbstractServerData::ArchivedRecords(permanentDataCache_);
    const int count = int(permanentDataCache_.size());
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(saveLock_);
        serial = cacheChangeSerial_;
        backgroundThreadRunning_ = onWriterThread;
    }
    // The mark is set only when nothing changed since the snapshot.
    auto done = [this, count, serial](bool written) {
        std::lock_guard<std::mutex> guard(saveLock_);
        // A snapshot of 4 records at serial 7 sets the mark to 4 only if the serial is still 7. If
        // it has become 8, or the write failed, the mark stays and a later WriteToFile can save
        // again. A record merely added needs no new serial, as a size of 5 already differs from 4.
        if (written && serial == cacheChangeSerial_)
            cacheHighWaterMark_ = count;
        backgroundThreadRunning_ = false;
    };
    if (onWriterThread) {
        writer_.WriteInBackground(bytes, done);
        return;
    }
    const bool written = writer_.WriteNow(bytes);
    if (!written)
        LMErrorLog("%s The fetch cache could not be written to %s", kLumeretErrorPrefix, writer_.Path().c_str());
    done(written);
}

void LMFetchManager::CancelWriteToFileTimer()
{
    if (!LMTimer::IsValid(writeToFileTimer_))
        return;
    LMTimer::Invalidate(writeToFileTimer_);
    writeToFileTimer_ = 0;
    std::lock_guard<std::mutex> guard(saveLock_);
    // WriteToFile raised this flag when it set the timer; left raised, it would block later saves.
    backgroundThreadRunning_ = false;
}

std::optional<std::vector<LMServerDataRef>> LMFetchManager::ReadSavedCache(const std::string& path)
{
    return LMAbstractServerData::ReadArchivedRecordsFile(path);
}

void LMFetchManager::ReadFromFile()
{
    std::optional<std::vector<LMServerDataRef>> records = ReadSavedCache(SaveFilePath());
    // An unreadable file leaves the cache as it is, empty when called from the constructor.
    if (!records)
        return;
    permanentDataCache_ = std::move(*records);
    // Resets the mark, so the next WriteToFile saves the records again although they were just
    // read.
    MarkCacheChanged();
}
