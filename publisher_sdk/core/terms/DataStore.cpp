/*
 * Keeps a dictionary in memory and saves it as one archive file. The constructor loads the file;
 * later changes touch only the dictionary until WriteToFileAndWait archives it and either writes
 * at once or hands the bytes to a writer thread, started on first need. Both routes end in
 * WriteBytes under writeLock_, where a rising generation number tells whether the bytes are still
 * the newest. Flush and the destructor wait for the state that was handed over.
 */
#include "publisher_sdk/core/terms/DataStore.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMKeyedArchive.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/ServiceFiles.h"

#include <sys/stat.h>

DataStore::DataStore(const std::string& storeId) : saveFilePath_(SaveFilePathForID(storeId))
{
    ReadFromFile();
    // ReadFromFile leaves dictionary_ null when it returns early, and the other methods
    // dereference it without a check.
    if (!dictionary_)
        dictionary_ = std::make_shared<LMDictionary>();
}

DataStore::~DataStore()
{
    {
        // Set under the lock, so the writer cannot test its wait condition, miss the flag and then
        // sleep through the notify.
        std::lock_guard<std::mutex> guard(writeLock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

std::string DataStore::SaveFilePathForID(const std::string& storeId)
{
    if (storeId.empty())
        return std::string();
    return ApplicationFolders::Documents() + "/" + storeId;
}

void DataStore::Set(const std::string& key, const LMValue& value)
{
    if (value.IsNil())
        dictionary_->erase(key);
    else
        (*dictionary_)[key] = value;
}

void DataStore::ReadFromFile()
{
    if (saveFilePath_.empty())
        return;
    struct stat info {};
    if (stat(saveFilePath_.c_str(), &info) != 0)
        return;  // no file yet
    std::string bytes;
    LMValue root;
    if (!ServiceFiles::ReadWholeFile(saveFilePath_, bytes, LMKeyedArchive::kMaxBytes) ||
        !LMKeyedArchive::UnarchiveData(bytes, root) || !root.IsDictionary()) {
        LMLog("[DodeviDOR] Exception in data store readFromFile %s", "the file is not a readable archive");
        // Said, and kept: the next write must not silently destroy what the player had.
        const bool kept = ServiceFiles::SetAsideDamagedFile(saveFilePath_);
        LMErrorLog("%s The data store %s does not read; it starts empty%s", kLumeretErrorPrefix, saveFilePath_.c_str(),
                   kept ? " and the damaged file is kept beside it (\".damaged\")"
                        : " (the damaged file could not be kept)");
        return;
    }
    dictionary_ = root.DictionaryRef();
}

bool DataStore::WriteBytes(const std::string& bytes, uint64_t generation)
{
    // Under writeLock_: a write never lands after a newer one.
    if (generation <= writtenGeneration_)
        return true;
    // A non-empty path from SaveFilePathForID contains a slash, and no write starts with an empty
    // path, so rfind finds one.
    const size_t slash = saveFilePath_.rfind('/');
    const bool written = ServiceFiles::MakeFolder(saveFilePath_.substr(0, slash), 0700) &&
                         ServiceFiles::WriteFileAtomically(saveFilePath_, bytes, 0600);
    if (!written) {
        LMLog("[DodeviDOR] Exception in data store writeToFile %s", "the file could not be replaced");
        return false;
    }
    writtenGeneration_ = generation;
    return true;
}

bool DataStore::WriteToFileAndWait(bool wait)
{
    if (saveFilePath_.empty())
        return true;
    // Archived before the lock is taken: writeLock_ guards the writer's state, not the dictionary.
    std::string bytes = LMKeyedArchive::ArchivedData(LMValue::Dictionary(dictionary_));
    std::unique_lock<std::mutex> guard(writeLock_);
    const uint64_t generation = ++nextGeneration_;
    if (wait)
        return WriteBytes(bytes, generation);
    // Replaces a state not yet picked up: if generations 1 and 2 are handed over before the writer
    // wakes, only 2 is written. If 3 is pending and a waiting write succeeds as 4, 3 > 4 is false
    // and the writer skips it.
    pendingBytes_ = std::move(bytes);
    pendingGeneration_ = generation;
    if (!writer_.joinable())
        writer_ = std::thread([this] { RunWriter(); });
    guard.unlock();
    wake_.notify_all();
    return true;
}

void DataStore::RunWriter()
{
    std::unique_lock<std::mutex> guard(writeLock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || pendingGeneration_ > writtenGeneration_; });
        // Tested before stopping_, so a state handed over just before destruction is still
        // written.
        if (pendingGeneration_ > writtenGeneration_) {
            writing_ = true;
            const std::string bytes = std::move(pendingBytes_);
            const uint64_t generation = pendingGeneration_;
            // A failed write is logged and not retried: the next change writes again.
            if (!WriteBytes(bytes, generation))
                writtenGeneration_ = generation;
            writing_ = false;
            wake_.notify_all();
            continue;
        }
        if (stopping_)
            return;
    }
}

void DataStore::Flush()
{
    std::unique_lock<std::mutex> guard(writeLock_);
    // A failed background write also counts as done, because RunWriter advances writtenGeneration_
    // for it; otherwise this would wait for ever.
    wake_.wait(guard, [this] { return pendingGeneration_ <= writtenGeneration_ && !writing_; });
}

void DataStore::ClearData()
{
    dictionary_->clear();
    WriteToFileAndWait(false);
}

std::string DataStore::CountryCode() const
{
    const LMValue code = Get(kCountryCodeKey);
    return code.IsString() ? code.AsString() : std::string();
}

void DataStore::SetCountryCode(const std::string& code)
{
    Set(kCountryCodeKey, code.empty() ? LMValue() : LMValue::String(code));
}

double DataStore::FirstActivationTimestamp() const
{
    const LMValue value = Get(kFirstActivationTimestampKey);
    return value.IsDate() ? value.AsDate() : 0.0;
}

void DataStore::SetFirstActivationTimestamp(double seconds)
{
    Set(kFirstActivationTimestampKey, LMValue::Date(seconds));
}
