/*
 * Gathers the stores, and in each resolve pass reads them, folds their records into one and writes
 * the result back where it differs. A pass runs at construction when a list was given, and again
 * whenever a store reports that it is ready. The stores are worked on without the lock; the
 * finished record is put in place as the last step, so another thread asking for the identifier
 * gets the previous result or the new one, never a half-merged one.
 */
#include "LMDataSharing.h"

#include "LMClock.h"
#include "LMCloudDataSharingStore.h"
#include "LMCookieDataSharingStore.h"
#include "LMLocalDataSharingStores.h"
#include "LMTimer.h"
#include "LMUniqueId.h"

#include "platform/services/NotificationCenter.h"

std::shared_ptr<LMDataSharingStore> LMDataSharing::MakeStore(const std::string& className)
{
    if (className == "LMLocalDataSharingStore")
        return std::make_shared<LMLocalDataSharingStore>();
    if (className == "LMKeychainDataSharingStore")
        return std::make_shared<LMKeychainDataSharingStore>();
    if (className == "LMCookieDataSharingStore")
        return std::make_shared<LMCookieDataSharingStore>();
    if (className == "LMCloudDataSharingStore")
        return std::make_shared<LMCloudDataSharingStore>();
    return nullptr;
}

LMDataSharing::LMDataSharing(const std::vector<std::shared_ptr<LMDataSharingStore>>* stores)
{
    if (stores)
        for (const auto& store : *stores)
            InjectImplementation(store);
    Start(stores != nullptr);
}

LMDataSharing::LMDataSharing(const std::vector<std::string>& storeClassNames)
{
    for (const std::string& name : storeClassNames)
        InjectImplementationString(name);
    Start(true);
}

void LMDataSharing::Start(bool withList)
{
    // Stores injected after this kind of start are first resolved when one reports ready or when a
    // caller asks for a pass.
    if (!withList) {
        timerHasExpired_ = true;
        return;
    }
    timerHasExpired_ = false;
    // Resolved before the timer is set, so with at least one store Uuid has an answer during the
    // wait. This pass posts no notification.
    AttemptResolveOfDssImplementations();
    startupTimer_ = LMTimer::ScheduleOnce(kStartupWaitSeconds, [this] {
        // The timer has fired, so its id is forgotten and the destructor will not pass it on.
        startupTimer_ = 0;
        DssStartupTimerExpired();
    });
}

LMDataSharing::~LMDataSharing()
{
    // The observers and the timer call back into this object, so both must be gone before its
    // members are.
    NotificationCenter::Default().RemoveObserver(this);
    LMTimer::Invalidate(startupTimer_);
}

void LMDataSharing::InjectImplementation(std::shared_ptr<LMDataSharingStore> store)
{
    if (!store)
        return;
    // The observer is bound to this one store as sender. The notification's content is not needed,
    // because a pass reads all stores again.
    NotificationCenter::Default().AddObserver(this, kStoreReady, static_cast<const LMDataSharingStore*>(store.get()),
                                              [this](const Notification&) { DssImplementationUpdated(); });
    dssImplArray_.push_back(std::move(store));
}

void LMDataSharing::InjectImplementationString(const std::string& className)
{
    InjectImplementation(MakeStore(className));
}

void LMDataSharing::DssImplementationUpdated()
{
    // Resolving comes first, so that listeners of kUpdated already find the new record.
    AttemptResolveOfDssImplementations();
    NotificationCenter::Default().Post(kUpdated, this);
}

void LMDataSharing::DssStartupTimerExpired()
{
    timerHasExpired_ = true;
    NotificationCenter::Default().Post(kUpdated, this);
}

void LMDataSharing::AttemptResolveOfDssImplementations()
{
    if (dssImplArray_.empty())
        return;
    std::map<std::string, LMDataSharingDataRef> records;
    LMDataSharingDataRef working;
    for (const auto& store : dssImplArray_) {
        LMDataSharingDataRef record = store->DataFromStore();
        if (!record)
            continue;
        // The table has one entry per class name, so the list should hold one store of a class at
        // most.
        records[store->StoreClassName()] = record;
        // Merging changes the receiver, so it works on a copy; the record in the table must stay
        // as it was read for the comparison below.
        if (!working)
            working = record->Copy();
    }
    if (!working)
        working = NewDataSharingStore();
    // The map goes through the names in alphabetical order; injection order only decides which
    // record the copy started from.
    for (const auto& [name, record] : records)
        working->MergeWithSharingStore(*record);
    // Stores that hold only cookies (a login before any identity existed)
    // give no identifier: the identity is made here, not left missing.
    if (!working->uuid) {
        const LMDataSharingDataRef fresh = NewDataSharingStore();
        working->uuid = fresh->uuid;
        working->uuidTimestamp = fresh->uuidTimestamp;
    }
    const LMDataSharingDataRef withoutCookies = working->CopyWithoutCookies();
    for (const auto& store : dssImplArray_) {
        const auto own = records.find(store->StoreClassName());
        const LMDataSharingData& wanted = store->KeepsCookies() ? *working : *withoutCookies;
        // A store without a record counts as different. The cookie store's record has no
        // identifier while the merged one has, so that store is written on each pass. A store that
        // is not ready is passed over and gets its turn when its ready notification starts another
        // pass.
        const bool differs = own == records.end() || !own->second->IsEqual(&wanted);
        if (differs && store->IsReady())
            store->PutDataToStore(wanted);
    }
    std::lock_guard<std::mutex> guard(lock_);
    resolvedDataSharingStore_ = working;
}

bool LMDataSharing::IsUpdated() const
{
    if (timerHasExpired_)
        return true;
    for (const auto& store : dssImplArray_)
        if (!store->IsReady())
            return false;
    return true;
}

std::string LMDataSharing::Uuid() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return resolvedDataSharingStore_ && resolvedDataSharingStore_->uuid ? *resolvedDataSharingStore_->uuid
                                                                        : std::string();
}

LMDataSharingDataRef LMDataSharing::ResolvedDataSharingStore() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return resolvedDataSharingStore_;
}

std::string LMDataSharing::GetUUID()
{
    return LMUniqueId::NewUUIDString();
}

LMDataSharingDataRef LMDataSharing::NewDataSharingStore()
{
    auto record = std::make_shared<LMDataSharingData>();
    record->uuid = GetUUID();
    // The current time makes a new identity younger than those already stored, so an older one
    // still wins a later merge.
    record->uuidTimestamp = LMClock::Now();
    return record;
}

void LMDataSharing::ClearStoreData()
{
    for (const auto& store : dssImplArray_)
        store->ClearDataFromStore();
}
