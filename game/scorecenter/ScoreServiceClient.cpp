/*
 * Turns the work of attached requests into GET calls and the text replies back into request state.
 * Poll drives it on the application thread: it first hands finished answers to Apply, then walks
 * the watched requests and sends new work. Run, on the worker thread, moves one call at a time
 * from calls_ to answers_ with its reply filled in. Both queues, busy_ and stop_ are guarded by
 * lock_; watched_, the counters and reachable_ stay on the application thread. A call carries its
 * request's serial instead of a pointer, so a request can be detached while its call is out.
 */
#include "game/scorecenter/ScoreServiceClient.h"

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "core/base/GameConsole.h"
#include "core/text/TextUtils.h"
#include "core/text/UnicodeTextRecord.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace {

// Every record returned has at least one field, which is why the Apply methods read records[0][0]
// after checking only that records is not empty. Empty fields keep their place: "a", tab, tab, "b"
// gives three fields, the middle one empty.
ScoreServiceClient::Records SplitRecords(const std::string& body)
{
    ScoreServiceClient::Records records;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        // getline leaves the carriage return of a CRLF line in place; it would otherwise stick to
        // the last field, and "1" would no longer compare equal or parse as a number.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // The rest after the last tab is added even when empty, so a line without tabs still
        // becomes a record of one field.
        fields.push_back(line.substr(start));
        records.push_back(std::move(fields));
    }
    return records;
}

// A whole number from min to max, else fallback.
long Number(const std::string& text, long min, long max, long fallback)
{
    // strtol stops at the first character it cannot use, so anything left over refuses the whole
    // text: "12" gives 12, "12a" gives the fallback.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < min || value > max)
        return fallback;
    return value;
}

// Replaces whatever out held. Text that fails the UTF-8 conversion counts as empty, and the
// closing zero unit is appended in either case.
void ToLuaString(const std::string& utf8, LuaUnicodeString& out)
{
    out.Clear();
    std::u16string units;
    if (!Utf8ToUtf16(utf8.c_str(), utf8.size(), units))
        units.clear();
    for (char16_t unit : units)
        out.AppendChar(unit);
    out.AppendChar(0);
}

std::u16string Utf16(const std::string& utf8)
{
    std::u16string units;
    if (!Utf8ToUtf16(utf8.c_str(), utf8.size(), units))
        units.clear();
    return units;
}

// Takes at most 31 units, so the last of the 32 stays zero and the name is always terminated;
// filling the array first also clears the rest of it after a short name.
void CopyName(char16_t (&out)[32], const std::string& utf8)
{
    const std::u16string units = Utf16(utf8);
    std::fill(out, out + 32, u'\0');
    for (size_t i = 0; i < units.size() && i < 31; ++i)
        out[i] = units[i];
}

}  // namespace

// reachable_ is set from the member transport_, as the parameter has been moved from by then. The
// thread starts in the body, once the mutex, the conditions and the queues it uses are
// constructed.
ScoreServiceClient::ScoreServiceClient(std::unique_ptr<ScoreServiceTransport> transport)
    : transport_(std::move(transport)), reachable_(transport_ != nullptr)
{
    worker_ = std::thread([this] { Run(); });
}

ScoreServiceClient::~ScoreServiceClient()
{
    {
        // stop_ changes under the lock so that the worker cannot test it, find it false and then
        // miss the notification before it starts to wait.
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    // A call in progress ends now: a slow host never holds the game's exit.
    if (transport_)
        transport_->Cancel();
    wake_.notify_all();
    // The worker uses this object's members, so it must have ended before they are destroyed.
    // Calls still queued are abandoned, as Run tests stop_ before it takes the next one.
    worker_.join();
}

// --- the worker -----------------------------------------------------------------------------------------------------

void ScoreServiceClient::Run()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !calls_.empty(); });
        if (stop_)
            return;
        Call call = std::move(calls_.front());
        calls_.pop_front();
        // Set under the same hold of the lock as the removal from calls_, so Sync cannot see an
        // empty queue and an idle worker while a call is still to be made.
        busy_ = true;
        // The lock is released for the length of the transfer; otherwise Send and Poll would block
        // the application thread until the service replied.
        guard.unlock();
        if (transport_)
            call.reply = transport_->Get(call.target);
        else
            call.reply.error = "no score service";
        guard.lock();
        // The answer is stored before busy_ is cleared, so once Sync returns, the next Poll finds
        // it in answers_.
        answers_.push_back(std::move(call));
        busy_ = false;
        idle_.notify_all();
    }
}

void ScoreServiceClient::Sync()
{
    std::unique_lock<std::mutex> guard(lock_);
    idle_.wait(guard, [this] { return calls_.empty() && !busy_; });
}

// --- the application thread -----------------------------------------------------------------------------------------

ScoreServiceClient::Watched* ScoreServiceClient::Find(ScoreServiceRequest& request)
{
    // The pointer returned points into the vector and is good only until Attach or Detach changes
    // it.
    for (Watched& watched : watched_)
        if (watched.request == &request)
            return &watched;
    return nullptr;
}

// Attaching a request twice changes nothing: it keeps its serial and its count of work sent.
void ScoreServiceClient::Attach(ScoreServiceRequest& request)
{
    if (Find(request))
        return;
    Watched watched;
    watched.request = &request;
    // A fresh serial for each attachment keeps a late answer away from a new request that happens
    // to sit at the address of an earlier one.
    watched.serial = nextSerial_++;
    // Work taken before the attachment counts as sent. With 3 entries already taken, the first
    // call goes out when the count reaches 4.
    watched.entriesSent = request.GetEntriesTaken();
    watched_.push_back(watched);
}

// Must run before the request is destroyed, as Poll follows the stored pointer. A call already out
// still finishes, and Poll drops its answer because its serial is no longer found.
void ScoreServiceClient::Detach(ScoreServiceRequest& request)
{
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                  [&request](const Watched& w) { return w.request == &request; }),
                   watched_.end());
}

void ScoreServiceClient::Begin(ScoreServiceRequest& request)
{
    // The achievements' states are one entry of their queue.
    if (request.GetKind() == ScoreServiceRequest::KIND_ACHIEVEMENTS)
        static_cast<ScoreServiceAchievementsConfig&>(request).QueueEntry(0);
}

// Callers test inFlight first, so a request has at most one call out. The watched entry and the
// counter need no lock, since the worker touches neither; the lock covers just the push into
// calls_.
void ScoreServiceClient::Send(Watched& watched, std::string target, int32_t entryKind, uint32_t limit)
{
    Call call;
    call.serial = watched.serial;
    call.target = std::move(target);
    call.entryKind = entryKind;
    call.limit = limit;
    watched.inFlight = true;
    ++callsSent_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_one();
}

void ScoreServiceClient::Poll()
{
    std::deque<Call> answers;
    {
        // Swapping takes all finished answers at once and keeps the lock for a moment only, so
        // they are applied without holding up the worker.
        std::lock_guard<std::mutex> guard(lock_);
        answers.swap(answers_);
    }
    for (const Call& call : answers) {
        auto found = std::find_if(watched_.begin(), watched_.end(),
                                  [&call](const Watched& w) { return w.serial == call.serial; });
        if (found == watched_.end())
            continue;  // the request went while its call was out
        // Cleared for a failed call as well, so the request can send later work. The failed work
        // itself stays counted in entriesSent and is therefore not repeated.
        found->inFlight = false;
        // The path in the warning is cut at the question mark or at 40 characters, whichever comes
        // first; without a question mark find gives npos and the minimum picks 40.
        if (!call.reply.ok) {
            ++callsFailed_;
            reachable_ = false;
            // The path alone: the query may hold a player's name or e-mail address.
            gConsole.PrintWarningf(CHANNEL_ENGINE, "ScoreServiceClient: %s failed (%s%s)",
                                   call.target.substr(0, std::min<size_t>(call.target.find('?'), 40)).c_str(),
                                   call.reply.status ? "status " : "",
                                   call.reply.status ? std::to_string(call.reply.status).c_str()
                                                     : call.reply.error.c_str());
            continue;
        }
        reachable_ = true;
        Apply(*found, call);
    }

    // Runs after the answers are applied, so a request whose call has just come back can send its
    // next work in the same Poll.
    for (Watched& watched : watched_) {
        ScoreServiceRequest& request = *watched.request;
        if (watched.inFlight)
            continue;
        switch (request.GetKind()) {
        case ScoreServiceRequest::KIND_ACHIEVEMENTS:
            if (!request.IsReady() && request.GetEntriesTaken() > watched.entriesSent) {
                // Set to the count taken, not raised by one: with 2 sent and 4 taken, a single
                // call covers both new entries, as its answer holds the state of the whole list.
                watched.entriesSent = request.GetEntriesTaken();
                Send(watched, "/v1/achievements");
            }
            break;
        case ScoreServiceRequest::KIND_LEADERBOARDS: {
            if (request.IsReady() || request.GetEntriesTaken() <= watched.entriesSent)
                break;
            watched.entriesSent = request.GetEntriesTaken();
            // A load passes its count as the record limit as well. A negative count is raised to 0
            // first, since converting it to unsigned would give a huge limit.
            auto& scores = static_cast<ScoreServiceLeaderboardsConfig&>(request);
            const ScoreServiceLeaderboardsConfig::Entry& entry = scores.GetCurrentRequest();
            const std::string board = Encode(scores.GetLeaderboardName(entry.leaderboard));
            if (entry.kind == ScoreServiceLeaderboardsConfig::ENTRY_SUBMIT)
                Send(watched, "/v1/submit?board=" + board + "&score=" + std::to_string(entry.value), entry.kind);
            else if (entry.kind == ScoreServiceLeaderboardsConfig::ENTRY_VALUE)
                Send(watched, "/v1/value?value=" + std::to_string(entry.leaderboard), entry.kind);
            else
                Send(watched,
                     "/v1/scores?board=" + board + "&mode=" + std::to_string(entry.mode) +
                         "&count=" + std::to_string(entry.value),
                     entry.kind, uint32_t(std::max(entry.value, 0)));
            break;
        }
        case ScoreServiceRequest::KIND_PROFILE:
        case ScoreServiceRequest::KIND_FRIENDS:
        case ScoreServiceRequest::KIND_CHALLENGES: SendPlayerWork(watched); break;
        }
    }
}

// Sends at most one call. The load of the stored texts returns early without touching entriesSent,
// so an update already waiting goes out at a later Poll.
void ScoreServiceClient::SendPlayerWork(Watched& watched)
{
    ScoreServiceRequest& request = *watched.request;
    // The stored profile texts are asked for once, before any update.
    if (request.GetKind() == ScoreServiceRequest::KIND_PROFILE && !watched.profileLoaded) {
        // Marked before the answer is known, so a failed load is not tried again.
        watched.profileLoaded = true;
        Send(watched, "/v1/profile", kProfileLoad);
        return;
    }
    // Each piece of work goes out once; a failed one is not sent again.
    if (request.IsDone() || request.GetEntriesTaken() <= watched.entriesSent)
        return;
    watched.entriesSent = request.GetEntriesTaken();
    // The number travels with the call as its entryKind, and ApplyPlayerWork compares it with the
    // request's count then: an answer to work 3 is dropped if the request has moved on to 4.
    const int32_t work = int32_t(watched.entriesSent);
    switch (request.GetKind()) {
    case ScoreServiceRequest::KIND_PROFILE: {
        auto& profile = static_cast<ScoreServiceProfileRequest&>(request);
        Send(watched,
             "/v1/profile/update?name=" + Encode(Utf8(profile.GetName())) +
                 "&email=" + Encode(Utf8(profile.GetEmail())),
             work);
        return;
    }
    case ScoreServiceRequest::KIND_FRIENDS: {
        auto& friends = static_cast<ScoreServiceFriendsRequest&>(request);
        // May be null; only the addition and the removal read it, after their own check.
        const ScoreServicePlayerRecord* target = friends.GetTarget();
        switch (friends.GetOperation()) {
        case ScoreServiceFriendsRequest::OP_SEARCH:
            Send(watched, "/v1/friends/search?text=" + Encode(Utf8(friends.GetSearchText())), work);
            return;
        case ScoreServiceFriendsRequest::OP_ADD:
        case ScoreServiceFriendsRequest::OP_REMOVE:
            if (!target) {
                // The work already counts as sent, so without this the request would wait for an
                // answer to a call that was never made.
                request.MarkDone();  // the index named nobody: nothing to ask
                return;
            }
            Send(watched,
                 std::string(friends.GetOperation() == ScoreServiceFriendsRequest::OP_ADD ? "/v1/friends/add"
                                                                                          : "/v1/friends/remove") +
                     "?name=" + Encode(Utf8(target->name)) + "&email=" + Encode(Utf8(target->email)),
                 work);
            return;
        default: Send(watched, "/v1/friends", work); return;
        }
    }
    case ScoreServiceRequest::KIND_CHALLENGES: {
        auto& challenges = static_cast<ScoreServiceChallengesRequest&>(request);
        if (challenges.GetOperation() == ScoreServiceChallengesRequest::OP_CONFIRM) {
            // The first test that matches wins, so an opponent goes before a challenge and a
            // challenge before the history. The two special constants are compared before the
            // index tests of their own fields.
            const ScoreServiceChallengesRequest::Confirmation& c = challenges.GetConfirmation();
            const char* what = c.opponent == ScoreServiceChallengesRequest::kRandomOpponent ? "random"
                               : c.opponent >= 0                                            ? "opponent"
                               : c.directChallenge >= 0                                     ? "direct"
                               : c.openChallenge >= 0                                       ? "open"
                               : c.historyEntry == ScoreServiceChallengesRequest::kRematch  ? "rematch"
                               : c.historyEntry >= 0                                        ? "history"
                                                                                            : "none";
            Send(watched, std::string("/v1/challenges/confirm?kind=") + what + "&name=" + Encode(Utf8(c.name)), work);
            return;
        }
        const char* list = "open";
        switch (challenges.GetOperation()) {
        case ScoreServiceChallengesRequest::OP_DIRECT: list = "direct"; break;
        case ScoreServiceChallengesRequest::OP_OPPONENTS: list = "opponents"; break;
        case ScoreServiceChallengesRequest::OP_HISTORY: list = "history"; break;
        default: break;
        }
        Send(watched, std::string("/v1/challenges?list=") + list, work);
        return;
    }
    default: return;
    }
}

void ScoreServiceClient::Apply(Watched& watched, const Call& call)
{
    ScoreServiceRequest& request = *watched.request;
    Records records = SplitRecords(call.reply.body);
    // A page: the records past it are not taken (the leading "more" line aside).
    const size_t leading = !records.empty() && records[0].size() == 2 && records[0][0] == "more" ? 1 : 0;
    // For a load of 10, a "more" line and 12 scores make 13 records; 11 are kept, the line and 10
    // scores. The added "more" record comes last, so it overrides a leading "more" of 0 when the
    // loop below reads it.
    if (records.size() > leading + call.limit) {
        records.resize(leading + call.limit);
        if (request.GetKind() == ScoreServiceRequest::KIND_LEADERBOARDS &&
            call.entryKind == ScoreServiceLeaderboardsConfig::ENTRY_LOAD)
            records.push_back({"more", "1"});
    }
    switch (request.GetKind()) {
    case ScoreServiceRequest::KIND_ACHIEVEMENTS: {
        auto& achievements = static_cast<ScoreServiceAchievementsConfig&>(request);
        // Everything is reset first, so an achievement the answer leaves out ends up locked at 0
        // percent. Empty slots give null and are skipped.
        for (int32_t i = 0; i < achievements.GetAchievementCount(); ++i)
            if (AchievementsData* data = achievements.GetAchievement(i)) {
                data->percent = 0;
                data->unlocked = false;
            }
        for (const auto& fields : records) {
            if (fields.size() < 2)
                continue;
            if (AchievementsData* data = achievements.FindAchievement(fields[0].c_str())) {
                // A share outside 0 to 100 or one that is not a number becomes 0: "100" unlocks,
                // "99" and "101" do not.
                data->percent = uint32_t(Number(fields[1], 0, 100, 0));
                data->unlocked = data->percent >= 100;
            }
        }
        request.MarkReady();
        return;
    }
    case ScoreServiceRequest::KIND_LEADERBOARDS: {
        auto& scores = static_cast<ScoreServiceLeaderboardsConfig&>(request);
        if (call.entryKind == ScoreServiceLeaderboardsConfig::ENTRY_VALUE) {
            scores.SetValueAnswer(!records.empty() && records[0][0] == "1");
        } else if (call.entryKind == ScoreServiceLeaderboardsConfig::ENTRY_LOAD) {
            // The new page replaces the old one, and the flag falls back to false in case the
            // answer has no "more" line.
            scores.GetResults().clear();
            scores.SetMoreAvailable(false);
            for (const auto& fields : records) {
                if (fields.size() == 2 && fields[0] == "more") {
                    scores.SetMoreAvailable(fields[1] == "1");
                    continue;
                }
                if (fields.size() < 4)
                    continue;
                ScoreServiceLeaderboardsConfig::Score score;
                score.rank = uint32_t(Number(fields[0], 0, 0x7fffffff, 0));
                score.score = uint32_t(Number(fields[1], 0, 0x7fffffff, 0));
                // Any text other than "1" counts as 0.
                score.deviceUser = fields[2] == "1" ? 1 : 0;
                CopyName(score.playerName, fields[3]);
                scores.GetResults().push_back(score);
            }
        }
        // Reached for a submit too, whose answer is not read: its arrival alone completes the
        // entry.
        request.MarkReady();
        return;
    }
    case ScoreServiceRequest::KIND_PROFILE:
    case ScoreServiceRequest::KIND_FRIENDS:
    case ScoreServiceRequest::KIND_CHALLENGES: ApplyPlayerWork(watched, call, records); return;
    }
}

void ScoreServiceClient::ApplyPlayerWork(Watched& watched, const Call& call, const Records& records)
{
    ScoreServiceRequest& request = *watched.request;
    // Tested before the work number, because -1 never matches a count of work and the load would
    // be dropped there. It returns without MarkDone, as it answers no piece of work.
    if (call.entryKind == kProfileLoad) {
        // Texts the player is changing meanwhile stay.
        if (request.IsDone() && !records.empty()) {
            std::u16string name = Utf16(records[0][0]);
            std::u16string email = Utf16(records[0].size() > 1 ? records[0][1] : std::string());
            static_cast<ScoreServiceProfileRequest&>(request).SetStoredProfile(name.c_str(), email.c_str());
        }
        return;
    }
    // An answer to work the request has replaced meanwhile is dropped; the
    // new work goes out at the next Poll.
    if (call.entryKind != int32_t(request.GetEntriesTaken()))
        return;
    LuaUnicodeString name;
    LuaUnicodeString email;
    switch (request.GetKind()) {
    case ScoreServiceRequest::KIND_PROFILE:
        // An empty answer, a text that is no number and a number outside 0 to 16 all give status
        // 1.
        static_cast<ScoreServiceProfileRequest&>(request).SetStatus(
            records.empty() ? 1u : uint32_t(Number(records[0][0], 0, 16, 1)));
        break;
    case ScoreServiceRequest::KIND_FRIENDS: {
        auto& friends = static_cast<ScoreServiceFriendsRequest&>(request);
        const bool search = friends.GetOperation() == ScoreServiceFriendsRequest::OP_SEARCH;
        // A reload, an addition and a removal all answer the whole friends list.
        (search ? friends.GetSearchResults() : friends.GetFriends()).clear();
        for (const auto& fields : records) {
            ToLuaString(fields[0], name);
            ToLuaString(fields.size() > 1 ? fields[1] : std::string(), email);
            if (search)
                friends.AddSearchResult(&name, &email);
            else
                friends.AddFriend(&name, &email);
        }
        break;
    }
    case ScoreServiceRequest::KIND_CHALLENGES: {
        // A confirmation's answer has nothing to store and goes straight to MarkDone.
        auto& challenges = static_cast<ScoreServiceChallengesRequest&>(request);
        if (challenges.GetOperation() == ScoreServiceChallengesRequest::OP_CONFIRM)
            break;
        auto points = [](const std::vector<std::string>& fields, size_t at) {
            return fields.size() > at ? int32_t(Number(fields[at], -0x7fffffff, 0x7fffffff, 0)) : 0;
        };
        // Entries: name, points. The history: contender, points, contestant, points.
        for (const auto& fields : records) {
            ToLuaString(fields[0], name);
            challenges.AddEntry(&name, points(fields, 1));
            // A history line "Ann", 5, "Bob", 7 adds the entry Ann with 5 and the contestant Bob
            // with 7. Missing fields become an empty name and 0 points, so each entry still gets
            // its contestant.
            if (challenges.GetOperation() == ScoreServiceChallengesRequest::OP_HISTORY) {
                ToLuaString(fields.size() > 2 ? fields[2] : std::string(), name);
                challenges.AddContestant(&name, points(fields, 3));
            }
        }
        break;
    }
    default: break;
    }
    // Comes last, so the lists are complete by the time the request counts as done.
    request.MarkDone();
}

// --- texts ----------------------------------------------------------------------------------------------------------

std::string ScoreServiceClient::Encode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned: a negative char would give an index outside kHex. A space
    // becomes %20, the UTF-8 bytes C3 A9 become %C3%A9, and an ampersand in a name cannot start a
    // new parameter.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string ScoreServiceClient::Utf8(const char16_t* text)
{
    return Utf16ToUtf8(text);
}
