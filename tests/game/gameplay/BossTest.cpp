// The campaign's bosses on the cooked demo rules: the speech player's
// playback on the gameplay clock; the arc of the mortar shells; the ray
// boss's state machine driven by a table of timed inputs, its ray damage
// and decoys, its second phase; the final boss's shot cycle, its mortar
// volley of three shells reported done once all have landed, and a seeded
// fight that repeats to the event.

#include "BattleTestSupport.h"

#include "game/gameplay/ArcFlight.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/Boss.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/MortarProjectile.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/gameplay/VelmoBoss.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/math/RandomGenerator.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/mesh/MeshEntity.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace battletest;

namespace {

// A damage box: an entity whose local box spans half-size around it.
Entity* PlaceArea(const char* name, const Vector& at, float half)
{
    Entity* box = gEntityManager.CreateEntityInGame("Demo/Area", nullptr);
    if (!box)
        return nullptr;
    box->SetName(name);
    box->SetGlobalPosition(at);
    box->SetLocalBoundingBox(BoundingBox4(Vector(-half, -50, -half, 1), Vector(half, 50, half, 1)));
    return box;
}

// --- speech ---------------------------------------------------------------------------------------------------

class RecordingSpeech : public SpeechOutput {
public:
    std::vector<std::string> played;  // "<voice>@<gameplay seconds>"
    std::vector<std::string> subtitles;
    uint32_t PlayVoice(const char* voice, float, int) override
    {
        char at[32];
        std::snprintf(at, sizeof(at), "@%.2f", double(BattleClock::Seconds(BattleClock::GameplayNow())));
        played.push_back(std::string(voice) + at);
        return 1;
    }
    void ShowSubtitle(const char* voice, float seconds) override
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%s %.1f", voice, double(seconds));
        subtitles.push_back(line);
    }
};

// A configuration with a line answered by a reply, a line whose reply name
// matches no entry, and an event with voices but no entry.
SpeechConfig* MakeSpeech()
{
    auto* config = new SpeechConfig();
    DynArray<SpeechEntry>& entries = const_cast<DynArray<SpeechEntry>&>(config->GetSpeeches());
    auto entry = [](const char* name, const char* reply, float speech, float wait) {
        SpeechEntry e;
        e.soundName = name;
        if (reply)
            e.replayName = reply;
        e.speechTime = speech;
        e.waitTime = wait;
        return e;
    };
    entries.Add(entry("UNIT_DEAD", "UNIT_DEAD_REPLY", 1.0f, 0.0f));
    entries.Add(entry("UNIT_DEAD_REPLY", nullptr, 1.0f, 0.5f));
    entries.Add(entry("TOWER_DESTROYED", "NO_SUCH_EVENT", 0.5f, 0.0f));
    DynArray<SpeechDefinition>& definitions = const_cast<DynArray<SpeechDefinition>&>(config->GetDefinitions());
    for (const char* name : {"UNIT_DEAD", "UNIT_DEAD_REPLY", "TOWER_DESTROYED", "UNIT_ON_FIRE"}) {
        SpeechDefinition d;
        d.soundName = name;
        d.paths.Add(NameString((std::string("Speech/") + name).c_str()));
        definitions.Add(d);
    }
    config->OnAfterDeserialize(0);
    return config;
}

using SpeechPlaybackTest = BattleFixture;

TEST_F(SpeechPlaybackTest, LinesPlayInTurnWithRepliesAndSubtitles)
{
    std::unique_ptr<SpeechConfig> config(MakeSpeech());
    RecordingSpeech out;
    SpeechPlayer player;
    player.SetOutput(&out);
    player.Queue(*config, SPEECH_UNIT_DEAD, false);
    // A second primary line waits its turn: it is dropped.
    player.Queue(*config, SPEECH_TOWER_DESTROYED, false);
    // An event with voices but no entry of its own plays nothing.
    EXPECT_TRUE(config->GetSpeech(SPEECH_UNIT_ON_FIRE).voice.IsEmpty());
    for (int i = 0; i < 75; ++i) {  // 5 s
        Step();
        player.Update(*config);
    }
    // The line (1 s + 0.3 s) starts at once; its reply is queued and started
    // in the step that passes its end (1.40 s) and sounds strictly after its
    // 0.5 s wait.
    ASSERT_EQ(out.played.size(), 2u) << ::testing::PrintToString(out.played);
    EXPECT_EQ(out.played[0], "Speech/UNIT_DEAD@0.07");
    EXPECT_EQ(out.played[1], "Speech/UNIT_DEAD_REPLY@1.93");
    EXPECT_EQ(out.subtitles, (std::vector<std::string>{"Speech/UNIT_DEAD 1.3", "Speech/UNIT_DEAD_REPLY 1.3"}));
    EXPECT_FALSE(player.IsSpeechPending() || player.IsReplyPending());

    // A reply name that matches no entry queues nothing (no other event's line).
    out.played.clear();
    player.Queue(*config, SPEECH_TOWER_DESTROYED, false);
    for (int i = 0; i < 45; ++i) {
        Step();
        player.Update(*config);
    }
    EXPECT_EQ(out.played.size(), 1u);
    EXPECT_FALSE(player.IsSpeechPending() || player.IsReplyPending());
}

TEST_F(SpeechPlaybackTest, ForcedLinesReplaceAndBlockingClears)
{
    std::unique_ptr<SpeechConfig> config(MakeSpeech());
    RecordingSpeech out;
    SpeechPlayer player;
    player.SetOutput(&out);
    player.Queue(*config, SPEECH_UNIT_DEAD, false);
    Step();
    player.Update(*config);
    // Forced while the first is playing: it replaces the pending line, and
    // plays only once the first has ended.
    player.Queue(*config, SPEECH_TOWER_DESTROYED, true);
    EXPECT_TRUE(player.GetPrimaryLine().replyName == NameString("NO_SUCH_EVENT"));
    EXPECT_TRUE(player.IsSpeechStarted());
    // A reply never becomes a primary line.
    player.Queue(*config, SPEECH_UNIT_DEAD_REPLY, false);
    EXPECT_TRUE(player.IsReplyPending());
    player.SetBlocked(true);
    EXPECT_FALSE(player.IsSpeechPending() || player.IsReplyPending() || player.IsSpeechStarted());
    EXPECT_EQ(player.GetEndTime(), 0);
    player.Queue(*config, SPEECH_UNIT_DEAD, false);
    EXPECT_FALSE(player.IsSpeechPending());
    player.SetBlocked(false);
    player.Queue(*config, SPEECH_UNIT_DEAD, false);
    Step();
    player.Update(*config);
    EXPECT_EQ(out.played.size(), 2u);
}

TEST_F(SpeechPlaybackTest, ALevelsRadioLineIsToldInTheEventLogWithItsSubtitle)
{
    const struct {
        const char* voice;
        const char* designerText;
        const char* line;
    } cases[] = {
        {"Missions/Test/Radio_None", "Its ray sweeps the \"road\"!",
         "radio voice=Missions/Test/Radio_None for=2.5 subtitle=\"Its ray sweeps the ?road?!\""},
        {"Missions/Test/Radio_Bare", "",
         "radio voice=Missions/Test/Radio_Bare for=2.5 subtitle=\"Missions/Test/Radio_Bare\""},
        {"", "Text only", "radio voice=- for=2.5 subtitle=\"Text only\""},
    };
    for (const auto& c : cases) {
        log.clear();
        SpeechPlayer::RecordRadioLine(c.voice, 2.5f, c.designerText);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

// --- arcs -----------------------------------------------------------------------------------------------------

TEST(ArcFlightTest, TheArcRisesToAHundredHalfwayAndLandsOnTheTarget)
{
    // 200 units at 100 units/s: halfway after 1 s, there after 2 s.
    ArcFlight flight(Vector(0, 5, 0, 1), Vector(200, 5, 0, 1), 100.0f);
    EXPECT_FALSE(flight.Step(flight.targetPoint, 1.0f));
    EXPECT_NEAR(flight.shown.x, 100.0f, 1e-3f);
    EXPECT_NEAR(flight.shown.y, 105.0f, 1e-3f);  // the launch height is the arc's base
    EXPECT_TRUE(flight.Step(flight.targetPoint, 1.0f));
    EXPECT_NEAR(flight.shown.y, 5.0f, 1e-3f);
    EXPECT_EQ(flight.current.x, 200.0f);

    // No distance: there in the first step.
    ArcFlight still(Vector(3, 0, 3, 1), Vector(3, 0, 3, 1), 10.0f);
    EXPECT_TRUE(still.Step(still.targetPoint, 0.01f));

    // A target farther away than the launch distance is flown to flat.
    ArcFlight chase(Vector(0, 0, 0, 1), Vector(100, 0, 0, 1), 10.0f);
    EXPECT_FALSE(chase.Step(chase.targetPoint, 1.0f));
    EXPECT_GT(chase.shown.y, 0.0f);
    EXPECT_FALSE(chase.Step(Vector(-500, 0, 0, 1), 0.5f));
    EXPECT_EQ(chase.shown.y, 0.0f);
}

using MortarTest = BattleFixture;

TEST_F(MortarTest, ALongShotFliesFasterAndTheLastShellOfAnIdReportsTheLanding)
{
    const float speed = gTowersConfig->GetDamperConfig().speed;
    ASSERT_GT(speed, 0.0f);
    const struct {
        float distance;
        float scale;
    } cases[] = {{250.0f, 2.5f}, {50.0f, 1.0f}, {100.0f, 1.0f}};
    for (const auto& c : cases) {
        MortarProjectile shell(Vector(0, 0, 0, 1), Vector(c.distance, 0, 0, 1), nullptr, 900);
        EXPECT_FLOAT_EQ(shell.GetScale(), c.scale) << c.distance;
        EXPECT_FLOAT_EQ(shell.GetSpeed(), speed * c.scale) << c.distance;
    }
    // The shells deleted in flight left no count behind.
    EXPECT_EQ(MortarProjectile::GetLiveCount(900), 0);

    // Two shells of one id: the count falls as each lands, then lingers 1.5 s.
    auto* a = new MortarProjectile(Vector(0, 0, 0, 1), Vector(10, 0, 0, 1), nullptr, 901);
    auto* b = new MortarProjectile(Vector(0, 0, 0, 1), Vector(90, 0, 0, 1), nullptr, 901);
    EXPECT_EQ(MortarProjectile::GetLiveCount(901), 2);
    gUnitFactory->AddShot(SHOTLIST_BOSS_PROJECTILES, a);
    gUnitFactory->AddShot(SHOTLIST_BOSS_PROJECTILES, b);
    int steps = 0;
    while (!a->HasLanded() && steps < 1000) {
        Step();
        ++steps;
    }
    EXPECT_FALSE(b->HasLanded());
    EXPECT_EQ(MortarProjectile::GetLiveCount(901), 1);
    while (!b->HasLanded() && steps < 1000) {
        Step();
        ++steps;
    }
    EXPECT_EQ(MortarProjectile::GetLiveCount(901), 0);
    Steps(int(MortarProjectile::kLinger / kStep) + 2);
    EXPECT_EQ(gUnitFactory->GetLiveShotCount(SHOTLIST_BOSS_PROJECTILES), 0);
}

// --- the ray boss ---------------------------------------------------------------------------------------------

class BossTest : public BattleFixture {
protected:
    // A damage box: an entity whose local box spans half-size around it.
    Entity* PlaceBox(const char* name, const Vector& at, float half) { return PlaceArea(name, at, half); }
    Boss* Register(const Vector& at)
    {
        auto* boss = new Boss(at);
        gUnitFactory->SetBoss(boss);
        return boss;
    }
    void RunFor(float seconds)
    {
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
            Step();
    }
};

TEST_F(BossTest, TheStateMachineFollowsATableOfTimedInputs)
{
    const BossParams& params = gUnitsConfig->GetBossParams();
    Boss* boss = Register(Vector(0, 0, 0, 1));
    EXPECT_EQ(boss->GetState(), Boss::STATE_WAITING);
    Entity* box = PlaceBox("BoxA", Vector(0, 0, 60, 1), 40.0f);
    TestUnit* unit = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 60, 1), 1.0f, "tank");
    squad.units = {unit};
    boss->AddDamageArea(box);

    using Input = void (*)(Boss*);
    const struct {
        float after;  // seconds of play before the input
        Input input;
        int state;  // expected right after the input's step
        const char* what;
    } table[] = {
        {0.0f, [](Boss* b) { b->StartFromEarth(3.0f); }, Boss::STATE_RISING, "rising"},
        {3.2f, nullptr, Boss::STATE_WAITING, "the first motion ends waiting"},
        {0.0f, [](Boss* b) { b->MoveToFlag(Vector(0, 40, 20, 1), 5.0f, false); }, Boss::STATE_MOVING, "moving"},
        {5.2f, nullptr, Boss::STATE_TRACKING, "a later motion ends tracking"},
        {0.0f, [](Boss* b) { b->SetGunEnabled(false); }, Boss::STATE_WAITING, "the gun off waits"},
        {0.5f, [](Boss* b) { b->SetGunEnabled(true); }, Boss::STATE_WAITING, "the gun on picks its target"},
        {0.0f, nullptr, Boss::STATE_SWEEPING, "a target in the box: the sweep"},
        {0.0f, [](Boss* b) { b->SetGunEnabled(false); }, Boss::STATE_WAITING, "off again"},
    };
    for (const auto& row : table) {
        RunFor(row.after);
        if (row.input)
            row.input(boss);
        Step();
        EXPECT_EQ(boss->GetState(), row.state) << row.what;
        if (row.state == Boss::STATE_MOVING) {
            EXPECT_EQ(boss->GetMotion().destination.y, params.upPosOffset) << "the move keeps the height";
        }
    }
    // The gun off: the three effects are gone and nothing is hurt.
    EXPECT_EQ(boss->GetHitEffect(), nullptr);
    EXPECT_EQ(boss->GetRayEffect(), nullptr);
    EXPECT_EQ(boss->GetGunEffect(), nullptr);
    const float hp = unit->GetHP();
    RunFor(1.0f);
    EXPECT_EQ(unit->GetHP(), hp);
}

// The level's own order: the boss rises, flies over the road and its gun
// comes on after the flight (or is on through it). It fires at the squad
// there and keeps firing in turns of firing, sweeping and tracking.
TEST_F(BossTest, AfterAFlightTheGunFiresAndKeepsBurningTheSquad)
{
    const struct {
        const char* what;
        bool gunThroughTheFlight;
    } cases[] = {{"the gun on after the flight", false}, {"the gun on through the flight", true}};
    for (const auto& c : cases) {
        log.clear();
        Boss* boss = Register(Vector(0, 0, 0, 1));
        boss->AddDamageArea(PlaceBox("Box", Vector(0, 0, 60, 1), 40.0f));
        TestUnit* unit = PlaceUnit(UNIT_TANK_A, Vector(10, 0, 60, 1), 1.0f, "tank");
        unit->SetMaxHP(1e6f);
        unit->SetHP(1e6f);
        squad.units = {unit};
        boss->StartFromEarth(1.0f);
        RunFor(1.2f);
        if (c.gunThroughTheFlight)
            boss->SetGunEnabled(true);
        boss->MoveToFlag(Vector(0, 0, 30, 1), 2.0f, false);
        RunFor(2.2f);
        // With the gun on the flight's end already fires (waiting, sweeping
        // or tracking); with it off the boss stays tracking.
        if (c.gunThroughTheFlight)
            EXPECT_GE(boss->GetState(), Boss::STATE_WAITING) << c.what;
        else
            EXPECT_EQ(boss->GetState(), Boss::STATE_TRACKING) << c.what;
        EXPECT_EQ(boss->GetGunEffect() != nullptr, c.gunThroughTheFlight) << c.what;
        if (!c.gunThroughTheFlight)
            boss->SetGunEnabled(true);
        // Every state of the turn comes round while the unit stays in the box.
        bool seen[8] = {};
        for (int i = 0; i < 60; ++i) {
            Step();
            seen[boss->GetState()] = true;
        }
        EXPECT_TRUE(seen[Boss::STATE_WAITING] && seen[Boss::STATE_SWEEPING] && seen[Boss::STATE_TRACKING]) << c.what;
        EXPECT_NE(boss->GetHitEffect(), nullptr) << c.what;
        EXPECT_NE(boss->GetRayEffect(), nullptr) << c.what;
        EXPECT_NE(boss->GetGunEffect(), nullptr) << c.what;
        EXPECT_NEAR(boss->GetRayEnd().x, 10.0f, 1.0f) << c.what;
        EXPECT_LT(unit->GetHP(), 1e6f) << c.what;
        // One line when the ray starts, not one for each turn.
        size_t fires = 0;
        for (size_t at = log.find("boss fires at tank"); at != std::string::npos;
             at = log.find("boss fires at tank", at + 1))
            ++fires;
        EXPECT_EQ(fires, 1u) << c.what << "\n" << log;
        // The unit leaves the box: the boss waits with its ray where it was.
        unit->GetEntity()->SetGlobalPosition(Vector(200, 0, 60, 1));
        Steps(3);
        EXPECT_EQ(boss->GetState(), Boss::STATE_WAITING) << c.what;
        EXPECT_EQ(boss->GetTarget(), nullptr) << c.what;
        gUnitFactory->SetBoss(nullptr);
        squad.units.clear();
        gEntityManager.DestroyEntity(unit->GetEntity());
    }
}

TEST_F(BossTest, TheRayBurnsAtItsEndAndDecoysAndSmokeDrawIt)
{
    const BossParams& params = gUnitsConfig->GetBossParams();
    Boss* boss = Register(Vector(0, 0, 0, 1));
    boss->AddDamageArea(PlaceBox("BoxA", Vector(0, 0, 60, 1), 100.0f));
    TestUnit* near = PlaceUnit(UNIT_TANK_A, Vector(30, 0, 60, 1), 1.0f, "near");
    TestUnit* far = PlaceUnit(UNIT_TANK_A, Vector(30 + 3 * params.setchDist, 0, 60, 1), 1.0f, "far");
    near->SetMaxHP(1e6f);
    near->SetHP(1e6f);
    squad.units = {far, near};
    boss->SetGunEnabled(true);
    RunFor(20.0f);
    // The front-most unit in the box is the target; the ray burns at its
    // end (the target's place), not at the boss's x.
    EXPECT_EQ(boss->GetTarget(), near);
    EXPECT_NEAR(boss->GetRayEnd().x, 30.0f, 0.5f);
    EXPECT_LT(near->GetHP(), 1e6f);
    EXPECT_EQ(far->GetHP(), far->GetMaxHP());

    // A smoked target: the ray swings to alternate sides of it.
    near->SetInSmoke(true);
    for (int i = 0; i < 150 && boss->GetState() != Boss::STATE_SWEEPING_SMOKE; ++i)
        Step();
    EXPECT_EQ(boss->GetState(), Boss::STATE_SWEEPING_SMOKE);
    EXPECT_EQ(boss->GetTarget(), near);
    const float side = boss->GetSmokeSide();
    RunFor(params.smokeOffset / params.smokeSpeed + 0.5f);
    EXPECT_EQ(boss->GetSmokeSide(), -side);

    // A decoy in the box draws the ray.
    TestUnit* decoy = PlaceUnit(UNIT_DECOY, Vector(-40, 0, 80, 1), 1.0f, "decoy");
    boss->OfferDecoy(decoy);
    EXPECT_EQ(boss->GetState(), Boss::STATE_SWEEPING);
    EXPECT_EQ(boss->GetTarget(), decoy);
}

TEST_F(BossTest, PhaseTwoEndsWithTheFourthBossTowerAndTheStateSurvivesACheckpoint)
{
    Boss* boss = Register(Vector(5, 0, 5, 1));
    boss->AddDamageArea(PlaceBox("BoxA", Vector(0, 0, 60, 1), 40.0f));
    boss->AddDamageArea(PlaceBox("BoxB", Vector(0, 0, -60, 1), 40.0f));
    boss->SwitchDamageBox(3);
    EXPECT_EQ(boss->GetActiveBox(), 1);
    boss->StartFromEarth(0.0f);
    boss->SwitchToPhaseTwo();
    EXPECT_EQ(boss->GetPhase(), 2);
    EXPECT_EQ(boss->GetEntity(), nullptr);
    for (int i = 0; i < 3; ++i)
        boss->AddWreck(Matrix::ONE);

    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    ASSERT_TRUE(gUnitFactory->SaveState(writer));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    writer.Discard();
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(gUnitFactory->RestoreState(reader));
    Boss* restored = Boss::GetCurrent();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetPhase(), 2);
    EXPECT_EQ(restored->GetActiveBox(), 1);
    EXPECT_EQ(restored->GetDamageAreaCount(), 2);
    EXPECT_EQ(restored->GetDestroyedTowers(), 3);
    EXPECT_EQ(restored->GetPosition().x, 5.0f);

    restored->AddWreck(Matrix::ONE);
    Step();
    EXPECT_NE(log.find("boss towers down"), std::string::npos);
    // With one box the switch is refused.
    Boss* single = Register(Vector(0, 0, 0, 1));
    single->AddDamageArea(PlaceBox("BoxC", Vector(0, 0, 60, 1), 40.0f));
    single->SwitchDamageBox(1);
    EXPECT_EQ(single->GetActiveBox(), 0);
    EXPECT_TRUE(console.Contains("Missing two Damage Boxes for boss"));
}

// --- the final boss -------------------------------------------------------------------------------------------

class FinalBossTest : public BattleFixture {
protected:
    VelmoBoss* Awake(const Vector& at)
    {
        tower_ = PlaceTower(TOWER_FLAMER_BOSS, at, "FinalBoss");
        Step();
        return VelmoBoss::GetInstance();
    }
    void RunFor(float seconds)
    {
        for (int i = 0; i < int(seconds / kStep + 0.5f); ++i)
            Step();
    }
    Tower* tower_ = nullptr;
};

TEST_F(FinalBossTest, AVolleyOfThreeIsDoneOnceEveryShellLanded)
{
    VelmoBoss* boss = Awake(Vector(0, 0, 0, 1));
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_IDLE);
    // A unit where the far shell lands (out of the tower's own flame).
    TestUnit* struck = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 120, 1), 1.0f, "struck");
    TestUnit* spared = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 150, 1), 1.0f, "spared");
    DynArray<Vector> targets;
    targets.Add(Vector(20, 0, 0, 1));
    targets.Add(Vector(0, 0, 120, 1));
    targets.Add(Vector(-60, 0, -60, 1));
    const int id = boss->RequestMortarShot(targets, false);
    EXPECT_GE(id, 0);
    // A second request while one is pending is refused.
    EXPECT_EQ(boss->RequestMortarShot(targets, false), -1);
    EXPECT_TRUE(console.Contains("VelmoBoss: mortar shot is already requested! Skipping new request..."));
    Step();
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_MORTAR_CHARGING);
    RunFor(VelmoBoss::kMortarChargeSeconds + 0.2f);
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_MORTAR_FLYING);
    EXPECT_EQ(boss->GetRecordedShotCount(), 3);
    EXPECT_EQ(gUnitFactory->GetLiveShotCount(SHOTLIST_BOSS_PROJECTILES), 3);
    // The near shell lands first: the volley is not done yet.
    int steps = 0;
    while (boss->GetRecordedShotCount() == 3 && steps++ < 600)
        Step();
    EXPECT_FALSE(boss->IsShotDone(id));
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_MORTAR_FLYING);
    while (!boss->IsShotDone(id) && steps++ < 600)
        Step();
    EXPECT_TRUE(boss->IsShotDone(id));
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_IDLE);
    EXPECT_NE(log.find("finalboss volley done id=" + std::to_string(id)), std::string::npos);
    // The shells burst with the boss tower's area damage where they land.
    EXPECT_LT(struck->GetHP(), struck->GetMaxHP());
    EXPECT_EQ(spared->GetHP(), spared->GetMaxHP());

    // An instant request is done at once; a cancel of a charging volley
    // (even id 0) goes back to idle.
    const int instant = boss->RequestMortarShot(targets, true);
    EXPECT_TRUE(boss->IsShotDone(instant));
    const int cancelled = boss->RequestMortarShot(targets, false);
    Step();
    boss->CancelMortarShot(cancelled);
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_IDLE);
    EXPECT_TRUE(boss->IsShotDone(cancelled));
}

TEST_F(FinalBossTest, TheShotCycleChargesFiresAndLevelsBeforeDying)
{
    VelmoBoss* boss = Awake(Vector(0, 0, 0, 1));
    ASSERT_NE(boss, nullptr);
    // The heart rides on the body and has an aim of its own.
    ASSERT_NE(boss->GetHeart(), nullptr);
    ASSERT_NE(boss->GetHeartAim(), nullptr);
    EXPECT_EQ(boss->GetHeart()->GetParent(), tower_->GetEntity());
    TestUnit* far = PlaceUnit(UNIT_TANK_A, Vector(0, 0, 150, 1), 1.0f, "far");
    squad.units = {far};
    Step();
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_TRACKING);
    // A decoy anywhere in range is the target before the squad.
    TestUnit* decoy = PlaceUnit(UNIT_DECOY, Vector(60, 0, 0, 1), 1.0f, "decoy");
    Step();
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_CHARGING);
    EXPECT_EQ(boss->GetCurrentTarget(), decoy);
    RunFor(VelmoBoss::kChargeSeconds - 0.5f);
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_CHARGING);
    // Heart and body aim at the decoy.
    Vector heartPoint, bodyPoint;
    ASSERT_TRUE(boss->GetHeartAim()->GetTargetPoint(heartPoint));
    ASSERT_TRUE(tower_->GetMainGun()->GetTargetPoint(bodyPoint));
    EXPECT_NEAR(heartPoint.x, 60.0f, 0.01f);
    EXPECT_NEAR(bodyPoint.x, 60.0f, 0.01f);
    // Charged, the shot goes once the body points at its target.
    for (int i = 0; i < 120 && log.find("finalboss shot at=") == std::string::npos; ++i)
        Step();
    EXPECT_NE(log.find("finalboss state 3"), std::string::npos);
    EXPECT_NE(log.find("finalboss shot at=60.0,"), std::string::npos) << log;

    // At 0 HP the boss draws its death out: 5 s of the game clock at least.
    tower_->ChangeHP(-1e9f, 1.0f, 0.0f, true, true, nullptr, false, true);
    EXPECT_FALSE(tower_->IsDestroyed());
    Step();
    EXPECT_EQ(boss->GetState(), VelmoBoss::STATE_DYING);
    RunFor(VelmoBoss::kDyingSeconds - 0.5f);
    EXPECT_NE(VelmoBoss::GetInstance(), nullptr);
    RunFor(1.0f + VelmoBoss::kLevelPatience);
    EXPECT_EQ(VelmoBoss::GetInstance(), nullptr);
    EXPECT_NE(log.find("finalboss dies"), std::string::npos);
}

}  // namespace

class SeededBossFightTest : public BattleFixture {
protected:
    std::string Fight()
    {
        const size_t from = log.size();
        gRandomGenerator.SetState(77u);
        Tower* tower = PlaceTower(TOWER_FLAMER_BOSS, Vector(0, 0, 0, 1), "FinalBoss");
        auto* boss = new Boss(Vector(0, 0, 100, 1));
        gUnitFactory->SetBoss(boss);
        Entity* box = PlaceArea("Box", Vector(0, 0, 60, 1), 80.0f);
        boss->AddDamageArea(box);
        TestUnit* a = PlaceUnit(UNIT_TANK_A, Vector(10, 0, 70, 1), 1.0f, "a");
        TestUnit* b = PlaceUnit(UNIT_TANK_A, Vector(-20, 0, 50, 1), 1.0f, "b");
        a->SetMaxHP(5000.0f);
        a->SetHP(5000.0f);
        b->SetInSmoke(true);
        squad.units = {a, b};
        boss->StartFromEarth(1.0f);
        for (int i = 0; i < 300; ++i) {
            if (i == 20)
                boss->SetGunEnabled(true);
            if (i == 40) {
                DynArray<Vector> targets;
                targets.Add(Vector(10, 0, 70, 1));
                targets.Add(Vector(-20, 0, 50, 1));
                targets.Add(Vector(40, 0, 40, 1));
                VelmoBoss::GetInstance()->RequestMortarShot(targets, false);
            }
            if (i == 200)
                boss->SwitchToPhaseTwo();
            Step();
        }
        std::string fight = log.substr(from);
        gUnitFactory->SetBoss(nullptr);
        gEntityManager.DestroyEntity(tower->GetEntity());
        for (TestUnit* unit : {a, b})
            gEntityManager.DestroyEntity(unit->GetEntity());
        gEntityManager.DestroyEntity(box);
        squad.units.clear();
        Steps(40);
        return fight;
    }
};

TEST_F(SeededBossFightTest, TheSameSeedFightsTheSameFight)
{
    const std::string first = Fight();
    const std::string second = Fight();
    EXPECT_NE(first.find("boss phase 2"), std::string::npos);
    EXPECT_NE(first.find("finalboss volley id="), std::string::npos);
    // The shot ids count on through the program: compare without them.
    auto strip = [](std::string text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 3, "id=") == 0) {
                out += "id=#";
                i += 3;
                while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                    ++i;
                --i;
                continue;
            }
            out += text[i];
        }
        return out;
    };
    std::vector<std::string> a = Lines(strip(first));
    std::vector<std::string> b = Lines(strip(second));
    // The step numbers run on.
    for (auto* lines : {&a, &b})
        for (std::string& line : *lines)
            line = line.substr(line.find(' ') + 1);
    EXPECT_EQ(a, b);
}
