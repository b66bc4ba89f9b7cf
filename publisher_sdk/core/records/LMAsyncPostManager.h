#pragma once
// LMAsyncPostManager: the SDK's persistent queue of records to post to the
// social host (device tokens, signed null posts, analytics bodies). Callers
// hand a record over and forget it. A pass walks the queue in order with a
// budget of two eligible records and starts those not running; null posts
// wait until the social UI has been shown (and was last viewed at most a
// day ago), analytics bodies until the terms were accepted or analytics are
// always posted. A failed post is tried once more at once; after the second
// failure it rests until the network changes or every post is retried.
//
// The outcome is announced on the default notification centre under the
// record's URL text, sent by the queue, with "url" and "status" (1 posted,
// 0 given up for now). A 410 answer drops every queued record of that URL;
// nothing else drops a record unsent (records are told apart by identity,
// so two posts with equal data are both sent).
//
// The queue is kept in "<Documents>/PostManager" (records in their archive
// coding, LMAbstractServerData.h): a scheduled record, and a record that
// leaves the queue as delivered, are written at once, other changes 3
// seconds later, merged, on a writer thread. Device tokens and records
// marked not to cache are dropped when the file is read.
//
// Other processes may keep the same file (two games on one documents
// folder, tool runs side by side): it is the queue they share
// (LMPostQueueFile.h). A queue writes its changes into what is on disk, and
// sends a record only while it holds a claim on it in the shared file, so
// each record goes out from one process: a record that another process
// claimed waits (the queue looks again a second later), and one that left
// the file (delivered elsewhere) leaves this queue too. Whether the social
// host's profile page was seen ("PostManager_haveSeenGlobalNews") lives in
// the SDK's data store, changed on the main thread only.
//
// Made and started by the private session (StartPostManager). Main thread.

#include "LMAbstractServerData.h"
#include "LMPostQueueFile.h"
#include "publisher_sdk/core/LMTimer.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct Notification;

class LMAsyncPostManager : public LMServerDataHTTPDelegate {
public:
    static constexpr int kPassBudget = 2;
    static constexpr double kWriteDelaySeconds = 3.0;
    // How soon a record that another process claimed is looked at again.
    static constexpr double kClaimRecheckSeconds = 1.0;
    static constexpr double kMaxMinutesSinceUiViewed = 1440.0;
    static constexpr const char* kHaveSeenGlobalNewsKey = "PostManager_haveSeenGlobalNews";

    // Reads the queue file; not posting until StartPosting.
    LMAsyncPostManager();
    // Writes the queue a last time (on this thread) and stops observing.
    ~LMAsyncPostManager() override;
    LMAsyncPostManager(const LMAsyncPostManager&) = delete;
    LMAsyncPostManager& operator=(const LMAsyncPostManager&) = delete;

    // --- posting -----------------------------------------------------------------------------------------
    // Appends the record and writes the queue at once; a pass runs while posting.
    void ScheduleDataForPost(const LMServerDataRef& record);
    void StartPosting();
    // Scheduling starts nothing afterwards; running posts go on.
    void StopPosting() { isPosting_ = false; }
    // Stops posting and empties the queue (no write).
    void ClearData();
    // Removes the waiting records whose URL holds the text (or have none).
    void ClearPostsWithPartialUrlString(const std::string& text);
    // Every record may be tried twice again; a write and a pass.
    void RetryAllPosts();
    bool IsWaitingForResponsesFromServer() const { return !serverDataArray_.empty(); }
    // Some record's exchange is running.
    bool IsPostInProgress() const;
    void RemoveServerDataFromManagerWithUrl(const std::string& url);

    // --- passes and outcomes ---------------------------------------------------------------------------------
    void ProcessOutstandingData();
    void ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status) override;
    void ReachabilityChanged();
    // The fetch queue's result for the profile page: status 1 marks the global news seen.
    void FetchUpdateNotification(const Notification& notification);

    // --- the file ----------------------------------------------------------------------------------------------
    // "<Documents>/PostManager".
    static std::string SaveFilePath();
    // Asks for a write in kWriteDelaySeconds (merged with one pending).
    bool WriteToFile();
    // The pending write's time has come: the changes go to the file on a writer thread.
    void DoWriteToFileFromTimer();
    // Takes the changes into the file now, on this thread.
    void WriteNow();
    void ReadFromFile();
    // Waits for a write running on the writer thread.
    void WaitForWrites() { file_.Wait(); }
    const LMPostQueueFile& SharedFile() const { return file_; }
    // The records saved in a post queue file; nothing when it cannot be read.
    static std::optional<std::vector<LMServerDataRef>> ReadSavedQueue(const std::string& path);

    // --- fields ------------------------------------------------------------------------------------------------
    const std::vector<LMServerDataRef>& ServerDataArray() const { return serverDataArray_; }
    bool IsPosting() const { return isPosting_; }
    bool HaveSeenGlobalNews() const { return haveSeenGlobalNews_; }
    bool IsWritePending() const { return LMTimer::IsValid(writeToFileTimer_); }

private:
    bool IsEligible(const LMAbstractServerData& record) const;
    void PostResult(const LMAbstractServerData& record, int status);
    // Stores the news flag in the data store when it changed.
    void StoreNewsFlag();
    bool Contains(const LMAbstractServerData& record) const;
    // A record enters the queue (its archive is taken now and goes to the
    // file with the next write) or leaves it (and the file with the next write).
    void Enter(const LMServerDataRef& record);
    void Forget(const LMAbstractServerData& record);
    // Removes the records the predicate names; each leaves the file too.
    template <class Predicate>
    size_t RemoveRecords(Predicate predicate);
    // A claim on the record in the shared file; false when this queue may
    // not send it now (a record gone from the file leaves the queue).
    bool ClaimForSending(const LMServerDataRef& record, bool& heldElsewhere);
    void ReleaseClaim(const LMAbstractServerData& record);

    std::vector<LMServerDataRef> serverDataArray_;
    bool hasQueue_ = false;  // a queue exists (it was scheduled into or read)
    bool isPosting_ = false;
    bool haveSeenGlobalNews_ = false;
    LMTimer::Id writeToFileTimer_ = 0;
    LMTimer::Id recheckTimer_ = 0;
    // Each queued record's own archive, taken when it entered the queue:
    // how the shared file knows it.
    std::unordered_map<const LMAbstractServerData*, std::string> archives_;
    LMPostQueueFile file_;
};
