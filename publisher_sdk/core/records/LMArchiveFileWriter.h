#pragma once
// The writer of one archive file of the SDK's queues ("PostManager",
// "FetchManager"). The main thread takes the snapshot (the archive's
// bytes) and hands it over; the bytes go to a temporary file in the same
// folder, are flushed and renamed over the old file, so a crash leaves the
// old archive or the new one, never a torn file. Writes reach the file in
// the order they were handed over: a background write that finishes after
// a newer one is not applied.
//
// A file that other processes write too (the post queue: two games, or
// many tool runs, on one documents folder) gets a merge: each write then
// holds the lock file "<path>.lock" (core/files/FileLock.h) from reading
// what is on disk to the rename, and writes what the merge makes of the two.
//
// SetMerge, WriteNow and WriteInBackground: main thread. The completion of a
// background write, and the merge of one, run on its writer thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LMArchiveFileWriter {
public:
    using Completion = std::function<void(bool written)>;
    // What is written, from the file's current bytes (null when there is no
    // readable file) and the snapshot handed over. Runs under the lock and
    // under this writer's own mutex, one merge at a time.
    using Merge = std::function<std::string(const std::string* stored, const std::string& snapshot)>;

    explicit LMArchiveFileWriter(std::string path);
    // Waits for a background write still running.
    ~LMArchiveFileWriter();
    LMArchiveFileWriter(const LMArchiveFileWriter&) = delete;
    LMArchiveFileWriter& operator=(const LMArchiveFileWriter&) = delete;

    const std::string& Path() const { return path_; }
    // Before the first write.
    void SetMerge(Merge merge) { merge_ = std::move(merge); }

    // Writes the bytes on the calling thread; false when the file could not be replaced.
    bool WriteNow(const std::string& bytes);
    // Writes the bytes on a new writer thread (the one before is waited for
    // first); the completion, when given, runs there afterwards.
    void WriteInBackground(std::string bytes, Completion completion = nullptr);
    // Waits until no background write runs.
    void Wait();

private:
    bool WriteIfNewest(const std::string& bytes, uint64_t serial);

    std::string path_;
    Merge merge_;
    std::mutex fileLock_;
    uint64_t nextSerial_ = 1;     // main thread
    uint64_t writtenSerial_ = 0;  // under fileLock_
    std::thread writer_;
};
