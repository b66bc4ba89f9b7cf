/*
 * Keeps reports in per-player queues, saves them to a file and hands them to the game services in
 * small passes. A report enters through scheduling, is marked in flight while it is handed over,
 * and then either leaves its queue or gains a failed mark. The queues are the lasting record; the
 * two mark lists only tell a pass what to skip. Success posts another pass to the main queue, so a
 * backlog drains step by step, while a refused report waits until the failed marks are cleared.
 */
#include "LMGameCenterPostManager.h"

#include "LMDebugLog.h"
#include "LMGameCenterReports.h"
#include "LMKeyedArchive.h"
#include "LMPrivateSession.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/GameServices.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/ServiceFiles.h"

#include <algorithm>

LMGameCenterPostManager::LMGameCenterPostManager() : self_(std::make_shared<LMGameCenterPostManager*>(this))
{
    // The decoders must be registered before ReadFromFile, which unarchives score and achievement
    // objects.
    LMGameCenterReports::RegisterArchiveClasses();
    ReadFromFile();
    NotificationCenter::Default().AddObserver(this, NetworkReachability::kChangedNotification, nullptr,
                                              [this](const Notification&) { ReachabilityChanged(); });
}

LMGameCenterPostManager::~LMGameCenterPostManager()
{
    *self_ = nullptr;
    // Runs after the self pointer is nulled, so a pass still waiting on the main queue does
    // nothing.
    WriteToFile();
    NotificationCenter::Default().RemoveObserver(this);
}

// --- the file ---------------------------------------------------------------------------------------

std::string LMGameCenterPostManager::SaveFilePath()
{
    return ApplicationFolders::Documents() + "/GCPostManager";
}

// Fills a local map and hands it over only at the end, so a false result leaves the caller's map
// untouched. One entry that is not an array rejects the whole archive: with two players, where the
// second's value is a number, the first player's queue is not returned either.
bool LMGameCenterPostManager::QueuesFromArchive(const std::string& bytes, std::map<std::string, LMArray>& queues)
{
    LMValue root;
    if (!LMKeyedArchive::UnarchiveData(bytes, root))
        return false;
    std::map<std::string, LMArray> read;
    if (root.IsArray()) {
        read[kNoPlayer] = *root.ArrayRef();
    } else if (root.IsDictionary()) {
        for (const auto& [user, queue] : *root.DictionaryRef()) {
            if (!queue.IsArray())
                return false;
            read[user] = *queue.ArrayRef();
        }
    } else {
        return false;
    }
    queues = std::move(read);
    return true;
}

void LMGameCenterPostManager::ReadFromFile()
{
    const std::string path = SaveFilePath();
    // A missing file is the normal first launch and logs nothing.
    if (ServiceFiles::GetMode(path) < 0)
        return;
    std::string bytes;
    std::map<std::string, LMArray> read;
    // On failure hasQueues_ keeps its value. At construction that is false, so the unreadable file
    // is not overwritten until a report is scheduled or the data is cleared.
    if (!ServiceFiles::ReadWholeFile(path, bytes, LMKeyedArchive::kMaxBytes) || !QueuesFromArchive(bytes, read)) {
        LMErrorLog("%s The Game Center post queue %s does not read; it starts empty", kLumeretErrorPrefix,
                   path.c_str());
        return;
    }
    queues_ = std::move(read);
    hasQueues_ = true;
}

bool LMGameCenterPostManager::WriteToFile()
{
    // False until a file was read, a report was scheduled or the data was cleared. Without this
    // check, an empty root would replace a file that could not be read.
    if (!hasQueues_)
        return false;
    auto root = std::make_shared<LMDictionary>();
    for (const auto& [user, queue] : queues_)
        (*root)[user] = LMValue::Array(std::make_shared<LMArray>(queue));
    const std::string folder = ApplicationFolders::Documents();
    // Modes 0700 and 0600 give access to the owner alone. After a failure the queues stay in
    // memory and the next call writes them whole again.
    if (!ServiceFiles::MakeFolder(folder, 0700) ||
        !ServiceFiles::WriteFileAtomically(SaveFilePath(), LMKeyedArchive::ArchivedData(LMValue::Dictionary(root)),
                                           0600)) {
        LMErrorLog("%s The Game Center post queue could not be written; it stays in memory", kLumeretErrorPrefix);
        return false;
    }
    return true;
}

// --- reports ------------------------------------------------------------------------------------------

void LMGameCenterPostManager::ScheduleDataForPost(const LMValue& report, const std::string& user)
{
    if (report.IsNil())
        return;
    hasQueues_ = true;
    queues_[user].push_back(report);
    // The pass may already remove the new report. The write below is still needed, because a pass
    // can return before its own write.
    if (isPosting_)
        ProcessOutstandingData();
    WriteToFile();
}

void LMGameCenterPostManager::ClearPostQueueWithGameCenterId(const std::string& gameCenterId, const std::string& user)
{
    const auto queue = queues_.find(user);
    if (queue == queues_.end())
        return;
    LMArray& reports = queue->second;
    // remove_if keeps the order of the remaining reports. The type test comes before the id
    // comparison because GameCenterIdOf gives an empty id for other objects, which must not match
    // an empty argument.
    reports.erase(std::remove_if(reports.begin(), reports.end(),
                                 [&](const LMValue& report) {
                                     return report.IsObject() &&
                                            (report.ObjectAs<LMGameCenterScore>() ||
                                             report.ObjectAs<LMGameCenterAchievement>()) &&
                                            LMGameCenterReports::GameCenterIdOf(report) == gameCenterId;
                                 }),
                  reports.end());
}

void LMGameCenterPostManager::ConvertNullUserDataToUseCurrentGameCenterUser()
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const std::optional<std::string> player = session ? session->GetGameCenterLocalPlayerID() : std::nullopt;
    const auto none = queues_.find(kNoPlayer);
    // A player id equal to the "none" key would move the queue onto itself, so it is excluded with
    // the missing and empty ids. Example: "none" holding [A, B] and the player holding [X] end as
    // [X, A, B].
    if (!player || player->empty() || *player == kNoPlayer || none == queues_.end())
        return;
    // Behind the player's own waiting reports: none of them is lost.
    LMArray moved = std::move(none->second);
    queues_.erase(none);
    LMArray& queue = queues_[*player];
    queue.insert(queue.end(), moved.begin(), moved.end());
    WriteToFile();
}

// --- passes ---------------------------------------------------------------------------------------------

bool LMGameCenterPostManager::Holds(const std::map<std::string, LMArray>& lists, const LMValue& report,
                                    const std::string& user)
{
    const auto list = lists.find(user);
    return list != lists.end() && std::find(list->second.begin(), list->second.end(), report) != list->second.end();
}

void LMGameCenterPostManager::Remove(std::map<std::string, LMArray>& lists, const LMValue& report,
                                     const std::string& user)
{
    const auto list = lists.find(user);
    if (list == lists.end())
        return;
    // Erases only the first equal entry, so of two equal reports in a queue the second still waits
    // after the first has been posted.
    const auto found = std::find(list->second.begin(), list->second.end(), report);
    if (found != list->second.end())
        list->second.erase(found);
}

bool LMGameCenterPostManager::IsItemBeingPosted(const LMValue& report, const std::string& user) const
{
    return Holds(requestsBeingProcessed_, report, user);
}

bool LMGameCenterPostManager::HasItemBeenPostedAndFailed(const LMValue& report, const std::string& user) const
{
    return Holds(requestsFailed_, report, user);
}

void LMGameCenterPostManager::ProcessOutstandingData()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (session &&
        session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_AVOID_BACKGROUND_ACTIVITY).IsString("YES"))
        return;
    // Saves the queues before anything is handed over, and also when the checks below end the
    // pass.
    WriteToFile();
    if (queues_.empty())
        return;
    if (!session || !session->IsGameCenterSupportEnabled() || !session->IsLocalPlayerAuthenticated())
        return;
    const std::optional<std::string> player = session->GetGameCenterLocalPlayerID();
    if (!player)
        return;
    const auto queue = queues_.find(*player);
    if (queue == queues_.end() || queue->second.empty())
        return;
    // A completion may change the queue: walk a copy.
    const LMArray reports = queue->second;
    int budget = kPassBudget;
    // With five waiting reports that all succeed, this pass takes two, the next one two and a
    // third the last. Skipped reports cost no budget; a refused one does, although it starts no
    // new pass.
    for (const LMValue& report : reports) {
        if (budget < 1)
            break;
        if (IsItemBeingPosted(report, *player) || HasItemBeenPostedAndFailed(report, *player))
            continue;
        // The copy can still list a report that has left the live queue since the pass began; it
        // must not be posted again.
        if (!Holds(queues_, report, *player))
            continue;
        DoGameCenterPost(report, *player);
        --budget;
    }
}

void LMGameCenterPostManager::DoGameCenterPost(const LMValue& report, const std::string& user)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    GameServices* services = session ? session->GetGameServices() : nullptr;
    const auto score = report.ObjectAs<LMGameCenterScore>();
    const auto achievement = report.ObjectAs<LMGameCenterAchievement>();
    if (!services || (!score && !achievement))
        return;
    // Marked before the call, so a pass entered while the call runs would skip this report.
    requestsBeingProcessed_[user].push_back(report);
    int code = 0;
    std::string text;
    const bool success =
        score ? services->ReportScore(score->category, score->value, code, text)
              : services->ReportAchievement(achievement->identifier, achievement->percentComplete, code, text);
    if (!success) {
        LMLog(score ? "An error occured posting to the game center leaderboards"
                    : "An error occured when posting Game Center acheivement");
        LMLog("Error: %s", text.c_str());
        PostItemFinished(report, user, false);
        return;
    }
    PostItemFinished(report, user, true);
    // A new pass once the present call stack has unwound.
    MainQueue::Shared().Post([self = std::weak_ptr<LMGameCenterPostManager*>(self_)] {
        if (const auto alive = self.lock(); alive && *alive)
            (*alive)->ProcessOutstandingData();
    });
}

void LMGameCenterPostManager::PostItemFinished(const LMValue& report, const std::string& user, bool success)
{
    // Success is saved at once, so the next launch does not read the report back and post it
    // again. An emptied queue is erased, which lets a pass stop at its empty-map check. A refused
    // report stays in its queue, so nothing needs writing.
    if (success) {
        Remove(queues_, report, user);
        const auto queue = queues_.find(user);
        if (queue != queues_.end() && queue->second.empty())
            queues_.erase(queue);
        WriteToFile();
    } else {
        requestsFailed_[user].push_back(report);
    }
    // Comes last: until then the report counts as in flight, and afterwards it is either out of
    // the queue or marked failed.
    Remove(requestsBeingProcessed_, report, user);
}

void LMGameCenterPostManager::StartPosting()
{
    // From now on scheduling runs a pass itself; the pass below takes up what was already waiting.
    isPosting_ = true;
    ProcessOutstandingData();
}

void LMGameCenterPostManager::RetryAllPosts()
{
    // Written here as well, since the pass returns before its own write while the background
    // activity setting is "YES".
    WriteToFile();
    requestsFailed_.clear();
    ProcessOutstandingData();
}

// Does not look at what changed: each notification makes the refused reports eligible again.
void LMGameCenterPostManager::ReachabilityChanged()
{
    requestsFailed_.clear();
    ProcessOutstandingData();
}

void LMGameCenterPostManager::ClearData()
{
    StopPosting();
    queues_.clear();
    // Lets the next write replace the file with an empty root; this method itself writes nothing.
    hasQueues_ = true;
}
