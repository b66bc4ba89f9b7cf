#pragma once
// The game's 35 achievements, kept in the gamer profile as its
// "achievements" section (iPhoneGamerProfile.h). Each achievement is made of
// components that gameplay advances by number (component numbers 0 to 37):
//
//   class                                          "Type"  saved                     not saved
//   TessaryAchievementComponent (placeholder)      0xFFFFFFFF  "Id", "Type"
//   TessaryAchievementInstantComponent             0       + "CompletionFlag"
//   TessaryAchievementOneMissionCounterComponent   1       + "Threshold"             count
//   TessaryAchievementCounterComponent             1       + "Counter" (the count)
//   TessaryAchievementCounterWithTimeoutComponent  2       + "Timeout", "Threshold"  window of intervals
//
// An achievement ("Id", "GameCenterId", "GameCenterWaitUntilCompleted",
// "Components": its component numbers) is complete when every component is;
// its progress is the mean of its components' percentages, reported to the
// game services after each step (at completion only when it waits until
// then). A completed achievement and its components become placeholders
// ("Id" 0xFFFFFFFF), saved so, and never report again. Achievements 23 to
// 34 belong to campaign levels 1 to 12: they count only while their own
// level of chain 0 is played, and not once failed (failed after every load
// and on difficulty 0). An achievement without components reports no
// progress (its mean would divide by zero); one that is not failed
// completes at its first increment.
//
// Log lines begin with "AchievementManager: ". Application thread.

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <functional>

class TessaryAchievementComponent : public RTTIPropertiesBase {
public:
    static constexpr uint32_t kPlaceholder = 0xFFFFFFFFu;
    TessaryAchievementComponent() = default;
    TOVRIN_REFLECTED_CLASS(TessaryAchievementComponent)

    virtual void Increment() {}
    virtual void OnMissionStart() {}
    virtual void Merge(const TessaryAchievementComponent&) {}
    virtual bool IsCompleted() const { return false; }
    virtual float GetPercentComplete() const { return IsCompleted() ? 100.0f : 0.0f; }
    // Counters only: count := 0 when restart, then count + amount (0 below zero).
    virtual void Add(int32_t, bool) {}

    uint32_t id = kPlaceholder;
    uint32_t type = kPlaceholder;
};

class TessaryAchievementInstantComponent : public TessaryAchievementComponent {
public:
    TessaryAchievementInstantComponent() { type = 0; }
    TOVRIN_REFLECTED_CLASS(TessaryAchievementInstantComponent)
    void Increment() override { completed = true; }
    void Merge(const TessaryAchievementComponent& other) override;
    bool IsCompleted() const override { return completed; }

    bool completed = false;
};

class TessaryAchievementOneMissionCounterComponent : public TessaryAchievementComponent {
public:
    TessaryAchievementOneMissionCounterComponent() { type = 1; }
    TOVRIN_REFLECTED_CLASS(TessaryAchievementOneMissionCounterComponent)
    void Increment() override { Add(1, false); }
    void OnMissionStart() override { count = 0; }
    void Merge(const TessaryAchievementComponent& other) override;
    bool IsCompleted() const override { return count >= threshold; }
    float GetPercentComplete() const override;
    void Add(int32_t amount, bool restart) override;

    uint32_t threshold = 0;
    uint32_t count = 0;
};

class TessaryAchievementCounterComponent : public TessaryAchievementOneMissionCounterComponent {
public:
    TOVRIN_REFLECTED_CLASS(TessaryAchievementCounterComponent)
    // The saved counter goes on across missions.
    void OnMissionStart() override {}
};

class TessaryAchievementCounterWithTimeoutComponent : public TessaryAchievementComponent {
public:
    TessaryAchievementCounterWithTimeoutComponent() { type = 2; }
    TOVRIN_REFLECTED_CLASS(TessaryAchievementCounterWithTimeoutComponent)
    // The longest window kept: a stored threshold above it (a damaged or
    // edited file) leaves the component uncounted instead of asking for a
    // window of billions of intervals.
    static constexpr uint32_t kMaxWindow = 4096;

    // One event at the gameplay clock's now (SetClock for tests).
    void Increment() override;
    void OnMissionStart() override;
    // Complete once the window is full and its intervals fit into "Timeout".
    bool IsCompleted() const override;

    float timeout = 0.0f;
    uint32_t threshold = 0;
    DynArray<float> window;
    uint32_t next = 0;
    bool full = false;
    int64_t lastEvent = 0;
};

class TessaryAchievement : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(TessaryAchievement)

    uint32_t id = TessaryAchievementComponent::kPlaceholder;
    NameString gameCenterId;
    bool waitUntilCompleted = false;
    DynArray<uint32_t> components;
    bool failed = true;  // not saved
};

// What a campaign level's own achievement is judged on at its end (the game
// gathers it from the session, the unit factory and the scene).
struct MissionAchievementFacts {
    bool won = false;                   // the level finished and won
    uint32_t boostsAvailable = 0;       // BOOST abilities left
    uint32_t combatTowersStanding = 0;  // combat towers the factory still holds
    uint32_t unitsBought = 0;
    bool combatTowerInInfection = false;  // a standing combat tower inside an infection trigger
    bool anyUnitOnFire = false;
    uint32_t generatorsStanding = 0;  // TOWER_GEN towers the factory still holds
};

class TessaryAchievementsManager : public RTTIPropertiesBase {
public:
    static constexpr uint32_t kAchievementCount = 35;
    static constexpr uint32_t kComponentCount = 38;
    static constexpr uint32_t kFirstMissionAchievement = 23;
    static constexpr uint32_t kLastMissionAchievement = 34;

    TessaryAchievementsManager() = default;
    ~TessaryAchievementsManager() override;
    TessaryAchievementsManager(const TessaryAchievementsManager&) = delete;
    TessaryAchievementsManager& operator=(const TessaryAchievementsManager&) = delete;
    TOVRIN_REFLECTED_CLASS(TessaryAchievementsManager)

    // --- what the manager reaches ------------------------------------------------------------
    // Called whenever the state changed and should be stored (the profile's section).
    void SetStore(std::function<void()> store) { store_ = std::move(store); }
    // The level being played: chain and number (none: chain 0xFFFFFFFF).
    void SetLevelQuery(std::function<void(uint32_t& chain, uint32_t& level)> query) { levelQuery_ = std::move(query); }
    // A report to the game services: id, percent, banner (default: the game's bridge).
    void SetReporter(std::function<void(const char*, float, bool)> report) { report_ = std::move(report); }

    // --- the table ---------------------------------------------------------------------------
    // The 35 achievements and 38 components; nothing when the list is not empty.
    void BuildTable();
    void Clear();
    bool IsEmpty() const { return achievements_.Count() == 0; }
    void Reset(bool store);

    // --- gameplay ------------------------------------------------------------------------------
    void IncrementComponent(uint32_t achievement, uint32_t component);
    void SetComponentValue(uint32_t achievement, uint32_t component, int32_t value, bool restart);
    void CompleteAchievement(uint32_t achievement);
    void MarkAchievementAsFailed(uint32_t achievement, bool failed);
    void MarkCurrentMissionAchievementAsFailed(bool failed);
    void OnMissionStart();
    // Campaign level 1-12 of chain 0: its own achievement (level + 22),
    // neither completed nor failed, completes when the level's condition
    // holds (won for most; more boosts than 3 left; no combat tower left;
    // one unit bought; five head-on kills; no combat tower in an infection
    // area; nothing on fire and no generator left). Answers whether it did.
    bool CheckMissionAchievement(uint32_t level, const MissionAchievementFacts& facts);
    // What another copy (the cloud's) reached, component by component.
    void Merge(const TessaryAchievementsManager& other);

    // --- queries ---------------------------------------------------------------------------------
    const TessaryAchievement* GetAchievement(uint32_t index) const;
    const TessaryAchievementComponent* GetComponent(uint32_t index) const;
    bool IsCompleted(uint32_t achievement) const;
    // The mean of the components' percentages; negative for an achievement
    // without components (nothing to report).
    float GetPercentComplete(uint32_t achievement) const;

    // Tests: the clock the timed components read (default: the gameplay clock's ticks).
    static void SetClock(std::function<int64_t()> now, int64_t ticksPerSecond);
    static int64_t Now();
    static int64_t TicksPerSecond();

private:
    bool CountsNow(uint32_t achievement) const;
    void AfterChange(uint32_t achievement);
    void Report(const TessaryAchievement& achievement, float percent);
    void Store();

    DynArray<TessaryAchievement*> achievements_;
    DynArray<TessaryAchievementComponent*> components_;
    std::function<void()> store_;
    std::function<void(uint32_t&, uint32_t&)> levelQuery_;
    std::function<void(const char*, float, bool)> report_;
};
