#pragma once
// ScoreServiceRequest: base of the score centre's request objects, one per
// tab. A request keeps what is to be sent to the score service and the
// lists its answers go into; the service client (ScoreServiceClient.h)
// executes it and writes the answers.
//
// Two flags drive it: done (nothing outstanding; cleared by every
// operation that starts work, set again by MarkDone or, in the two queue
// classes, by Execute finding the queue empty) and ready (the next queued
// entry may be started; cleared by Execute when it takes an entry, set by
// MarkReady once the client has answered that entry). The tab calls
// Update on every tick and reads the results once IsDone answers true.
//
// Application thread.

#include "core/containers/DynArray.h"

#include <cstdint>

class LuaUnicodeString;

// A UTF-16 text of 63 code units at most and its terminating 0.
constexpr int kScoreServiceTextUnits = 64;

// One player line of the friends and challenges lists.
struct ScoreServicePlayerRecord {
    char16_t name[kScoreServiceTextUnits] = {};
    char16_t email[kScoreServiceTextUnits] = {};  // empty in the challenges lists
    int32_t value = 0;                            // points in the challenges lists
};

// Copies at most 63 units of a terminated text (null: empty), terminated.
void CopyScoreServiceText(char16_t (&out)[kScoreServiceTextUnits], const char16_t* text);
// The same from an engine UTF-16 string (its count includes the terminator);
// copied only when the count exceeds 1.
void CopyScoreServiceText(char16_t (&out)[kScoreServiceTextUnits], const LuaUnicodeString* text);

class ScoreServiceRequest {
public:
    // Which request a client is handed (the tab classes know theirs).
    enum Kind : int32_t { KIND_ACHIEVEMENTS, KIND_LEADERBOARDS, KIND_PROFILE, KIND_FRIENDS, KIND_CHALLENGES };

    virtual ~ScoreServiceRequest() = default;
    ScoreServiceRequest(const ScoreServiceRequest&) = delete;
    ScoreServiceRequest& operator=(const ScoreServiceRequest&) = delete;

    virtual Kind GetKind() const = 0;

    // --- the tab's side ---------------------------------------------------------------------
    virtual void Reset() {}
    virtual bool IsDone() const { return done_; }
    // When ready and not done: Execute.
    virtual void Update();
    virtual int32_t AddContestant(const LuaUnicodeString* /*name*/, int32_t /*value*/) { return 0; }
    virtual int32_t AddFriend(const LuaUnicodeString* /*name*/, const LuaUnicodeString* /*email*/) { return 0; }
    virtual bool IsChallengesRequest() const { return false; }
    virtual bool IsFriendsRequest() const { return false; }
    // Stops the entry in flight; the request classes give it no body (the
    // client drops an answer that arrives for a replaced entry).
    virtual void Cancel() {}

    // --- the service client's side ------------------------------------------------------------
    virtual void MarkDone() { done_ = true; }
    virtual void MarkReady() { ready_ = true; }
    bool IsReady() const { return ready_; }
    // Counts the entries Execute has taken (queue requests) or the
    // operations that started work (the others); the client answers each once.
    uint32_t GetEntriesTaken() const { return entriesTaken_; }

protected:
    ScoreServiceRequest() = default;
    // Takes the next queued entry (the queue classes).
    virtual void Execute() {}

    bool done_ = true;
    bool ready_ = true;
    uint32_t entriesTaken_ = 0;
};
