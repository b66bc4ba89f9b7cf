#pragma once
// LMPostQueueFile: the post queue's file ("<Documents>/PostManager") as the
// queue shared by every process on one documents folder (two games, tool
// runs side by side), and the claims that let exactly one of them send a
// record.
//
// The file holds the records (a keyed archive of the queue array,
// LMAbstractServerData.h). A record is known by its own archive (the
// archive of it alone, taken when it entered the queue), so equal records
// count as many times as they are queued. A queue does not write its
// snapshot over the file: it hands over its changes (records added and
// removed), and every write takes them into what is on disk now, under the
// lock file "<path>.lock" from the read to the rename. What other processes
// added or delivered meanwhile therefore stays added or delivered.
//
// Claims ("<path>.claims", JSON: record archive, owner, process id, time):
// a queue sends a record only once it holds a claim on it, taken under the
// same lock while the file holds more such records than live claims. A
// claim is given back with the outcome (the record leaves the file on
// delivery, in the same write). A claim whose process is gone, or that is
// older than kStaleClaimSeconds (longer than any exchange lasts), is stale:
// the record goes to the next queue that asks.
//
// Any thread: one mutex guards the pending changes and the file's use;
// SyncInBackground writes on a writer thread of its own.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LMPostQueueFile {
public:
    static constexpr double kStaleClaimSeconds = 300.0;

    enum ClaimResult {
        CLAIM_TAKEN = 0,           // this queue may send it
        CLAIM_HELD_ELSEWHERE = 1,  // a live claim of another queue covers it
        CLAIM_GONE = 2,            // the file no longer holds it: delivered or dropped elsewhere
    };

    // Claims are told apart by owner: this process and a serial of its own.
    explicit LMPostQueueFile(std::string path);
    // Waits for a background write still running.
    ~LMPostQueueFile();
    LMPostQueueFile(const LMPostQueueFile&) = delete;
    LMPostQueueFile& operator=(const LMPostQueueFile&) = delete;

    const std::string& Path() const { return path_; }
    std::string ClaimsPath() const { return path_ + ".claims"; }
    const std::string& Owner() const { return owner_; }

    // --- changes (kept until a write took them in) -------------------------------------------------
    void Add(const std::string& archive);
    void Remove(const std::string& archive);
    // Gives back one claim of this queue on the record (nothing when it holds none).
    void Release(const std::string& archive);
    // Every claim this queue holds.
    void ReleaseAll();
    bool HasPendingChanges() const;

    // --- writes --------------------------------------------------------------------------------------
    // Takes the pending changes into the files on this thread; false when
    // the queue file could not be written (the changes stay pending).
    bool Sync();
    // The same on a writer thread (the one before is waited for first).
    void SyncInBackground();
    void Wait();

    // --- claims --------------------------------------------------------------------------------------
    // Under the lock, after the pending changes went in: a claim on one of
    // the file's records equal to the archive.
    ClaimResult Claim(const std::string& archive);
    // The archives this queue holds claims on.
    std::vector<std::string> OwnClaims() const;

    // The records of a claims file: (archive, owner) pairs; tests and tools.
    static std::vector<std::pair<std::string, std::string>> ReadClaims(const std::string& path);

private:
    struct ClaimEntry {
        std::string record;
        std::string owner;
        int64_t pid = 0;
        double time = 0.0;
    };
    // Under mutex_ and the file lock.
    bool SyncLocked(std::vector<std::string>* diskArchives, std::vector<ClaimEntry>* claims);
    bool IsStale(const ClaimEntry& claim, double now) const;

    std::string path_;
    std::string owner_;
    mutable std::mutex mutex_;
    std::vector<std::string> added_;
    std::vector<std::string> removed_;
    std::vector<std::string> released_;
    std::vector<std::string> ownClaims_;
    std::thread writer_;
    std::mutex writerLock_;  // the writer thread's handle
};
