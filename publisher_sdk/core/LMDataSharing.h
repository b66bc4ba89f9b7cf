#pragma once
// LMDataSharing: the engine that keeps one SDK identity (LMDataSharingData.h)
// across the stores that hold a copy of it: it reads every store, merges
// their records into one resolved record, writes that record back to every
// ready store whose copy differs, and tells the SDK when the identity is
// settled ("KLMDataSharingUpdated", after a store became ready or after the
// start-up wait of kStartupWaitSeconds).
//
// A store (LMDataSharingStore) answers its record, takes a new one, clears
// it and says whether it is ready; one that becomes ready later posts
// "KLMDataSharingStoreReady" with itself as sender. Stores that must not hold
// secrets (KeepsCookies false) are given the record without its cookies,
// and are compared with it in that form.
//
// Stores by class name (InjectImplementationString): "LMLocalDataSharingStore",
// "LMKeychainDataSharingStore", "LMCookieDataSharingStore",
// "LMCloudDataSharingStore".
//
// Main thread (IsUpdated and Uuid may be asked from any thread).

#include "LMDataSharingData.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LMDataSharingStore {
public:
    virtual ~LMDataSharingStore() = default;
    // The store's record; null when it holds none.
    virtual LMDataSharingDataRef DataFromStore() = 0;
    virtual void PutDataToStore(const LMDataSharingData& record) = 0;
    virtual void ClearDataFromStore() = 0;
    virtual bool IsReady() const = 0;
    // The store's class name (the engine's table of records is keyed by it).
    virtual std::string StoreClassName() const = 0;
    // The store protects secrets at rest (the keychain, the cookie storage).
    virtual bool KeepsCookies() const { return false; }
};

class LMDataSharing {
public:
    static constexpr const char* kStoreReady = "KLMDataSharingStoreReady";
    static constexpr const char* kUpdated = "KLMDataSharingUpdated";
    static constexpr double kStartupWaitSeconds = 4.0;

    // A store of a class name; null for a name that names no store.
    static std::shared_ptr<LMDataSharingStore> MakeStore(const std::string& className);

    // No list: the wait is over at once and nothing is resolved. Otherwise
    // the stores are injected in order, resolved once, and the wait starts.
    explicit LMDataSharing(const std::vector<std::shared_ptr<LMDataSharingStore>>* stores);
    // The same with class names (names that name no store are skipped).
    explicit LMDataSharing(const std::vector<std::string>& storeClassNames);
    ~LMDataSharing();
    LMDataSharing(const LMDataSharing&) = delete;
    LMDataSharing& operator=(const LMDataSharing&) = delete;

    // Adds a store and follows its ready notification (null is ignored).
    void InjectImplementation(std::shared_ptr<LMDataSharingStore> store);
    void InjectImplementationString(const std::string& className);

    // Reads, merges and writes back (see the class comment).
    void ResolveDssImplementations() { AttemptResolveOfDssImplementations(); }
    void AttemptResolveOfDssImplementations();
    // The start-up wait is over (its timer, or tests).
    void DssStartupTimerExpired();

    // The wait is over, or every store is ready (also with no stores).
    bool IsUpdated() const;
    // The resolved identifier; empty when there is none.
    std::string Uuid() const;
    LMDataSharingDataRef ResolvedDataSharingStore() const;
    // A fresh identifier (upper-case 8-4-4-4-12), and a record of it stamped now.
    static std::string GetUUID();
    static LMDataSharingDataRef NewDataSharingStore();
    // Empties every store; the resolved record stays.
    void ClearStoreData();

    const std::vector<std::shared_ptr<LMDataSharingStore>>& Stores() const { return dssImplArray_; }

private:
    void Start(bool withList);
    void DssImplementationUpdated();

    mutable std::mutex lock_;
    LMDataSharingDataRef resolvedDataSharingStore_;
    std::vector<std::shared_ptr<LMDataSharingStore>> dssImplArray_;
    std::atomic<bool> timerHasExpired_{false};
    uint64_t startupTimer_ = 0;
};
