#pragma once
// The writer of one archive file of the SDK's queues ("PostManager",
// "FetchManager"). The main thread takes the snapshot (the archive's
// bytes) and hands it over; the bytes go to a temporary file in the same
// folder, are flushed and renamed over the old file, so a crash leaves the
// old archive or the new one, never a torn file. Writes reach the file in
// the order they were handed over: a background write that finishes after
// a newer one is not applied.
//
// The post queue's file, which other processes share, is written by
// LMPostQueueFile.h instead.
//
// WriteNow and WriteInBackground: main thread. The completion of a
// background write runs on its writer thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LMArchiveFileWriter {
public:
    using Completion = std::function<void(bool written)>;

    explicit LMArchiveFileWriter(std::string path);
    // Waits for a background write still running.
    ~LMArchiveFileWriter();
    LMArchiveFileWriter(const LMArchiveFileWriter&) = delete;
    LMArchiveFileWriter& operator=(const LMArchiveFileWriter&) = delete;

    const std::string& Path() const { return path_; }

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
    std::mutex fileLock_;
    uint64_t nextSerial_ = 1;     // main thread
    uint64_t writtenSerial_ = 0;  // under fileLock_
    std::thread writer_;
};
