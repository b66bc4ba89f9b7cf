/*
 * Keeps progress for a fixed set of achievements and passes it on to Game Center. BuildTable turns
 * kTable into two owned arrays: achievements, which hold component numbers, and components, each
 * stored at its own number. A gameplay step changes one component and stores the state;
 * AfterChange then rereads that achievement's components and may report a share, or report 100 and
 * let CompleteAchievement swap everything for placeholders. Mission achievements can also finish
 * through CheckMissionAchievement, which judges facts supplied by its caller. The arrays must be
 * filled before anything counts, and OnMissionStart must run at every mission start so that
 * per-mission counts begin afresh.
 */
#include "game/profile/TessaryAchievements.h"

#include "game/gameplay/BattleClock.h"
#include "game/online/GameCenterBridge.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <cstring>

namespace {

// Clock override shared by every manager, since Now and TicksPerSecond are static. An empty
// function means the gameplay clock is read.
std::function<int64_t()> gNow;
// Rate belonging to gNow; zero or less selects the engine's own tick rate.
int64_t gTicksPerSecond = 0;

// Picks the class MakeComponent creates. It is not the component's "Type" value: COUNTER and
// ONE_MISSION_COUNTER both yield type 1.
enum ComponentKind { INSTANT, COUNTER, ONE_MISSION_COUNTER, TIMED };

// The number is also the component's index in components_, so it must be below kComponentCount and
// appear only once in the table. INSTANT ignores the threshold.
struct ComponentDef {
    uint32_t number;
    ComponentKind kind;
    uint32_t threshold;
};

// componentCount must equal the number of entries listed, six at most. Entries left out are
// zero-filled, so a count that is too high would read them as component 0, INSTANT, and replace
// the real component 0.
struct AchievementDef {
    const char* gameCenterId;
    bool waitUntilCompleted;
    ComponentDef components[6];
    int componentCount;
};

// The table, in achievement order.
const AchievementDef kTable[TessaryAchievementsManager::kAchievementCount] = {
    {"tessaryvelmo_collector", false, {{0, COUNTER, 10}}, 1},
    {"tessaryvelmo_helpfulhand", false, {{1, COUNTER, 100}}, 1},
    {"tessaryvelmo_versatile",
     false,
     {{2, COUNTER, 5}, {3, COUNTER, 5}, {4, COUNTER, 5}, {5, COUNTER, 5}, {6, COUNTER, 5}},
     5},
    {"tessaryvelmo_threat", false, {{7, COUNTER, 5}}, 1},
    {"tessaryvelmo_warmonger", false, {{8, COUNTER, 100}}, 1},
    {"tessaryvelmo_humanityshero", false, {{9, COUNTER, 1000}}, 1},
    {"tessaryvelmo_allinthefamily",
     false,
     {{12, COUNTER, 1}, {11, COUNTER, 1}, {13, COUNTER, 1}, {10, COUNTER, 1}, {14, COUNTER, 1}, {15, COUNTER, 1}},
     6},
    {"tessaryvelmo_psycheout", true, {{16, INSTANT, 0}}, 1},
    {"tessaryvelmo_blitzkrieg", true, {{17, TIMED, 10}}, 1},
    {"tessaryvelmo_convoy", true, {{18, INSTANT, 0}}, 1},
    {"tessaryvelmo_pimpitup",
     false,
     {{19, INSTANT, 0}, {20, INSTANT, 0}, {24, INSTANT, 0}, {23, INSTANT, 0}, {22, INSTANT, 0}, {21, INSTANT, 0}},
     6},
    {"tessaryvelmo_mainsupplier", false, {{25, COUNTER, 10}}, 1},
    {"tessaryvelmo_fireaway", false, {{26, COUNTER, 10}}, 1},
    {"tessaryvelmo_myprivatearsenal", false, {{27, COUNTER, 10}}, 1},
    {"tessaryvelmo_topgear", true, {{28, INSTANT, 0}}, 1},
    {"tessaryvelmo_pocketchange", false, {{29, COUNTER, 2500}}, 1},
    {"tessaryvelmo_banker", false, {{30, COUNTER, 10000}}, 1},
    {"tessaryvelmo_goldstandard", false, {{31, INSTANT, 0}}, 1},
    {"tessaryvelmo_savior", true, {{32, INSTANT, 0}}, 1},
    {"tessaryvelmo_hardcorehero", true, {{33, INSTANT, 0}}, 1},
    {"tessaryvelmo_goldengod", true, {{34, INSTANT, 0}}, 1},
    {"tessaryvelmo_grinder", false, {{35, COUNTER, 500000}}, 1},
    {"tessaryvelmo_strategist", true, {{36, INSTANT, 0}}, 1},
    {"tessaryvelmo_acerookie", false, {}, 0},
    {"tessaryvelmo_medalofvalor", false, {}, 0},
    {"tessaryvelmo_headon", true, {{37, ONE_MISSION_COUNTER, 5}}, 1},
    {"tessaryvelmo_tanklord", true, {}, 0},
    {"tessaryvelmo_protector", true, {}, 0},
    {"tessaryvelmo_masterblaster", true, {}, 0},
    {"tessaryvelmo_scrooge", true, {}, 0},
    {"tessaryvelmo_suddenstrike", true, {}, 0},
    {"tessaryvelmo_groundcontrol", true, {}, 0},
    {"tessaryvelmo_cautiouscaptain", true, {}, 0},
    {"tessaryvelmo_annihilator", true, {}, 0},
    {"tessaryvelmo_pyrophobia", true, {}, 0},
};

// Given to every TIMED component; the table itself carries only the number of events, so
// blitzkrieg means 10 events within 10 seconds.
constexpr float kTimedWindowSeconds = 10.0f;

// Returns a new object that the caller owns. Each constructor sets its own type; only the
// threshold, the timeout and the number are filled in here.
TessaryAchievementComponent* MakeComponent(const ComponentDef& def)
{
    TessaryAchievementComponent* made = nullptr;
    switch (def.kind) {
    case INSTANT: made = new TessaryAchievementInstantComponent(); break;
    case COUNTER: {
        auto* counter = new TessaryAchievementCounterComponent();
        counter->threshold = def.threshold;
        made = counter;
        break;
    }
    case ONE_MISSION_COUNTER: {
        auto* counter = new TessaryAchievementOneMissionCounterComponent();
        counter->threshold = def.threshold;
        made = counter;
        break;
    }
    case TIMED: {
        auto* timed = new TessaryAchievementCounterWithTimeoutComponent();
        timed->threshold = def.threshold;
        timed->timeout = kTimedWindowSeconds;
        made = timed;
        break;
    }
    }
    if (made)
        made->id = def.number;
    return made;
}

template <class T>
RTTIPropertiesBase* Create(int)
{
    return new T();
}

}  // namespace

// --- components ---------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievementComponent, "TessaryAchievementComponent", ReflectionRoot)
{
    using C = TessaryAchievementComponent;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Type", &C::type));
}

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievementInstantComponent, "TessaryAchievementInstantComponent",
                        TessaryAchievementComponent)
{
    using C = TessaryAchievementInstantComponent;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("CompletionFlag", &C::completed));
}

// Completion can only be gained: a false flag in the other copy never clears a true one here.
// Another class or another id leaves this component unchanged.
void TessaryAchievementInstantComponent::Merge(const TessaryAchievementComponent& other)
{
    const auto* same = dynamic_cast<const TessaryAchievementInstantComponent*>(&other);
    if (same && same->id == id)
        completed = completed || same->completed;
}

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievementOneMissionCounterComponent, "TessaryAchievementOneMissionCounterComponent",
                        TessaryAchievementComponent)
{
    using C = TessaryAchievementOneMissionCounterComponent;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Threshold", &C::threshold));
}

// Takes the larger count, not the sum, because both copies may contain the same events: 40 merged
// with 70 gives 70, and merging again still gives 70. A different threshold means a different
// goal, so nothing is taken over. The saved counter class inherits this.
void TessaryAchievementOneMissionCounterComponent::Merge(const TessaryAchievementComponent& other)
{
    const auto* same = dynamic_cast<const TessaryAchievementOneMissionCounterComponent*>(&other);
    if (same && same->id == id && same->threshold == threshold && same->count > count)
        count = same->count;
}

float TessaryAchievementOneMissionCounterComponent::GetPercentComplete() const
{
    // A goal of zero counts as reached, in agreement with IsCompleted (0 >= 0), and the division
    // below never sees a zero divisor.
    if (threshold == 0)
        return 100.0f;
    const float share = float(count) / float(threshold);
    // Counts may run past the threshold, so the share is capped: 3 of 5 gives 60, 12 of 10 gives
    // 100.
    return share > 1.0f ? 100.0f : share * 100.0f;
}

void TessaryAchievementOneMissionCounterComponent::Add(int32_t amount, bool restart)
{
    if (restart)
        count = 0;
    // The sum is formed in 64 bits so that neither a negative amount nor a count near the 32-bit
    // limit wraps. A count of 3 with amount -5 becomes 0; a sum above UINT32_MAX stays at
    // UINT32_MAX.
    const int64_t sum = int64_t(count) + amount;
    count = sum < 0 ? 0 : (sum > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(sum));
}

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievementCounterComponent, "TessaryAchievementCounterComponent",
                        TessaryAchievementOneMissionCounterComponent)
{
    using C = TessaryAchievementCounterComponent;
    ClassDescriptor* d = descriptor;
    // The same inherited field that the one-mission class leaves out; registering it here is what
    // carries the count from one session to the next.
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Counter", &C::count));
}

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievementCounterWithTimeoutComponent, "TessaryAchievementCounterWithTimeoutComponent",
                        TessaryAchievementComponent)
{
    using C = TessaryAchievementCounterWithTimeoutComponent;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Timeout", &C::timeout));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Threshold", &C::threshold));
}

// Records the time since the previous event in a ring of intervals. Ten events have nine intervals
// between them, so with threshold 10 slots 0 to 8 are used and slot 9 stays at zero.
void TessaryAchievementCounterWithTimeoutComponent::Increment()
{
    if (threshold > kMaxWindow) {
        gConsole.PrintWarningf(
            CHANNEL_DATA, "AchievementManager: the timed component %u asks for %u events, more than %u: not counted",
            id, threshold, kMaxWindow);
        return;
    }
    // The window is not a registered property, so it is sized on the first event, once the
    // threshold is known.
    if (window.Count() == 0 && threshold >= 1) {
        window.Resize(int(threshold));
        for (float& entry : window)
            entry = 0.0f;
    }
    // A threshold of zero leaves the window empty; going on would index into nothing, and Count()
    // - 1 would wrap in unsigned arithmetic.
    if (window.Count() == 0)
        return;
    // With threshold 10, events 1 to 9 fill slots 0 to 8. Event 10 finds next at 9, marks the
    // window full and wraps to slot 0, overwriting the first event's interval, which was measured
    // from before the series began. From then on each event replaces the oldest interval.
    if (next >= uint32_t(window.Count()) - 1) {
        full = true;
        next = 0;
    }
    const int64_t now = TessaryAchievementsManager::Now();
    // The ticks are subtracted as integers and divided as doubles; only the short result in
    // seconds is narrowed to float, so a large clock value costs no precision.
    window[int(next)] = float(double(now - lastEvent) / double(TessaryAchievementsManager::TicksPerSecond()));
    ++next;
    lastEvent = now;
}

// Starts a new series. lastEvent may keep its old value, because the interval measured from it
// lands in slot 0 and is overwritten before a window of two or more events becomes full.
void TessaryAchievementCounterWithTimeoutComponent::OnMissionStart()
{
    full = false;
    next = 0;
    for (float& entry : window)
        entry = 0.0f;
}

bool TessaryAchievementCounterWithTimeoutComponent::IsCompleted() const
{
    // Until the window is full the unused slots are zero, and their small sum would pass for a
    // fast series.
    if (!full)
        return false;
    float sum = 0.0f;
    for (float entry : window)
        sum += entry;
    // With a 10 second timeout, nine intervals of 1.0 second sum to 9 and complete; nine of 1.2
    // seconds sum to 10.8 and do not, but later, faster events can still push the slow ones out.
    return sum <= timeout;
}

// --- achievements -------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievement, "TessaryAchievement", ReflectionRoot)
{
    using C = TessaryAchievement;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Id", &C::id));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameCenterId", &C::gameCenterId));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("GameCenterWaitUntilCompleted", &C::waitUntilCompleted));
    d->AddProperty(MakeArrayProperty<PROPERTY_UNSIGNED>("Components", &C::components));
}

TOVRIN_CLASS_DESCRIPTOR(TessaryAchievementsManager, "TessaryAchievementsManager", ReflectionRoot)
{
    using C = TessaryAchievementsManager;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Achievements", &C::achievements_));
    d->AddProperty(MakePolyPointerArrayProperty("AchievementComponents", &C::components_));
}

TessaryAchievementsManager::~TessaryAchievementsManager()
{
    Clear();
}

// Both values belong together, since intervals are ticks divided by the rate. An empty function
// and a rate of 0 bring back the defaults.
void TessaryAchievementsManager::SetClock(std::function<int64_t()> now, int64_t ticksPerSecond)
{
    gNow = std::move(now);
    gTicksPerSecond = ticksPerSecond;
}

int64_t TessaryAchievementsManager::Now()
{
    return gNow ? gNow() : BattleClock::GameplayNow();
}

int64_t TessaryAchievementsManager::TicksPerSecond()
{
    return gTicksPerSecond > 0 ? gTicksPerSecond : int64_t(Time::TicksPerSecond());
}

// The manager owns both arrays' objects. Achievements refer to components by number, not by
// pointer, so the order of deletion does not matter. Nothing is stored here.
void TessaryAchievementsManager::Clear()
{
    for (TessaryAchievement* achievement : achievements_)
        delete achievement;
    for (TessaryAchievementComponent* component : components_)
        delete component;
    // Reset relies on the arrays being empty afterwards: BuildTable does nothing while
    // achievements_ still has entries.
    achievements_.Release();
    components_.Release();
}

void TessaryAchievementsManager::BuildTable()
{
    // Keeps progress that is already present, for example after a load, from being replaced by a
    // fresh table.
    if (!IsEmpty())
        return;
    components_.Resize(int(kComponentCount));
    // The table does not name components in numerical order (12, 11, 13 and so on), so every slot
    // is made null before any is filled.
    for (TessaryAchievementComponent*& component : components_)
        component = nullptr;
    for (uint32_t i = 0; i < kAchievementCount; ++i) {
        auto* achievement = new TessaryAchievement();
        achievement->id = i;
        achievement->gameCenterId = kTable[i].gameCenterId;
        achievement->waitUntilCompleted = kTable[i].waitUntilCompleted;
        for (int c = 0; c < kTable[i].componentCount; ++c) {
            const ComponentDef& def = kTable[i].components[c];
            achievement->components.Add(def.number);
            // The slot is overwritten without a delete, which is correct only because each number
            // occurs once in kTable.
            components_[int(def.number)] = MakeComponent(def);
        }
        achievements_.Add(achievement);
    }
}

// Discards all progress, finished achievements included. Pass store as false to leave the stored
// copy alone.
void TessaryAchievementsManager::Reset(bool store)
{
    Clear();
    BuildTable();
    if (store)
        Store();
}

const TessaryAchievement* TessaryAchievementsManager::GetAchievement(uint32_t index) const
{
    return index < uint32_t(achievements_.Count()) ? achievements_[int(index)] : nullptr;
}

const TessaryAchievementComponent* TessaryAchievementsManager::GetComponent(uint32_t index) const
{
    return index < uint32_t(components_.Count()) ? components_[int(index)] : nullptr;
}

// A finished achievement is recognised by its placeholder id, so an index out of range or an empty
// slot answers false.
bool TessaryAchievementsManager::IsCompleted(uint32_t achievement) const
{
    const TessaryAchievement* entry = GetAchievement(achievement);
    return entry && entry->id == TessaryAchievementComponent::kPlaceholder;
}

float TessaryAchievementsManager::GetPercentComplete(uint32_t achievement) const
{
    const TessaryAchievement* entry = GetAchievement(achievement);
    // A finished achievement has lost its component list, so 100 is answered from the placeholder
    // id; -1 stands for no such achievement.
    if (!entry || entry->id == TessaryAchievementComponent::kPlaceholder)
        return entry ? 100.0f : -1.0f;
    if (entry->components.Count() == 0)
        return -1.0f;
    float sum = 0.0f;
    for (uint32_t number : entry->components)
        if (const TessaryAchievementComponent* component = GetComponent(number))
            sum += component->GetPercentComplete();
    // Divides by all listed components, and a missing one adds nothing. Five components at 100,
    // 100, 60, 0 and 0 give 260 / 5 = 52.
    return sum / float(entry->components.Count());
}

// Gates the mission achievements by the level being played: level 1 of chain 0 opens only 23,
// level 12 only 34. Without a level query chain keeps its starting value, and none of them count.
bool TessaryAchievementsManager::CountsNow(uint32_t achievement) const
{
    if (achievement < kFirstMissionAchievement || achievement > kLastMissionAchievement)
        return true;
    uint32_t chain = 0xFFFFFFFFu;
    uint32_t level = 0;
    if (levelQuery_)
        levelQuery_(chain, level);
    return chain == 0 && level + 22 == achievement;
}

void TessaryAchievementsManager::Report(const TessaryAchievement& achievement, float percent)
{
    // A placeholder has no Game Center id, so it is never reported.
    if (achievement.gameCenterId.IsEmpty())
        return;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_DATA, "AchievementManager: \"%s\" = %f - reported to Game Center",
                    achievement.gameCenterId.c_str(), double(percent));
    if (report_)
        report_(achievement.gameCenterId.c_str(), percent, true);
    else
        gGameCenterBridge.ReportAchievement(achievement.gameCenterId.c_str(), percent, true);
}

void TessaryAchievementsManager::Store()
{
    if (store_)
        store_();
}

// Expects a valid index, which both callers check first. May delete the achievement through
// CompleteAchievement, so pointers to it must not be kept across this call.
void TessaryAchievementsManager::AfterChange(uint32_t index)
{
    TessaryAchievement* achievement = achievements_[int(index)];
    if (!achievement)
        return;
    const bool missionAchievement = index >= kFirstMissionAchievement && index <= kLastMissionAchievement;
    // Failure only matters for mission achievements. The others also start with failed set to
    // true, as it is the field's default, and must complete regardless.
    if (!(missionAchievement && achievement->failed)) {
        // Starts as true, so an achievement with an empty component list passes the loop and
        // completes at once.
        bool complete = true;
        for (uint32_t number : achievement->components) {
            const TessaryAchievementComponent* component = GetComponent(number);
            complete = complete && component && component->IsCompleted();
        }
        if (complete) {
            // The report must come first: CompleteAchievement deletes the object that holds the
            // Game Center id. The return is needed for the same reason.
            Report(*achievement, 100.0f);
            CompleteAchievement(index);
            return;
        }
    }
    const float percent = GetPercentComplete(index);
    // No components: no share to report (a failed one has none at all).
    if (percent < 0.0f || (achievement->waitUntilCompleted && percent < 100.0f))
        return;
    Report(*achievement, percent);
}

// The two numbers must belong together. AfterChange looks only at the components listed by the
// achievement, so a component from another one would advance without its own achievement being
// examined.
void TessaryAchievementsManager::IncrementComponent(uint32_t achievement, uint32_t component)
{
    if (!CountsNow(achievement))
        return;
    if (achievement >= uint32_t(achievements_.Count())) {
        gConsole.PrintWarningf(CHANNEL_DATA, "AchievementManager: achievement with id %u does not exist", component);
        return;
    }
    if (IsCompleted(achievement) || !achievements_[int(achievement)])
        return;
    if (component < uint32_t(components_.Count()) && components_[int(component)]) {
        components_[int(component)]->Increment();
        // Stores the step itself; if it also finishes the achievement, CompleteAchievement stores
        // once more with the placeholders in place.
        Store();
    }
    AfterChange(achievement);
}

// Adds value to a counter, or sets it when restart is true. Unlike IncrementComponent it does not
// ask CountsNow, so the current level plays no part.
void TessaryAchievementsManager::SetComponentValue(uint32_t achievement, uint32_t component, int32_t value,
                                                   bool restart)
{
    if (achievement >= uint32_t(achievements_.Count())) {
        gConsole.PrintWarningf(CHANNEL_DATA, "AchievementManager: achievement with id %u does not exist", component);
        return;
    }
    if (IsCompleted(achievement) || !achievements_[int(achievement)])
        return;
    TessaryAchievementComponent* target = GetComponent(component) ? components_[int(component)] : nullptr;
    // Type 1 covers both counter classes. Other types are neither changed nor stored, but the
    // achievement is still evaluated below.
    if (target && target->type == 1) {
        target->Add(value, restart);
        Store();
    }
    AfterChange(achievement);
}

// Does not report to Game Center; callers that want that must call Report beforehand. A second
// call for the same index finds the placeholder and returns.
void TessaryAchievementsManager::CompleteAchievement(uint32_t index)
{
    if (index >= uint32_t(achievements_.Count()) || IsCompleted(index) || !achievements_[int(index)])
        return;
    TessaryAchievement* achievement = achievements_[int(index)];
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_DATA, "AchievementManager: \"%s\" completed",
                    achievement->gameCenterId.c_str());
    for (uint32_t number : achievement->components) {
        if (number >= uint32_t(components_.Count()) || !components_[int(number)])
            continue;
        delete components_[int(number)];
        // The slot gets a placeholder instead of being removed, so all other components keep their
        // numbers. No other achievement loses anything, as the table shares no component between
        // achievements.
        components_[int(number)] = new TessaryAchievementComponent();
    }
    delete achievement;
    achievements_[int(index)] = new TessaryAchievement();
    Store();
}

// Passing false is what opens a mission achievement, since a new or loaded one starts out failed.
// Only chain 0 is required here, not that index matches the current level.
void TessaryAchievementsManager::MarkAchievementAsFailed(uint32_t index, bool failed)
{
    if (index < kFirstMissionAchievement || index > kLastMissionAchievement)
        return;
    uint32_t chain = 0xFFFFFFFFu;
    uint32_t level = 0;
    if (levelQuery_)
        levelQuery_(chain, level);
    if (chain != 0 || index >= uint32_t(achievements_.Count()) || IsCompleted(index) || !achievements_[int(index)])
        return;
    // A change of state, told once: not a fault of the game.
    if (achievements_[int(index)]->failed == failed)
        return;
    // No Store call: the flag is not a saved property.
    achievements_[int(index)]->failed = failed;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_DATA, "Achievement %s: %s", failed ? "failed" : "open again",
                    achievements_[int(index)]->gameCenterId.c_str());
}

void TessaryAchievementsManager::MarkCurrentMissionAchievementAsFailed(bool failed)
{
    uint32_t chain = 0xFFFFFFFFu;
    uint32_t level = 0;
    if (levelQuery_)
        levelQuery_(chain, level);
    // Levels 1 to 12 map to achievements 23 to 34. The chain is tested in MarkAchievementAsFailed,
    // which queries the level again.
    if (level >= 1 && level <= 12)
        MarkAchievementAsFailed(level + 22, failed);
}

// The caller names the level, and the query supplies only the chain. An achievement still marked
// as failed is refused, so it must have been opened with MarkAchievementAsFailed beforehand.
bool TessaryAchievementsManager::CheckMissionAchievement(uint32_t level, const MissionAchievementFacts& facts)
{
    uint32_t chain = 0xFFFFFFFFu;
    uint32_t current = 0;
    if (levelQuery_)
        levelQuery_(chain, current);
    if (chain != 0 || level < 1 || level > 12)
        return false;
    const uint32_t index = level + 22;
    if (index >= uint32_t(achievements_.Count()))
        return false;
    TessaryAchievement* achievement = achievements_[int(index)];
    if (!achievement || achievement->id == TessaryAchievementComponent::kPlaceholder || achievement->failed)
        return false;
    bool holds = false;
    // The id equals the index for an unfinished achievement as BuildTable makes it, so case 23 is
    // level 1 and case 34 is level 12.
    switch (achievement->id) {
    // Strictly more than three: 4 boosts left pass, 3 do not.
    case 23: holds = facts.won && facts.boostsAvailable > 3; break;
    case 24:
    case 26:
    case 27:
    case 30:
    case 31:
    case 32: holds = facts.won; break;
    case 25: {
        // Relies on the count gathered during this mission, so it must be judged before
        // OnMissionStart sets component 37 back to zero.
        const TessaryAchievementComponent* headOn = GetComponent(37);
        holds = headOn && headOn->IsCompleted();
        break;
    }
    case 28: holds = facts.won && facts.combatTowersStanding == 0; break;
    case 29: holds = facts.won && facts.unitsBought == 1; break;
    // This case and the next do not consult facts.won, so the moment at which the caller asks
    // matters.
    case 33: holds = !facts.combatTowerInInfection; break;
    case 34: holds = !facts.anyUnitOnFire && facts.generatorsStanding == 0; break;
    default: break;
    }
    if (!holds)
        return false;
    // Reported before completion, because the Game Center id is deleted along with the
    // achievement.
    Report(*achievement, 100.0f);
    CompleteAchievement(index);
    return true;
}

// Restarts one-mission counts and timed windows; instant flags and saved counters ignore the call.
// What changes here is not saved, so nothing is stored.
void TessaryAchievementsManager::OnMissionStart()
{
    for (TessaryAchievementComponent* component : components_)
        if (component)
            component->OnMissionStart();
}

// Raises this copy's components to what the other reached. It neither stores, reports nor
// completes anything; a component filled by the merge leads to completion only at the
// achievement's next step through AfterChange.
void TessaryAchievementsManager::Merge(const TessaryAchievementsManager& other)
{
    // Only positions present in both copies are compared, so a shorter or empty list on either
    // side is harmless.
    const int count =
        achievements_.Count() < other.achievements_.Count() ? achievements_.Count() : other.achievements_.Count();
    for (int i = 0; i < count; ++i) {
        const TessaryAchievement* mine = achievements_[i];
        const TessaryAchievement* theirs = other.achievements_[i];
        // An achievement finished on either side is passed over: if only one is a placeholder the
        // ids differ, and if both are, the last id test catches it.
        if (!mine || !theirs || mine->id != theirs->id || mine->id == TessaryAchievementComponent::kPlaceholder ||
            mine->components.Count() != theirs->components.Count())
            continue;
        for (int j = 0; j < mine->components.Count(); ++j) {
            const uint32_t ours = mine->components[j];
            // Components are paired by their position in the two lists; the component's own Merge
            // then checks that class and id agree.
            const TessaryAchievementComponent* from = other.GetComponent(theirs->components[j]);
            if (ours < uint32_t(components_.Count()) && components_[int(ours)] && from)
                components_[int(ours)]->Merge(*from);
        }
    }
}
