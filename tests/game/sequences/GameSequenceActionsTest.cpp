// The game's sequence actions as a mission sequence runs them: the fade
// rectangle, camera moves, the plain wait and the tactical markers on the HUD.

#include "engine/scene/SceneTestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"

#include "Engine/composition/CameraServices.h"
#include "Engine/composition/EngineSubsystems.h"
#include "core/reflection/ClassDescriptor.h"
#include "game/hud/MainScreen.h"
#include "game/hud/QuietMainScreenHost.h"
#include "game/hud/ScreenFade.h"
#include "game/hud/TargeterOverlay.h"
#include "game/sequences/GameSequenceActions.h"
#include "game/sequences/MarkerActions.h"
#include "game/sequences/ScreenEffectActions.h"
#include "scene/camera/CameraService.h"
#include "scene/camera/GameCameraController.h"
#include "sequences/SequenceActionFactory.h"

#include <memory>
#include <vector>

namespace {

using sequencetest::FakeHost;
using sequencetest::MakeAction;
using sequencetest::MakeSequence;
using sequencetest::MakeTrack;

// Gives the actions the things they act on: a fade rectangle, which is a member here, and a camera
// service with a game camera. Time moves only through Step, so each expected value can be worked
// out from the seconds passed.
class GameSequenceActionsTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterGameSequenceActions();
        gSequenceSystem.SetHost(&host_);
        gSequenceSystem.SetEnabled(true);
        ScreenFade::SetActive(&fade_);
        InstallCameraServices();
        // The service is created and updated once before a test begins, because the camera tests
        // read the controller and its current view right away.
        gSubsystems.camera->Create(1280, 720);
        gSubsystems.camera->Update();
    }
    void TearDown() override
    {
        UninstallCameraServices();
        // The active fade is a pointer to a member of the fixture and has to be withdrawn before
        // the fixture is destroyed.
        ScreenFade::SetActive(nullptr);
        gSequenceSystem.Clear();
        gSequenceSystem.SetHost(nullptr);
        SceneTest::TearDown();
    }
    // Starts a one-track sequence of the actions.
    Sequence* Run(std::initializer_list<SequenceAction*> actions)
    {
        // Nothing is cleared first. The name is the same each time, so a test that runs a second
        // sequence calls Clear itself before it comes here.
        gSequenceSystem.AddSequence(MakeSequence("S", {MakeTrack(actions)}));
        return gSequenceSystem.StartSequence("S", false, true);
    }
    void Step(double seconds)
    {
        // The clock moves before the update, so the actions work with the time after the step.
        host_.Advance(seconds);
        gSequenceSystem.Update();
    }

    FakeHost host_;
    ScreenFade fade_;
};

// The colours are given as text: red, green, blue, alpha and then the intensity as a fifth number.
// "10 20 30 40 1" is read as HDRColor(10, 20, 30, 40, 1.0f).
SequenceAction* Fade(const char* seconds, const char* from, const char* to)
{
    return MakeAction("SequenceActionFade", {{"Time", seconds}, {"StartColor", from}, {"EndColor", to}});
}

TEST_F(GameSequenceActionsTest, FadeFromBlackClearsOverItsTimeAndEndsHidden)
{
    Sequence* sequence = Run({Fade("2", "0 0 0 255 1", "0 0 0 0 1")});
    // The first update comes before any time has passed, so progress is 0 and the start colour has
    // to appear unchanged.
    gSequenceSystem.Update();
    EXPECT_EQ(fade_.GetColor(), HDRColor(0, 0, 0, 255, 1.0f));
    EXPECT_TRUE(fade_.IsShown());
    // Half-way: k = 0.5 x 255 + 0.5 = 128 of 255 steps towards 0.
    Step(1.0);
    EXPECT_EQ(fade_.GetColor().a, 255 - 128);
    EXPECT_TRUE(sequence->IsRunning());
    // At 2 s progress is 1 and k = 255 + 0.5, cut to 255, so alpha lands on 0 exactly. The
    // rectangle then counts as hidden without a hide action.
    Step(1.0);
    EXPECT_EQ(fade_.GetColor(), HDRColor(0, 0, 0, 0, 1.0f));
    EXPECT_FALSE(fade_.IsShown());
    EXPECT_FALSE(sequence->IsRunning());
}

TEST_F(GameSequenceActionsTest, FadeToBlackShowsFromItsFirstVisibleStepAndStaysUntilHidden)
{
    // The fade ends at 2 s, the wait at 3 s, and the hide follows it. This shows that the covered
    // screen outlasts the fade action and goes only when asked.
    Sequence* sequence = Run({Fade("2", "0 0 0 0 1", "0 0 0 255 1"), MakeAction("SequenceActionWait", {{"Time", "1"}}),
                              MakeAction("SequenceActionHideFade")});
    gSequenceSystem.Update();
    EXPECT_FALSE(fade_.IsShown()) << "alpha 0 at progress 0";
    Step(0.001);  // k = 0.0005 x 255 + 0.5 < 1: still 0
    EXPECT_FALSE(fade_.IsShown());
    // At 0.101 s k = 0.0505 x 255 + 0.5 = 13.4, cut to 13: the first alpha above 0 that the test
    // sees, and with it the rectangle shows.
    Step(0.1);
    EXPECT_TRUE(fade_.IsShown());
    // Brings the total to 0.001 + 0.1 + 1.899 = 2 s, the end of the fade.
    Step(1.899);
    EXPECT_EQ(fade_.GetColor().a, 255);
    Step(0.5);
    EXPECT_TRUE(fade_.IsShown()) << "the fade covers the screen after its action";
    // The wait is over at 3 s, and the hide runs in the same update, so the sequence is finished
    // too.
    Step(0.5);
    EXPECT_FALSE(fade_.IsShown()) << "until the hide";
    EXPECT_FALSE(sequence->IsRunning());
}

TEST_F(GameSequenceActionsTest, FadeOfNoTimeOrSkippedSetsItsEndColourAtOnce)
{
    // A Time of 0 is progress 1 from the first tick (not 0/0).
    Sequence* sequence = Run({Fade("0", "0 0 0 255 1", "10 20 30 40 1")});
    gSequenceSystem.Update();
    EXPECT_EQ(fade_.GetColor(), HDRColor(10, 20, 30, 40, 1.0f));
    EXPECT_FALSE(sequence->IsRunning());

    // Removes the finished "S" so that the next one can take its name.
    gSequenceSystem.Clear();
    sequence = Run({Fade("5", "0 0 0 255 1", "0 0 0 0 1")});
    sequence->SetSkippableNow(true);
    ASSERT_TRUE(gSequenceSystem.Skip());
    // The clock has not moved since the start, so a fade of 5 s can be at its end colour here
    // through the skip alone. That colour has alpha 0 and leaves the rectangle hidden.
    gSequenceSystem.Update();
    EXPECT_FALSE(fade_.IsShown());
    EXPECT_FALSE(sequence->IsRunning());

    // Without a fade rectangle the action ends at its first tick.
    gSequenceSystem.Clear();
    ScreenFade::SetActive(nullptr);
    sequence = Run({Fade("5", "0 0 0 255 1", "0 0 0 0 1")});
    gSequenceSystem.Update();
    EXPECT_FALSE(sequence->IsRunning());
}

TEST_F(GameSequenceActionsTest, CameraGoesToAFlagOverItsTimeJumpsWhenSkippedAndFollowsAgain)
{
    GameCameraController* controller = GetGameCameraController();
    ASSERT_NE(controller, nullptr);
    // The view the camera starts with. It is kept to tell later whether the camera has left it and
    // whether it comes back to the same one.
    QCBaseCameraSubcontroller* followView = controller->GetCurrentSubcontroller();
    Entity* flag = Make(nullptr, "Bunker01");
    // Away from the origin in x and z, so that the position of the new view shows it was built
    // around the flag.
    flag->SetGlobalPosition(Vector(-6, 0, -6, 1));

    // An unknown flag leaves the camera alone; the action still lasts its Time.
    Sequence* sequence =
        Run({MakeAction("SequenceActionCameraGoToPosition", {{"FlagName", "NoSuchFlag"}, {"Time", "1"}}),
             MakeAction("SequenceActionCameraGoToPosition", {{"FlagName", "BUNKER01"}, {"Time", "2"}}),
             MakeAction("SequenceActionStartFollowSquad")});
    gSequenceSystem.Update();
    EXPECT_EQ(controller->GetCurrentSubcontroller(), followView);
    EXPECT_FALSE(controller->IsBlending());
    // Ends the first action's second. The second action starts in the same update, so the new view
    // is there at once and the blend towards it has begun.
    Step(1.0);
    QCBaseCameraSubcontroller* flagView = controller->GetCurrentSubcontroller();
    EXPECT_NE(flagView, followView) << "the flag is found ignoring case";
    EXPECT_TRUE(controller->IsBlending());
    // The view looks at the flag from the start view's angle and distance.
    const Vector eye = flagView->GetPosition();
    // The eye keeps the flag's x, stands above it and lies on its lower-z side. Height and
    // distance are tested as directions only, as they depend on the start view.
    EXPECT_NEAR(eye.x, -6.0f, 1e-4f);
    EXPECT_GT(eye.y, 0.0f);
    EXPECT_LT(eye.z, -6.0f);
    // The 2 s of the move are over, and the third action follows in the same update and gives the
    // camera back to the first view.
    Step(2.0);
    EXPECT_EQ(controller->GetCurrentSubcontroller(), followView) << "following the squad again";
    EXPECT_FALSE(sequence->IsRunning());

    // While skipping the camera jumps.
    gSequenceSystem.Clear();
    sequence = Run({MakeAction("SequenceActionCameraGoToPosition", {{"FlagName", "Bunker01"}, {"Time", "2"}})});
    sequence->SetSkippableNow(true);
    gSequenceSystem.Skip();
    gSequenceSystem.Update();
    // The new view is in place with no time passed, and no blend is under way: a skipped move must
    // not leave the camera travelling after its sequence has ended.
    EXPECT_NE(controller->GetCurrentSubcontroller(), followView);
    EXPECT_FALSE(controller->IsBlending());
}

// The time and the sounds heard are kept outside the tests, so the sound hooks can be lambdas that
// capture nothing. Each test sets both before it starts.
Time gMarkerNow;
std::vector<int> gMarkerSoundChannels;

// The language path is the same for all markers; the tests vary the flag and the debug text.
SequenceAction* PlaceMarker(const char* flag, const char* text)
{
    return MakeAction("SequenceActionPlaceTacticalMarker",
                      {{"FlagName", flag}, {"LangPath", "Mission/Target"}, {"DebugText", text}});
}

// Markers label their flags on the HUD; those placed together sound once,
// one placed half a second later again, a skipped one not at all.
TEST_F(GameSequenceActionsTest, TacticalMarkersLabelTheirFlagsAndSoundOnceTogether)
{
    QuietMainScreenHost host;
    MainScreen* screen = new MainScreen(&host);
    // A new screen makes itself the current one, which is how the marker actions reach it. Without
    // that the checks below would have no labels to find.
    ASSERT_EQ(MainScreen::GetCurrent(), screen);
    gMarkerNow = Time::FromSeconds(10.0);
    gMarkerSoundChannels.clear();
    // The first hook tells the time that the pause between sounds is measured with, the second
    // takes the place of playing. It notes the channel, so the list gives both the number of
    // sounds and where they went.
    SequenceActionPlaceTacticalMarker::SetSoundHooks([] { return gMarkerNow; },
                                                     [](const char* entry, int channel) {
                                                         EXPECT_STREQ(entry, "TacticalMarker");
                                                         gMarkerSoundChannels.push_back(channel);
                                                     });
    Entity* bunker = Make(nullptr, "Bunker01");
    Entity* depot = Make(nullptr, "Depot");
    TargeterOverlay* targeter = screen->GetTargeter();

    // Three tracks and not three actions in a row, so the markers are placed side by side in one
    // update. The middle flag does not exist and must not stop the other two.
    gSequenceSystem.AddSequence(MakeSequence("Two", {MakeTrack({PlaceMarker("BUNKER01", "")}, "A"),
                                                     MakeTrack({PlaceMarker("NoSuchFlag", "")}, "B"),
                                                     MakeTrack({PlaceMarker("Depot", "Depot")}, "C")}));
    gSequenceSystem.StartSequence("Two", false, true);
    gSequenceSystem.Update();
    auto* label = dynamic_cast<TargeterLabel*>(targeter->FindByEntity(bunker));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->GetOuterRing(), nullptr) << "a full label";
    EXPECT_NE(targeter->FindByEntity(depot), nullptr);
    EXPECT_EQ(gMarkerSoundChannels, std::vector<int>{1}) << "three markers in one update sound once";

    // 0.6 s is past the half-second pause, so the next marker may sound again.
    gMarkerNow = gMarkerNow + Time::FromSeconds(0.6);
    gSequenceSystem.Clear();
    // "depot" finds the flag "Depot", so case is ignored for removing too. The marker after it
    // names no known flag and is there for its sound.
    Run({MakeAction("SequenceActionRemoveTacticalMarker", {{"FlagName", "depot"}}), PlaceMarker("NoSuchFlag", "")});
    gSequenceSystem.Update();
    EXPECT_EQ(targeter->FindByEntity(depot), nullptr);
    // The same label object as before, so removing one marker does not rebuild the others.
    EXPECT_EQ(targeter->FindByEntity(bunker), label) << "the other marker stays";
    EXPECT_EQ(gMarkerSoundChannels.size(), 2u) << "half a second later it sounds, also for a flag not found";

    // Far beyond the pause, so that the silence below can come only from the skip.
    gMarkerNow = gMarkerNow + Time::FromSeconds(5.0);
    gSequenceSystem.Clear();
    // The wait stands in front, so the marker is reached by the skip and not by ordinary play.
    Sequence* skipped = Run({MakeAction("SequenceActionWait", {{"Time", "5"}}), PlaceMarker("Depot", "")});
    skipped->SetSkippableNow(true);
    ASSERT_TRUE(gSequenceSystem.Skip());
    gSequenceSystem.Update();
    EXPECT_NE(targeter->FindByEntity(depot), nullptr) << "placed by the skipped sequence";
    EXPECT_EQ(gMarkerSoundChannels.size(), 2u) << "silently";

    // The hooks are shared by all marker actions, so they are taken out again before another test
    // runs.
    SequenceActionPlaceTacticalMarker::SetSoundHooks(nullptr, nullptr);
    screen->Release();
    EXPECT_EQ(MainScreen::GetCurrent(), nullptr);
}

// The quake shakes the Game's camera for its Time; a skipped one does not
// shake, and one whose sequence is skipped while it shakes stops at once.
TEST_F(GameSequenceActionsTest, QuakeShakesForItsTimeAndStopsWhenSkipped)
{
    GameCameraController* controller = GetGameCameraController();
    ASSERT_NE(controller, nullptr);
    // No Time is given, so the quake's own 1.2 s applies: it still runs at 1.0 s and is over at
    // 1.3 s.
    Sequence* sequence = Run({MakeAction("SequenceActionQuake")});
    gSequenceSystem.Update();
    EXPECT_TRUE(controller->IsShaking());
    Step(1.0);
    EXPECT_TRUE(sequence->IsRunning()) << "1.2 s by default";
    Step(0.3);
    EXPECT_FALSE(sequence->IsRunning());
    // Stills the camera by hand, so the shake seen in the next part can come only from the new
    // quake.
    controller->ResetCameraShakeEffect();

    gSequenceSystem.Clear();
    sequence = Run({MakeAction("SequenceActionQuake", {{"Time", "5"}})});
    gSequenceSystem.Update();
    // The quake must really be shaking before the skip, or the check that it stopped would prove
    // nothing.
    ASSERT_TRUE(controller->IsShaking());
    sequence->SetSkippableNow(true);
    ASSERT_TRUE(gSequenceSystem.Skip());
    gSequenceSystem.Update();
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_FALSE(controller->IsShaking()) << "stopped by the skip";

    gSequenceSystem.Clear();
    // A plain action of 5 s holds the track, so the quake has not started when the skip comes.
    sequence = Run({MakeAction("SequenceAction", {{"Time", "5"}}), MakeAction("SequenceActionQuake")});
    sequence->SetSkippableNow(true);
    ASSERT_TRUE(gSequenceSystem.Skip());
    gSequenceSystem.Update();
    EXPECT_FALSE(controller->IsShaking()) << "a skipped quake does not shake";
}

// Showing the objective markers sounds the marker sound under the same
// half-second pause as the tactical markers.
TEST_F(GameSequenceActionsTest, ShownObjectiveMarkersShareTheMarkerSoundsPause)
{
    QuietMainScreenHost host;
    MainScreen* screen = new MainScreen(&host);
    // Later than the 15.6 s at which the other marker test stops its clock, so even a sound
    // remembered from there would lie more than half a second back.
    gMarkerNow = Time::FromSeconds(20.0);
    gMarkerSoundChannels.clear();
    SequenceActionPlaceTacticalMarker::SetSoundHooks(
        [] { return gMarkerNow; }, [](const char*, int channel) { gMarkerSoundChannels.push_back(channel); });
    Make(nullptr, "Bunker01");
    // This marker sounds at 20.0 s and so begins the pause that the loop tests.
    Run({PlaceMarker("Bunker01", "")});
    gSequenceSystem.Update();
    EXPECT_EQ(gMarkerSoundChannels.size(), 1u);
    // The steps add up and the counts are totals. At 20.3 s the pause still holds and the count
    // stays 1; at 20.9 s it is over and the count becomes 2. Hiding the markers adds no sound.
    for (const auto& [later, sounds] : {std::pair{0.3, 1u}, std::pair{0.6, 2u}}) {
        gMarkerNow = gMarkerNow + Time::FromSeconds(later);
        gSequenceSystem.Clear();
        Run({MakeAction("SequenceActionShowObjectiveMarkers"), MakeAction("SequenceActionHideObjectiveMarkers")});
        gSequenceSystem.Update();
        EXPECT_EQ(gMarkerSoundChannels.size(), sounds) << later;
    }
    SequenceActionPlaceTacticalMarker::SetSoundHooks(nullptr, nullptr);
    screen->Release();
}

TEST_F(GameSequenceActionsTest, GameActionClassesAreMadeByNameAndListedForScripts)
{
    for (const char* name : {"SequenceActionFade",
                             "SequenceActionHideFade",
                             "SequenceActionWait",
                             "SequenceActionCameraGoToPosition",
                             "SequenceActionStartFollowSquad",
                             "SequenceActionPlaceTacticalMarker",
                             "SequenceActionRemoveTacticalMarker",
                             "SequenceActionGameplayStart",
                             "SequenceActionGameplayStop",
                             "SequenceActionStartGame",
                             "SequenceActionStopGame",
                             "SequenceActionSaveGame",
                             "SequenceActionSetTimeLimit",
                             "SequenceActionSwitchScene",
                             "SequenceActionWaitFixedTimePerUnit",
                             "SequenceActionPauseCombat",
                             "SequenceActionBlockCombat",
                             "SequenceActionShowWinPanel",
                             "SequenceActionShowLostPanel",
                             "SequenceActionMarkCurrentMissionAchievementAsFailed"}) {
        std::unique_ptr<RTTIPropertiesBase> object(ClassFactory::Create(name));
        // The factory returns the general property object, so the cast also proves that the name
        // belongs to a sequence action.
        auto* action = dynamic_cast<SequenceAction*>(object.get());
        ASSERT_NE(action, nullptr) << name;
        EXPECT_STREQ(action->GetClassName(), name);
        EXPECT_NE(SequenceActionFactory::FindEntry(name), nullptr) << name;
        // The game's classes must come after the engine's last one. MissionActionCookTest relies
        // on this order when it lists the game's actions by starting from the index behind that
        // class.
        EXPECT_GT(ClassFactory::GetClassIndex(name),
                  ClassFactory::GetClassIndex("SequenceActionWaitForGlobalCountingSemaphoreToReach"))
            << "after the engine's";
    }
    // The game's behaviour classes hold the names, not the schemas the
    // content tools cook with; both answer the one descriptor.
    std::unique_ptr<RTTIPropertiesBase> fade(ClassFactory::Create("SequenceActionFade"));
    EXPECT_NE(dynamic_cast<SequenceActionFade*>(fade.get()), nullptr);
    std::unique_ptr<RTTIPropertiesBase> marker(ClassFactory::Create("SequenceActionPlaceTacticalMarker"));
    EXPECT_NE(dynamic_cast<SequenceActionPlaceTacticalMarker*>(marker.get()), nullptr);
    // The object is of the behaviour class but describes itself with the schema's descriptor, so
    // what the tools cook and what the game reads share one list of properties.
    EXPECT_EQ(marker->GetClassDescriptor(), SequenceActionPlaceTacticalMarkerSchema::GetStaticClassDescriptor());
}

}  // namespace
