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
// coding, LMAbstractServerData.h): a scheduled record is written at once,
// other changes 3 seconds later, merged, on a writer thread. The archive's
// bytes are taken on the main thread and written through a temporary file
// and a rename (LMArchiveFileWriter.h). Device tokens and records marked not
// to cache are dropped when the file is read.
//
// Other processes may keep the same file (two games on one documents
// folder, tool runs side by side). Every write holds the file's lock from
// reading it to the rename and keeps what others added: the records on disk
// that this queue did not write last (nor read at start) go back into the
// file beside this queue's own. They are carried, not posted, by this queue;
// what this queue delivered or dropped leaves the file. Whether the social host's
// profile page was seen ("PostManager_haveSeenGlobalNews") lives in the
// SDK's data store, changed on the main thread only.
//
// Made and started by the private session (StartPostManager). Main thread.

#include "LMAbstractServerData.h"
#include "LMArchiveFileWriter.h"
#include "publisher_sdk/core/LMTimer.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Notification;

class LMAsyncPostManager : public LMServerDataHTTPDelegate {
public:
    static constexpr int kPassBudget = 2;
    static constexpr double kWriteDelaySeconds = 3.0;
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
    // The pending write's time has come: the snapshot now, written on a writer thread.
    void DoWriteToFileFromTimer();
    // Writes the queue now, on this thread.
    void WriteNow();
    void ReadFromFile();
    // Waits for a write running on the writer thread.
    void WaitForWrites() { writer_.Wait(); }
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
    // The archive's bytes; stores the news flag in the data store when it changed.
    std::string TakeSnapshot();
    bool Contains(const LMAbstractServerData& record) const;
    // The writer's merge: the snapshot's records, then those of the file
    // that other processes put there. Writer thread or main thread.
    std::string MergeWithStoredQueue(const std::string* stored, const std::string& snapshot);

    std::vector<LMServerDataRef> serverDataArray_;
    bool hasQueue_ = false;  // a queue exists (it was scheduled into or read)
    bool isPosting_ = false;
    bool haveSeenGlobalNews_ = false;
    LMTimer::Id writeToFileTimer_ = 0;
    // The records this queue last wrote (or read at start), each as its own
    // archive: the file's other records were put there by other processes.
    std::mutex ownRecordsLock_;
    std::vector<std::string> ownRecords_;
    LMArchiveFileWriter writer_;
};
