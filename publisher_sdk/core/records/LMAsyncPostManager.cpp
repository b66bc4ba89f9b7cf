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

// Each record as an archive of its own: what tells records of two files apart.
std::vector<std::string> RecordArchives(const std::vector<LMServerDataRef>& records)
{
    std::vector<std::string> archives;
    archives.reserve(records.size());
    for (const LMServerDataRef& record : records)
        archives.push_back(LMAbstractServerData::ArchivedRecords({record}));
    return archives;
}

}  // namespace

LMAsyncPostManager::LMAsyncPostManager() : writer_(SaveFilePath())
{
    writer_.SetMerge([this](const std::string* stored, const std::string& snapshot) {
        return MergeWithStoredQueue(stored, snapshot);
    });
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
    WriteNow();
    for (const LMServerDataRef& record : serverDataArray_)
        if (record->HttpDelegate() == this)
            record->ClearDelegate();
}

// --- posting ---------------------------------------------------------------------------------------------

void LMAsyncPostManager::ScheduleDataForPost(const LMServerDataRef& record)
{
    if (!record)
        return;
    serverDataArray_.push_back(record);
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
    serverDataArray_.clear();
    hasQueue_ = true;
}

void LMAsyncPostManager::ClearPostsWithPartialUrlString(const std::string& text)
{
    serverDataArray_.erase(std::remove_if(serverDataArray_.begin(), serverDataArray_.end(),
                                          [&text](const LMServerDataRef& record) {
                                              return !record->NetworkOpInProgress() &&
                                                     (record->Url().empty() ||
                                                      record->Url().find(text) != std::string::npos);
                                          }),
                           serverDataArray_.end());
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
    serverDataArray_.erase(std::remove_if(serverDataArray_.begin(), serverDataArray_.end(),
                                          [&url](const LMServerDataRef& record) { return record->Url() == url; }),
                           serverDataArray_.end());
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
        const size_t before = serverDataArray_.size();
        serverDataArray_.erase(std::remove_if(serverDataArray_.begin(), serverDataArray_.end(),
                                              [](const LMServerDataRef& record) {
                                                  return !record->NetworkOpInProgress() &&
                                                         dynamic_cast<const LMAnalyticData*>(record.get());
                                              }),
                               serverDataArray_.end());
        if (serverDataArray_.size() != before)
            LMDebugLog("[LMAsyncPostManager] the user opted out: %zu analytics posts dropped",
                       before - serverDataArray_.size());
    }

    // An outcome reported at once (no connection) runs a pass of its own and
    // may change the queue: walk a copy and skip records that left.
    const std::vector<LMServerDataRef> queue = serverDataArray_;
    int budget = kPassBudget;
    for (const LMServerDataRef& record : queue) {
        if (budget < 1)
            break;
        if (!Contains(*record) || !IsEligible(*record))
            continue;
        --budget;
        if (!record->NetworkOpInProgress())
            record->InitiatePostWithDelegate(this);
    }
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
        serverDataArray_.erase(std::remove(serverDataArray_.begin(), serverDataArray_.end(), keep),
                               serverDataArray_.end());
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
        serverDataArray_.erase(std::remove(serverDataArray_.begin(), serverDataArray_.end(), keep),
                               serverDataArray_.end());
        WriteNow();
        PostResult(record, 0);
        ProcessOutstandingData();
        return;
    }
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
    const std::string bytes = TakeSnapshot();
    if (hasQueue_)
        writer_.WriteInBackground(bytes);
}

void LMAsyncPostManager::WriteNow()
{
    LMTimer::Invalidate(writeToFileTimer_);
    writeToFileTimer_ = 0;
    const std::string bytes = TakeSnapshot();
    if (hasQueue_ && !writer_.WriteNow(bytes))
        LMErrorLog("%s The post queue could not be written to %s", kLumeretErrorPrefix, writer_.Path().c_str());
}

std::string LMAsyncPostManager::TakeSnapshot()
{
    // The data store is written on the main thread, and only when the flag changed.
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists()) {
        const LMValue stored = LMDictionaryGet(store->Dictionary(), kHaveSeenGlobalNewsKey);
        if (!stored.IsNumber() || stored.AsBool() != haveSeenGlobalNews_) {
            store->Dictionary()[kHaveSeenGlobalNewsKey] = LMValue::Bool(haveSeenGlobalNews_);
            store->WriteToFile();
        }
    }
    return hasQueue_ ? LMAbstractServerData::ArchivedRecords(serverDataArray_) : std::string();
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
    {
        // What was read counts as this queue's own: a record it drops here
        // (a device token) leaves the file with its next write.
        std::lock_guard<std::mutex> guard(ownRecordsLock_);
        ownRecords_ = RecordArchives(*records);
    }
    serverDataArray_ = std::move(*records);
    hasQueue_ = true;
    serverDataArray_.erase(std::remove_if(serverDataArray_.begin(), serverDataArray_.end(),
                                          [](const LMServerDataRef& record) { return record->DoNotCache(); }),
                           serverDataArray_.end());
}

std::string LMAsyncPostManager::MergeWithStoredQueue(const std::string* stored, const std::string& snapshot)
{
    std::optional<std::vector<LMServerDataRef>> ours = LMAbstractServerData::UnarchiveRecords(snapshot);
    if (!ours)
        return snapshot;
    std::vector<std::string> ourArchives = RecordArchives(*ours);
    std::lock_guard<std::mutex> guard(ownRecordsLock_);
    std::vector<std::string> lastOwn = ownRecords_;
    ownRecords_ = ourArchives;
    std::optional<std::vector<LMServerDataRef>> onDisk =
        stored ? LMAbstractServerData::UnarchiveRecords(*stored) : std::nullopt;
    if (!onDisk)
        return snapshot;
    // Each record this queue wrote last matches one record of the file; the
    // rest came from other processes since.
    std::vector<LMServerDataRef> carried;
    const std::vector<std::string> diskArchives = RecordArchives(*onDisk);
    for (size_t i = 0; i < onDisk->size(); ++i) {
        const auto own = std::find(lastOwn.begin(), lastOwn.end(), diskArchives[i]);
        if (own != lastOwn.end())
            lastOwn.erase(own);
        else
            carried.push_back((*onDisk)[i]);
    }
    if (carried.empty())
        return snapshot;
    LMDebugLog("[LMAsyncPostManager] %zu posts of other processes stay in the queue file", carried.size());
    // Not this queue's own: the next write finds them on disk and carries them again.
    ours->insert(ours->end(), carried.begin(), carried.end());
    return LMAbstractServerData::ArchivedRecords(*ours);
}
