/*
 * Replaces one file with whole snapshots, either on the caller's thread or on a single writer
 * thread, using serial numbers to keep an older snapshot from overwriting a newer one.
 */
#include "LMArchiveFileWriter.h"

#include "platform/services/ServiceFiles.h"

LMArchiveFileWriter::LMArchiveFileWriter(std::string path) : path_(std::move(path))
{
}

LMArchiveFileWriter::~LMArchiveFileWriter()
{
    Wait();
}

bool LMArchiveFileWriter::WriteNow(const std::string& bytes)
{
    return WriteIfNewest(bytes, nextSerial_++);
}

void LMArchiveFileWriter::WriteInBackground(std::string bytes, Completion completion)
{
    // Assigning to a thread that is still joinable would end the process.
    Wait();
    const uint64_t serial = nextSerial_++;
    writer_ = std::thread([this, bytes = std::move(bytes), serial, completion = std::move(completion)] {
        const bool written = WriteIfNewest(bytes, serial);
        if (completion)
            completion(written);
    });
}

void LMArchiveFileWriter::Wait()
{
    if (writer_.joinable())
        writer_.join();
}

bool LMArchiveFileWriter::WriteIfNewest(const std::string& bytes, uint64_t serial)
{
    std::lock_guard<std::mutex> guard(fileLock_);
    // If background write 1 gets the lock after WriteNow stored 2, 1 < 2 holds and it reports
    // false.
    if (serial < writtenSerial_)
        return false;
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ServiceFiles::MakeFolder(path_.substr(0, slash), 0700))
        return false;
    if (!ServiceFiles::WriteFileAtomically(path_, bytes, 0600))
        return false;
    writtenSerial_ = serial;
    return true;
}
