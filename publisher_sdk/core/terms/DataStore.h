#pragma once
// DataStore: a small key-value store per store id, one keyed-archive file
// (LMKeyedArchive.h) named by the id in the Documents folder. The terms
// gate uses the id "Terms_DataStore" (its state under "termsData", the
// server's country code under "shared_countryCode", the terms client's user
// id under "ClientFactory_UserID"); the offers session uses its own id.
//
// Writing: the dictionary is archived on the calling (main) thread, so the
// bytes are one consistent state; a write that does not wait hands those
// bytes to the store's writer thread, which writes only the newest state it
// was given and never an older one over a newer one. Every write goes to a
// temporary file that is flushed and renamed over the old one, so a crash
// leaves the old state or the new one. A file that cannot be read starts an
// empty store ("[DodeviDOR] Exception in data store readFromFile ...", and an
// error line); the file is kept beside it as "<id>.damaged".
//
// Main thread; the writer thread only writes bytes it was handed.

#include "publisher_sdk/core/LMValue.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DataStore {
public:
    static constexpr const char* kCountryCodeKey = "shared_countryCode";
    static constexpr const char* kFirstActivationTimestampKey = "firstActivationTimestamp";

    // initWithStoreID:. An empty id: a store without a file (every write answers true).
    explicit DataStore(const std::string& storeId);
    // Waits for the writer's last write.
    ~DataStore();
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    // "<Documents>/<id>"; empty for an empty id.
    static std::string SaveFilePathForID(const std::string& storeId);
    const std::string& SaveFilePath() const { return saveFilePath_; }

    LMDictionary& Dictionary() { return *dictionary_; }
    LMValue Get(const std::string& key) const { return LMDictionaryGet(*dictionary_, key); }
    // Nil removes the entry. Does not write.
    void Set(const std::string& key, const LMValue& value);

    // writeToFileAndWait:. With wait: writes now and answers whether the file
    // was replaced. Without: hands the state to the writer and answers true.
    bool WriteToFileAndWait(bool wait);
    // Waits until the writer wrote everything handed to it (tests, shut-down).
    void Flush();
    // Removes every entry and writes without waiting.
    void ClearData();

    // "shared_countryCode" (empty when unset); setting does not write.
    std::string CountryCode() const;
    void SetCountryCode(const std::string& code);
    // "firstActivationTimestamp" (seconds since 1970; 0 when unset).
    double FirstActivationTimestamp() const;
    void SetFirstActivationTimestamp(double seconds);

private:
    void ReadFromFile();
    bool WriteBytes(const std::string& bytes, uint64_t generation);
    void RunWriter();

    std::string saveFilePath_;
    std::shared_ptr<LMDictionary> dictionary_;

    // The writer: the newest state handed to it, its generation, and the
    // generation last written (by it or by a waiting write).
    std::mutex writeLock_;
    std::condition_variable wake_;
    std::string pendingBytes_;
    uint64_t pendingGeneration_ = 0;
    uint64_t nextGeneration_ = 0;
    uint64_t writtenGeneration_ = 0;
    bool stopping_ = false;
    bool writing_ = false;
    std::thread writer_;
};
