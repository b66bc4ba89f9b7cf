// The desktop delegate and its list of named profiles as scripts reach them
// (gGameDelegate), the scripted delegate's registration once per Lua state,
// the list's life through OnInit and OnClose, a deleted profile's files, the
// platform account as the logged-in profile's game services tell it, and the
// platform files the delegate adds to a build.

#include "ScriptTestSupport.h"
#include "engine/core/files/TestSupport.h"

#include "game/bindings/GameScriptFunctions.h"
#include "game/delegates/PCMacGameDelegate.h"
#include "game/profile/PCMacGamerProfile.h"

#include "Engine/scripting/EngineScriptBindings.h"
#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"
#include "platform/services/GameServices.h"
#include "script/ScriptBindingModules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using scripttest::LuaTest;
using testsupport::ScratchFolder;
using testsupport::WriteHostFile;

// Fixture of the tests below: a scratch folder mounted under two names, "project" where the
// profiles' files are looked up and "common" where a test writes its Main.lua, and one delegate on
// the shared gLuaWrapper. SetUp opens no script modules; a test that needs scripts writes
// Main.lua, starts the modules and then calls RunMainScript, in that order, while tests that only
// use C++ skip all three.
class GameDelegateScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // Mounts are shared by the whole process, so those of earlier code go first and the two
        // names lead to this test's folder alone.
        FileSystem::UnmountAll();
        std::filesystem::create_directories(data_ / "project");
        std::filesystem::create_directories(data_ / "common/scripts");
        ASSERT_TRUE(FileSystem::MountDirectory("project", (data_ / "project").c_str()));
        ASSERT_TRUE(FileSystem::MountDirectory("common", (data_ / "common").c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
    }
    void TearDown() override
    {
        // The delegate is a member and outlives TearDown, so its profile is logged out by hand,
        // while the script state and the mounts are still there. Waiting for the stores has to
        // come before the unmounting, or a store still running would lose the "project" folder it
        // writes to.
        delegate_.LogOutProfile();
        VKTGameDelegate::OnScriptStateClosed();
        LuaTest::TearDown();
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
        FileSystem::UnmountAll();
    }
    // The engine's delegate module is left out here; the test of the console queries starts its
    // own set that includes it.
    void StartGameModules() { StartWith({&tolua_CoreScript_open, &OpenGameScriptModule}); }

    // Declared before the delegate and so destroyed after it: the folder still exists while the
    // delegate is torn down.
    ScratchFolder data_;
    PCMacGameDelegate delegate_{gLuaWrapper};
};

TEST_F(GameDelegateScriptTest, ScriptsKeepTheProfileListAndLogAProfileIn)
{
    // An empty Main is enough, because running it is what registers the delegate and publishes
    // gGameDelegate.
    WriteHostFile(data_ / "common/scripts/Main.lua", "");
    StartGameModules();
    delegate_.RunMainScript();
    // The hook is put on the class before any login, and "inits" starts as nil, so its count shows
    // exactly which logins reached OnInit.
    ASSERT_TRUE(Run("d = gGameDelegate\n"
                    "function PCMacGamerProfile:OnInit() inits = (inits or 0) + 1 end"));
    EXPECT_EQ(Text("tolua.type(d)"), "PCMacGameDelegate");

    struct Step {
        const char* expression;
        const char* expected;  // the value's text
    };
    // The steps share one delegate and build on each other, so their order matters. Indices start
    // at 0: with Ann and Bo listed, 1 is Bo, while 2 and -1 give nil. Cy is refused as unlisted
    // and Ann because Bo is still logged in, which leaves "inits" at 1. Deleting the logged-in Ann
    // also logs her out and brings the list from 2 names to 1.
    const Step steps[] = {
        {"d:GetAvailableProfilesNumber()", "0"},
        {"d:GetLastLoggedInProfileName()", "nil"},
        {"d:AddAvailableProfile('Ann')", "true"},
        {"d:AddAvailableProfile('Ann')", "false"},
        {"d:AddAvailableProfile('../up')", "false"},
        {"d:AddAvailableProfile('Bo')", "true"},
        {"d:GetAvailableProfilesNumber()", "2"},
        {"d:GetAvailableProfileName(1)", "Bo"},
        {"d:GetAvailableProfileName(2)", "nil"},
        {"d:GetAvailableProfileName(-1)", "nil"},
        {"d:IsProfileAvailable('Bo')", "true"},
        {"d:IsProfileAvailable('bo')", "false"},
        {"d:GetLoggedInProfile()", "nil"},
        {"d:LogInProfile('Cy', 0)", "false"},
        {"d:LogInProfile('Bo', 0)", "true"},
        {"d:LogInProfile('Ann', 0)", "false"},
        {"inits", "1"},
        {"tolua.type(d:GetLoggedInProfile())", "PCMacGamerProfile"},
        {"d:GetLoggedInProfile():SetLastUnlockedMissionNumericalId(4, 1)", "true"},
        {"d:GetLoggedInProfile():GetLastUnlockedMissionNumericalId(1)", "4"},
        {"d:GetLastLoggedInProfileName()", "Bo"},
        {"(d:LogOutProfile())", "nil"},
        {"d:GetLoggedInProfile()", "nil"},
        {"d:LogInProfile('Ann', 0)", "true"},
        {"d:GetLastLoggedInProfileName()", "Ann"},
        {"d:DeleteProfile('Ann')", "true"},
        {"d:GetLoggedInProfile()", "nil"},
        {"d:DeleteProfile('Ann')", "false"},
        {"d:GetAvailableProfilesNumber()", "1"},
    };
    // tostring lets booleans, numbers and nil be compared as text. It raises an error when it gets
    // no argument at all, hence the extra parentheses around LogOutProfile in the table: they turn
    // an empty result into one nil.
    for (const Step& step : steps)
        EXPECT_EQ(Text("tostring(" + std::string(step.expression) + ")"), step.expected) << step.expression;
    // Two logins succeeded, Bo's and Ann's, and each ran the hook once; the refused ones added
    // nothing.
    EXPECT_EQ(Number("inits"), 2.0);
}

TEST_F(GameDelegateScriptTest, TheScriptSideIsRegisteredOncePerState)
{
    // "runs" counts the executions and "sawDelegate" keeps what the global was at the moment Main
    // ran, which a check made afterwards could not tell.
    WriteHostFile(data_ / "common/scripts/Main.lua",
                  "runs = (runs or 0) + 1\nsawDelegate = tolua.type(gGameDelegate)\n");
    StartGameModules();
    EXPECT_FALSE(delegate_.IsRegistered());
    EXPECT_TRUE(Truth("gGameDelegate == nil"));

    delegate_.RunMainScript();
    EXPECT_TRUE(delegate_.IsRegistered());
    EXPECT_EQ(Text("sawDelegate"), "PCMacGameDelegate") << "the global is there before Main runs";

    // Registered: a later run leaves the globals to the scripts.
    ASSERT_TRUE(Run("gGameDelegate = nil"));
    // Had this run registered again, the global just cleared would be back and Main would have
    // seen the delegate.
    delegate_.RunMainScript();
    EXPECT_EQ(Text("tostring(sawDelegate)"), "nil");

    // A closed state is forgotten: the restart registers again.
    VKTGameDelegate::OnScriptStateClosed();
    EXPECT_FALSE(delegate_.IsRegistered());
    delegate_.RestartScripts();
    EXPECT_EQ(Text("sawDelegate"), "PCMacGameDelegate");
    // Two calls of RunMainScript and one restart. The count carries on from 2 because only the
    // registration was forgotten; the Lua state and its globals were kept.
    EXPECT_EQ(Number("runs"), 3.0);
    EXPECT_EQ(delegate_.CreateLeaderboardViewer(), nullptr);
    EXPECT_EQ(delegate_.AnswerDataKind(70), 1);

    // A state without the game's module: reported, nothing published.
    gLuaWrapper.Close();
    VKTGameDelegate::OnScriptStateClosed();
    // The earlier start also set up the game's module; clearing that lets the new state open with
    // the core module alone.
    gLuaWrapper.ClearSetup();
    StartWith({&tolua_CoreScript_open});
    delegate_.RunMainScript();
    EXPECT_FALSE(delegate_.IsRegistered());
    EXPECT_TRUE(Console().Contains("the game's script module is not open"));
}

TEST_F(GameDelegateScriptTest, TheListLivesFromOnInitToOnClose)
{
    {
        // Two delegates of the test's own are used. The inner scope destroys the first before the
        // second exists, so the list can only reach the second through what was stored.
        PCMacGameDelegate first(gLuaWrapper);
        ASSERT_TRUE(first.AddAvailableProfile("Ann"));
        ASSERT_TRUE(first.AddAvailableProfile("Cy"));
        ASSERT_TRUE(first.LogInProfileWith("Cy", 0));
        EXPECT_FALSE(first.IsProfileMissing());
        // Closing logs the profile out and empties the list in memory, yet the stored list stays:
        // the second delegate finds both names again.
        first.OnClose();
        EXPECT_TRUE(first.IsProfileMissing());
        EXPECT_EQ(first.GetAvailableProfilesNumber(), 0);
    }
    PCMacGameDelegate second(gLuaWrapper);
    // Constructing a delegate is not enough to get the list; OnInit loads it.
    second.OnInit();
    ASSERT_EQ(second.GetAvailableProfilesNumber(), 2) << Console().Matching("");
    EXPECT_STREQ(second.GetLastLoggedInProfileName(), "Cy");
    EXPECT_TRUE(second.IsProfileMissing()) << "loading the list logs nobody in";
}

TEST_F(GameDelegateScriptTest, ADeletedProfileTakesItsFilesAlong)
{
    ASSERT_TRUE(delegate_.AddAvailableProfile("Ann"));
    ASSERT_TRUE(delegate_.AddAvailableProfile("Bo"));
    // Bo gets the same three files as Ann and serves as the control. Each profile is logged out
    // before the next, since a login is refused while another profile is in.
    for (const char* name : {"Ann", "Bo"}) {
        ASSERT_TRUE(delegate_.LogInProfileWith(name, 0));
        PCMacGamerProfile* profile = delegate_.GetLoggedInPCMacProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_TRUE(profile->StoreProgress() && profile->StoreResults() && profile->StoreStats());
        delegate_.LogOutProfile();
    }
    // Stores may still be running after the calls return. Without the wait, the checks and the
    // deletion could run ahead of the writing.
    GamerProfile::WaitForStores();
    // Shows that the files were there, so that their absence later is the work of the deletion.
    for (const char* section : {"progress", "results", "stats"})
        ASSERT_TRUE(FileSystem::FileExists((std::string("Ann/") + section).c_str(), nullptr, "project")) << section;

    ASSERT_TRUE(delegate_.DeleteProfile("Ann"));
    for (const char* section : {"progress", "results", "stats"}) {
        EXPECT_FALSE(FileSystem::FileExists((std::string("Ann/") + section).c_str(), nullptr, "project")) << section;
        EXPECT_TRUE(FileSystem::FileExists((std::string("Bo/") + section).c_str(), nullptr, "project")) << section;
    }
}

// Every account answer of the delegate, as C++ and scripts see them.
struct AccountAnswers {
    // True only while a profile is logged in and game services are attached; either one alone
    // gives false.
    bool enabled;
    bool signedIn;
    // The id comes from the services' player, while the name is the profile's own: "G:0042" goes
    // with "Ann".
    std::string id;
    std::string name;
    // Turns false only in the step where a services screen covers the game.
    bool mayRunFrame;
};

// Collects the answers for one step and checks on the way that no step reports an age restriction.
// A name without text may give a null pointer, which must not reach std::string, so it becomes "".
AccountAnswers AskAccount(PCMacGameDelegate& delegate)
{
    const NameString id = delegate.GetAccountId();
    const NameString name = delegate.GetAccountName();
    EXPECT_FALSE(delegate.IsAccountAgeRestricted());
    return {delegate.IsAccountServiceEnabled(), delegate.IsAccountSignedIn(), id.c_str() ? id.c_str() : "",
            name.c_str() ? name.c_str() : "", delegate.MayRunFrame()};
}

TEST_F(GameDelegateScriptTest, TheAccountIsTheLoggedInProfilesOnTheGameServices)
{
    GameServices services(data_ / "GameServices.sqlite");
    ASSERT_TRUE(services.Open());
    services.SetPlayer("G:0042");
    // Keeps a presented screen up until FinishScreen, so the covered state can be observed between
    // two steps.
    services.SetScreensStayOpen(true);
    ASSERT_TRUE(delegate_.AddAvailableProfile("Ann"));

    struct Step {
        const char* state;
        std::function<void()> act;
        AccountAnswers answers;
    };
    // Each step starts from the state the one before left, and its answers are those expected
    // after its action.
    const Step steps[] = {
        {"no profile, no services", [] {}, {false, false, "", "", true}},
        {"a profile, no services",
         [&] { ASSERT_TRUE(delegate_.LogInProfileWith("Ann", 0)); },
         {false, false, "", "", true}},
        {"a sign-in without services does nothing",
         [&] { delegate_.RequestAccountSignIn(); },
         {false, false, "", "", true}},
        {"services, signed out", [&] { delegate_.SetGameServices(&services); }, {true, false, "", "", true}},
        {"the device refuses the sign-in",
         [&] {
             // A refusal leaves every answer as it was in the step before, so the console message
             // checked after the loop is what shows that the request was made.
             services.SetSignInAccepted(false);
             delegate_.RequestAccountSignIn();
         },
         {true, false, "", "", true}},
        {"signed in",
         [&] {
             services.SetSignInAccepted(true);
             delegate_.RequestAccountSignIn();
         },
         {true, true, "G:0042", "Ann", true}},
        {"a services screen covers the game",
         [&] { ASSERT_TRUE(services.PresentAchievements()); },
         {true, true, "G:0042", "Ann", false}},
        {"the screen closed", [&] { services.FinishScreen(); }, {true, true, "G:0042", "Ann", true}},
        // The account is the profile's: logged out, nothing is answered.
        {"the profile logged out", [&] { delegate_.LogOutProfile(); }, {false, false, "", "", true}},
    };
    for (const Step& step : steps) {
        // An ASSERT inside an action returns from that lambda only; the loop goes on, and the
        // answers are still compared under the step's label.
        step.act();
        const AccountAnswers got = AskAccount(delegate_);
        EXPECT_EQ(got.enabled, step.answers.enabled) << step.state;
        EXPECT_EQ(got.signedIn, step.answers.signedIn) << step.state;
        EXPECT_EQ(got.id, step.answers.id) << step.state;
        EXPECT_EQ(got.name, step.answers.name) << step.state;
        EXPECT_EQ(got.mayRunFrame, step.answers.mayRunFrame) << step.state;
    }
    EXPECT_TRUE(Console().Contains("sign-in was refused"));
    // The services are local to the test while the delegate lives on into TearDown, so they are
    // detached before they are destroyed.
    delegate_.SetGameServices(nullptr);
}

TEST_F(GameDelegateScriptTest, ScriptsAskTheAccountThroughTheConsoleQueries)
{
    GameServices services(data_ / "GameServices.sqlite");
    ASSERT_TRUE(services.Open());
    delegate_.SetGameServices(&services);
    ASSERT_TRUE(delegate_.AddAvailableProfile("Bo"));
    ASSERT_TRUE(delegate_.LogInProfileWith("Bo", 0));
    WriteHostFile(data_ / "common/scripts/Main.lua", "");
    // The engine's delegate module holds the queries of every delegate.
    StartWith({&tolua_CoreScript_open, &tolua_DelegateScript_open, &OpenGameScriptModule});
    delegate_.RunMainScript();
    ASSERT_TRUE(Run("d = gGameDelegate"));
    EXPECT_TRUE(Truth("d:IsXBoxLiveEnabled()"));
    EXPECT_FALSE(Truth("d:IsXBoxLiveSignedIn()"));
    ASSERT_TRUE(Run("d:XBoxLiveLogin()"));
    // Asked of the services directly, to show that the script's login reached them and not only
    // the delegate's own answer.
    EXPECT_TRUE(services.IsAuthenticated());
    EXPECT_TRUE(Truth("d:IsXBoxLiveSignedIn()"));
    EXPECT_FALSE(Truth("d:IsXBoxLiveAgeRestricted()"));
    EXPECT_FALSE(Truth("d:IsSteamEnabled()"));
    delegate_.LogOutProfile();
    // The "or" makes the check fail if either query is still true. The services are still attached
    // here, so it is the logout that turns both off.
    EXPECT_FALSE(Truth("d:IsXBoxLiveEnabled() or d:IsXBoxLiveSignedIn()"));
    delegate_.SetGameServices(nullptr);
}

TEST_F(GameDelegateScriptTest, OnlyPlatformFiveCarriesTheSaveGamePictures)
{
    const struct {
        int platform;
        bool pictures;
    } cases[] = {{5, true}, {0, false}, {6, false}};
    for (const auto& c : cases) {
        DynArray<NameString> files;
        delegate_.CollectExtraFiles(c.platform, files);
        // Only the two pictures are counted, so a platform may add other files without failing the
        // test.
        int pictures = 0;
        for (int i = 0; i < files.Count(); ++i)
            if (files[i] == NameString("PS3/SaveInfo_ICON0.PNG") || files[i] == NameString("PS3/SaveInfo_PIC1.PNG"))
                ++pictures;
        EXPECT_EQ(pictures, c.pictures ? 2 : 0) << c.platform;
        if (c.pictures) {
            // The order is checked too: the icon has to be the first file of the list.
            EXPECT_STREQ(files[0].c_str(), "PS3/SaveInfo_ICON0.PNG");
        }
    }
}

TEST_F(GameDelegateScriptTest, TheProfileDelegateAndCameraModulesAreBound)
{
    StartGameModules();
    const struct {
        const char* className;
        const char* names;  // space-separated
    } classes[] = {
        {"QCVKTGamerProfile",
         "GetLastUnlockedMissionNumericalId SetLastUnlockedMissionNumericalId GetLastFinishedMissionNumericalId "
         "SetLastFinishedMissionNumericalId GetLastPresentedMissionNumericalId SetLastPresentedMissionNumericalId "
         "IsEndlessModeUnlocked UnlockEndlessMode GetMissionScore StoreMissionScore GetTotalScoreForAllMissions "
         "GetMissionDistinctionLevel StoreMissionDistinctionLevel CheckMissionFlag RaiseMissionFlag "
         "RaiseProgressFlag CheckProgressFlag ClearProgressFlag GetUnsignedStatValue GetFloatStatValue "
         "UpdateUnsignedStatValue UpdateFloatStatValue IsAchievementUnlocked IsAwardUnlocked UnlockAchievement "
         "UnlockAward DebugLockAchievement StoreProgress StoreResults StoreStats DebugResetProgress "
         "DebugResetResults DebugResetStats"},
        {"PCMacGameDelegate",
         "LogInProfile LogOutProfile GetLoggedInProfile AddAvailableProfile DeleteProfile "
         "GetAvailableProfilesNumber GetAvailableProfileName GetLastLoggedInProfileName IsProfileAvailable"},
        {"VKTCameraHelper", "Instance ResetObjectsPositions AddObjectPosition CalculateCamLookAtPosAndDispAlongViewDir "
                            "CalculateCamPosition SetScreenEdgeDistOffset"},
    };
    for (const auto& c : classes) {
        const std::string className = c.className;
        std::string names = c.names;
        // Walks the names by their spaces. For "ab cd" the first name ends at 2 and the next
        // starts at 3; no space follows, so the end becomes 5, the start 6, and the loop stops.
        for (size_t start = 0; start < names.size();) {
            size_t end = names.find(' ', start);
            if (end == std::string::npos)
                end = names.size();
            const std::string name = names.substr(start, end - start);
            // A missing method reads as nil and fails under its own name. The lookup follows
            // metatables, so an inherited method counts as bound.
            EXPECT_TRUE(Truth("type(" + className + "." + name + ") == 'function'")) << className << ":" << name;
            start = end + 1;
        }
    }
    EXPECT_TRUE(Truth("VKTGameDelegate ~= nil and PCMacGamerProfile ~= nil"));
    // The test sum truncates each number before adding.
    EXPECT_EQ(Number("vkt2_sumtest(1.9, 2.9)"), 3.0);
    // Truncation goes towards zero: -1.5 becomes -1 and the sum is 1, where rounding down would
    // give 0.
    EXPECT_EQ(Number("vkt2_sumtest(-1.5, 2)"), 1.0);
}

}  // namespace
