#include "LMAsyncPostManager.h"

#include "LMAnalyticData.h"
#include "LMNullPost.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"

#include <algorithm>

namespace {

std::string ProfilePageUrl()
{
    return LMSocialHost::SocialRoot() + "profile.luid";
}

// A record as an archive of its own, in the form the file gives back: what
// tells the records of the shared file apart.
std::string OwnArchive(const LMServerDataRef& record)
{
    const std::string archive = LMAbstractServerData::ArchivedRecords({record});
    const std::optional<std::vector<LMServerDataRef>> read = LMAbstractServerData::UnarchiveRecords(archive);
    return read && read->size() == 1 ? LMAbstractServerData::ArchivedRecords(*read) : archive;
}

}  // namespace

LMAsyncPostManager::LMAsyncPostManager() : file_(SaveFilePath())
{
    ReadFromFile();
    // The profile page's observer has an owner of its own, so it can go alone.
    if (!haveSeenGlobalNews_)
        NotificationCenter::Default().AddObserver(
            &haveSeenGlobalNews_, ProfilePageUrl(), nullptr,
            [this](const Notification& notification) { FetchUpdateNotification(notification); });
    NotificationCenter::Default().AddObserver(this, NetworkReachability::kChangedNotification, nullptr,
                                              [this](const Notification&) { ReachabilityChanged(); });
}

LMAsyncPostManager::~LMAsyncPostManager()
{
    NotificationCenter::Default().RemoveObserver(this);
    NotificationCenter::Default().RemoveObserver(&haveSeenGlobalNews_);
    LMTimer::Invalidate(recheckTimer_);
    for (const LMServerDataRef& record : serverDataArray_)
        if (record->HttpDelegate() == this)
            record->ClearDelegate();
    // What this queue was sending goes to the next process that asks.
    file_.ReleaseAll();
    WriteNow();
}

// --- posting ---------------------------------------------------------------------------------------------

void LMAsyncPostManager::ScheduleDataForPost(const LMServerDataRef& record)
{
    if (!record)
        return;
    serverDataArray_.push_back(record);
    Enter(record);
    hasQueue_ = true;
    if (isPosting_)
        ProcessOutstandingData();
    // At once: a process that ends right after scheduling still has the post.
    WriteNow();
}

void LMAsyncPostManager::StartPosting()
{
    isPosting_ = true;
    ProcessOutstandingData();
}

void LMAsyncPostManager::ClearData()
{
    StopPosting();
    RemoveRecords([](const LMServerDataRef&) { return true; });
    hasQueue_ = true;
}

void LMAsyncPostManager::ClearPostsWithPartialUrlString(const std::string& text)
{
    RemoveRecords([&text](const LMServerDataRef& record) {
        return !record->NetworkOpInProgress() &&
               (record->Url().empty() || record->Url().find(text) != std::string::npos);
    });
}

void LMAsyncPostManager::RetryAllPosts()
{
    for (const LMServerDataRef& record : serverDataArray_)
        record->SetNetworkOpAttemptCount(0);
    WriteToFile();
    ProcessOutstandingData();
}

bool LMAsyncPostManager::IsPostInProgress() const
{
    return std::any_of(serverDataArray_.begin(), serverDataArray_.end(),
                       [](const LMServerDataRef& record) { return record->NetworkOpInProgress(); });
}

void LMAsyncPostManager::RemoveServerDataFromManagerWithUrl(const std::string& url)
{
    RemoveRecords([&url](const LMServerDataRef& record) { return record->Url() == url; });
}

void LMAsyncPostManager::Enter(const LMServerDataRef& record)
{
    const std::string archive = OwnArchive(record);
    archives_[record.get()] = archive;
    file_.Add(archive);
}

void LMAsyncPostManager::Forget(const LMAbstractServerData& record)
{
    const auto found = archives_.find(&record);
    if (found == archives_.end())
        return;
    file_.Release(found->second);
    file_.Remove(found->second);
    archives_.erase(found);
}

template <class Predicate>
size_t LMAsyncPostManager::RemoveRecords(Predicate predicate)
{
    size_t removed = 0;
    for (auto record = serverDataArray_.begin(); record != serverDataArray_.end();) {
        if (!predicate(*record)) {
            ++record;
            continue;
        }
        // Kept alive until it left the bookkeeping.
        const LMServerDataRef keep = *record;
        Forget(*keep);
        record = serverDataArray_.erase(record);
        ++removed;
    }
    return removed;
}

bool LMAsyncPostManager::ClaimForSending(const LMServerDataRef& record, bool& heldElsewhere)
{
    auto found = archives_.find(record.get());
    if (found == archives_.end()) {
        Enter(record);
        found = archives_.find(record.get());
    }
    switch (file_.Claim(found->second)) {
    case LMPostQueueFile::CLAIM_TAKEN: return true;
    case LMPostQueueFile::CLAIM_HELD_ELSEWHERE: heldElsewhere = true; return false;
    case LMPostQueueFile::CLAIM_GONE: break;
    }
    // Another process delivered it (or dropped it) and took it out of the file.
    LMDebugLog("[LMAsyncPostManager] %s left the shared queue (sent by another process)", record->Url().c_str());
    const LMServerDataRef keep = record;
    archives_.erase(found);
    serverDataArray_.erase(std::remove(serverDataArray_.begin(), serverDataArray_.end(), keep), serverDataArray_.end());
    PostResult(*keep, 1);
    return false;
}

void LMAsyncPostManager::ReleaseClaim(const LMAbstractServerData& record)
{
    const auto found = archives_.find(&record);
    if (found != archives_.end())
        file_.Release(found->second);
}

bool LMAsyncPostManager::Contains(const LMAbstractServerData& record) const
{
    return std::any_of(serverDataArray_.begin(), serverDataArray_.end(),
                       [&record](const LMServerDataRef& queued) { return queued.get() == &record; });
}

// --- passes and outcomes -----------------------------------------------------------------------------------

bool LMAsyncPostManager::IsEligible(const LMAbstractServerData& record) const
{
    if (record.NetworkOpAttemptCount() > 1)
        return false;
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (dynamic_cast<const LMNullPost*>(&record)) {
        if (!LMLoginHandler::SharedInstance().HasActivatedUI())
            return false;
        if (session && session->MinsSinceLumeretLastViewed() > kMaxMinutesSinceUiViewed)
            return false;
    }
    if (dynamic_cast<const LMAnalyticData*>(&record)) {
        const bool alwaysPost =
            session &&
            session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_ALWAYS_POST_ANALYTICS).IsString("YES");
        if (!LMLoginHandler::SharedInstance().IsUserTOSAccepted() && !alwaysPost)
            return false;
    }
    return true;
}

void LMAsyncPostManager::ProcessOutstandingData()
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session &&
        session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_AVOID_BACKGROUND_ACTIVITY).IsString("YES"))
        return;
    if (session && !session->IsReadyForNetworkTransfers())
        return;
    WriteToFile();
    if (serverDataArray_.empty())
        return;

    // A user who opted out sends no analytics: such bodies leave unsent.
    if (LMDataStore::SharedInstance().UserOptOut()) {
        const size_t dropped = RemoveRecords([](const LMServerDataRef& record) {
            return !record->NetworkOpInProgress() && dynamic_cast<const LMAnalyticData*>(record.get());
        });
        if (dropped)
            LMDebugLog("[LMAsyncPostManager] the user opted out: %zu analytics posts dropped", dropped);
    }

    // An outcome reported at once (no connection) runs a pass of its own and
    // may change the queue: walk a copy and skip records that left.
    // A record is sent only under this queue's claim in the shared file; one
    // that another process holds costs nothing and is looked at again soon.
    const std::vector<LMServerDataRef> queue = serverDataArray_;
    int budget = kPassBudget;
    bool heldElsewhere = false;
    for (const LMServerDataRef& record : queue) {
        if (budget < 1)
            break;
        if (!Contains(*record) || !IsEligible(*record))
            continue;
        if (record->NetworkOpInProgress()) {
            --budget;
            continue;
        }
        if (!ClaimForSending(record, heldElsewhere))
            continue;
        --budget;
        record->InitiatePostWithDelegate(this);
    }
    if (heldElsewhere && !LMTimer::IsValid(recheckTimer_))
        recheckTimer_ = LMTimer::ScheduleOnce(kClaimRecheckSeconds, [this] {
            recheckTimer_ = 0;
            ProcessOutstandingData();
        });
}

void LMAsyncPostManager::PostResult(const LMAbstractServerData& record, int status)
{
    if (record.Url().empty())
        return;
    NotificationCenter::Default().Post(record.Url(), this, {{"url", record.Url()}, {"status", status}});
}

void LMAsyncPostManager::ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status)
{
    // Kept alive while it leaves the queue and its listeners hear of it.
    const LMServerDataRef keep = record.weak_from_this().lock();
    if (status == LMAbstractServerData::STATUS_SUCCESS) {
        RemoveRecords([&keep](const LMServerDataRef& queued) { return queued == keep; });
        // Written at once: a process that ends now must not post it again.
        WriteNow();
        PostResult(record, 1);
        ProcessOutstandingData();
        return;
    }
    if (status == LMAbstractServerData::STATUS_CONNECTION_FAILED && record.FailedForGood()) {
        // A redirect to another host or an answer over the cap: no later
        // pass or launch can deliver it, so it ends here as failed.
        LMErrorLog("%s %s cannot be delivered (a redirect to another host or an answer too large); it is dropped",
                   kLumeretErrorPrefix, record.Description().c_str());
        RemoveRecords([&keep](const LMServerDataRef& queued) { return queued == keep; });
        WriteNow();
        PostResult(record, 0);
        ProcessOutstandingData();
        return;
    }
    // Not sent: another process may try it (this one asks again for its retry).
    ReleaseClaim(record);
    if (status == LMAbstractServerData::STATUS_NOT_FOUND || status == LMAbstractServerData::STATUS_NULLPOST_REDIRECTED)
        record.SetNetworkOpAttemptCount(2);
    if (status == LMAbstractServerData::STATUS_GONE)
        RemoveServerDataFromManagerWithUrl(record.Url());
    if (record.NetworkOpAttemptCount() == 2)
        PostResult(record, 0);
    ProcessOutstandingData();
}

void LMAsyncPostManager::ReachabilityChanged()
{
    for (const LMServerDataRef& record : serverDataArray_)
        record->SetNetworkOpAttemptCount(0);
    ProcessOutstandingData();
}

void LMAsyncPostManager::FetchUpdateNotification(const Notification& notification)
{
    const nlohmann::json& info = notification.userInfo;
    if (!info.is_object() || !info.contains("status") || LMIntValue(info["status"]) != 1)
        return;
    haveSeenGlobalNews_ = true;
    WriteToFile();
    NotificationCenter::Default().RemoveObserver(&haveSeenGlobalNews_);
    ProcessOutstandingData();
}

// --- the file --------------------------------------------------------------------------------------------------

std::string LMAsyncPostManager::SaveFilePath()
{
    return ApplicationFolders::Documents() + "/PostManager";
}

bool LMAsyncPostManager::WriteToFile()
{
    if (!LMTimer::IsValid(writeToFileTimer_))
        writeToFileTimer_ = LMTimer::ScheduleOnce(kWriteDelaySeconds, [this] { DoWriteToFileFromTimer(); });
    return true;
}

void LMAsyncPostManager::DoWriteToFileFromTimer()
{
    writeToFileTimer_ = 0;
    StoreNewsFlag();
    if (file_.HasPendingChanges())
        file_.SyncInBackground();
}

void LMAsyncPostManager::WriteNow()
{
    LMTimer::Invalidate(writeToFileTimer_);
    writeToFileTimer_ = 0;
    StoreNewsFlag();
    file_.Wait();
    if (file_.HasPendingChanges() && !file_.Sync())
        LMErrorLog("%s The post queue could not be written to %s", kLumeretErrorPrefix, file_.Path().c_str());
}

void LMAsyncPostManager::StoreNewsFlag()
{
    // The data store is written on the main thread, and only when the flag changed.
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists()) {
        const LMValue stored = LMDictionaryGet(store->Dictionary(), kHaveSeenGlobalNewsKey);
        if (!stored.IsNumber() || stored.AsBool() != haveSeenGlobalNews_) {
            store->Dictionary()[kHaveSeenGlobalNewsKey] = LMValue::Bool(haveSeenGlobalNews_);
            store->WriteToFile();
        }
    }
}

std::optional<std::vector<LMServerDataRef>> LMAsyncPostManager::ReadSavedQueue(const std::string& path)
{
    return LMAbstractServerData::ReadArchivedRecordsFile(path);
}

void LMAsyncPostManager::ReadFromFile()
{
    std::optional<std::vector<LMServerDataRef>> records = ReadSavedQueue(SaveFilePath());
    const LMValue seen = LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), kHaveSeenGlobalNewsKey);
    if (!seen.IsNil())
        haveSeenGlobalNews_ = seen.AsBool();
    if (!records)
        return;
    serverDataArray_ = std::move(*records);
    hasQueue_ = true;
    // The file holds them already: only their archives are taken.
    for (const LMServerDataRef& record : serverDataArray_)
        archives_[record.get()] = OwnArchive(record);
    // A record dropped here (a device token) leaves the file with the next write.
    RemoveRecords([](const LMServerDataRef& record) { return record->DoNotCache(); });
}
