#pragma once
// LMGameCenterPostManager: the Game Center reports (scores and achievements,
// LMGameCenterReports.h) that the SDK made and Game Center has not taken
// yet, one queue per Game Center player. A report made while no player id
// was known waits under "none" until a player signs in and the queue moves
// to that player (appended behind what the player already had waiting).
// A pass hands at most two reports of the signed-in player's queue to Game
// Center; each success starts a new pass, a refusal marks the report failed
// (kept, skipped) until the network changes or every post is retried.
// Passes stop while the session's setting 2 is "YES"; nothing is posted
// while Game Center support is off or the local player is not signed in,
// and nothing is lost then.
//
// The queues are kept in "<Documents>/GCPostManager", a keyed archive whose
// root maps player ids to arrays of reports, written whole (temporary file
// and rename) at every change. A root that is an array (the older form) is
// read as the "none" queue; any other content leaves the queues empty.
// In-flight and failed marks live in memory only: a report in flight at exit
// is queued again at the next launch.
//
// Made and started by the session (StartGameCenterPostManager). Main thread.

#include "LMValue.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class LMGameCenterPostManager {
public:
    static constexpr int kPassBudget = 2;
    static constexpr const char* kNoPlayer = "none";

    // Reads the file; not posting until StartPosting.
    LMGameCenterPostManager();
    // Writes the file a last time.
    ~LMGameCenterPostManager();
    LMGameCenterPostManager(const LMGameCenterPostManager&) = delete;
    LMGameCenterPostManager& operator=(const LMGameCenterPostManager&) = delete;

    // --- the file ----------------------------------------------------------------------------------
    // "<Documents>/GCPostManager".
    static std::string SaveFilePath();
    void ReadFromFile();
    // False (nothing written) without queues or when the file cannot be replaced.
    bool WriteToFile();
    // The queues an archive's bytes hold (an array root is "none"'s queue);
    // nothing for any other content.
    static bool QueuesFromArchive(const std::string& bytes, std::map<std::string, LMArray>& queues);

    // --- reports -----------------------------------------------------------------------------------
    // Appends the report to the user's queue; a pass while posting; a write.
    void ScheduleDataForPost(const LMValue& report, const std::string& user);
    // Drops the user's waiting reports of that leaderboard category or
    // achievement identifier (no write: scheduling follows).
    void ClearPostQueueWithGameCenterId(const std::string& gameCenterId, const std::string& user);
    // The "none" queue moves behind the signed-in player's queue.
    void ConvertNullUserDataToUseCurrentGameCenterUser();

    // --- passes ------------------------------------------------------------------------------------
    void ProcessOutstandingData();
    void StartPosting();
    void StopPosting() { isPosting_ = false; }
    void RetryAllPosts();
    void ReachabilityChanged();
    // Stops posting and empties the queues.
    void ClearData();

    // --- state (tests, tools) ------------------------------------------------------------------------
    const std::map<std::string, LMArray>& Queues() const { return queues_; }
    bool IsPosting() const { return isPosting_; }
    bool IsItemBeingPosted(const LMValue& report, const std::string& user) const;
    bool HasItemBeenPostedAndFailed(const LMValue& report, const std::string& user) const;

private:
    void DoGameCenterPost(const LMValue& report, const std::string& user);
    void PostItemFinished(const LMValue& report, const std::string& user, bool success);
    static bool Holds(const std::map<std::string, LMArray>& lists, const LMValue& report, const std::string& user);
    static void Remove(std::map<std::string, LMArray>& lists, const LMValue& report, const std::string& user);

    std::map<std::string, LMArray> queues_;
    bool hasQueues_ = false;
    std::map<std::string, LMArray> requestsBeingProcessed_;
    std::map<std::string, LMArray> requestsFailed_;
    bool isPosting_ = false;
    // Cleared at destruction: a pass queued on the main queue finds it gone.
    std::shared_ptr<LMGameCenterPostManager*> self_;
};
