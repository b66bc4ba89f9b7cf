// The engine's script globals: each is the very object the engine uses, and
// the bound services answer scripts with what the engine holds (sound
// entries, sequences, profiler counters), unsigned ids crossing as the
// engine's -1.

#include "Engine/scripting/EngineScriptBindings.h"
#include "Engine/scripting/LUAConfigHelper.h"
#include "core/config/GameConfig.h"
#include "core/config/ProjectConfig.h"
#include "core/files/FileSystem.h"
#include "core/profiler/Profiler.h"
#include "engine/core/files/TestSupport.h"
#include "engine/sequences/SequenceTestSupport.h"
#include "render/shaders/ShaderManager.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"
#include "sequences/SequenceSystem.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using sequencetest::MakeSequence;
using sequencetest::MakeTrack;
using sequencetest::Probe;
using sequencetest::SequenceTest;
using testsupport::ConsoleCapture;

// The fixture opens the real script host on top of the sequence test base. The objects it
// registers are process-wide, so whatever a test changes in them outlives the fixture unless
// TearDown puts it back.
class EngineScriptGlobalsTest : public SequenceTest {
protected:
    void SetUp() override
    {
        // The base is set up first. Modules and globals are then handed to the wrapper before
        // Start, so the state opens with all of them in place and each test can run script at
        // once.
        SequenceTest::SetUp();
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gProfiler", "Profiler", &gProfiler);
        gLuaWrapper.AddEngineGlobal("gShaderManager", "ShaderManager", &gShaderManager);
        gLuaWrapper.AddEngineGlobal("gSoundEngine", "SoundEngine", &gSoundEngine);
        gLuaWrapper.AddEngineGlobal("gSoundEntriesContainer", "SoundEntriesContainer", &gSoundEntriesContainer);
        gLuaWrapper.AddEngineGlobal("gConfigHelper", "LUAConfigHelper", &gConfigHelper);
        gLuaWrapper.AddEngineGlobal("gSequenceSystem", "SequenceSystem", &gSequenceSystem);
        // The helper is pointed at this fixture's own settings, so a test can change a value from
        // script and read it back in C++ from settings_.
        gConfigHelper.SetSettings(&settings_);
        ASSERT_TRUE(gLuaWrapper.Start());
    }
    void TearDown() override
    {
        // The state closes before the helper loses its settings, so no script is left that could
        // call the helper in between. ClearSetup drops the registrations, as the next SetUp adds
        // them again.
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        // settings_ dies with the fixture while gConfigHelper lives on, so the pointer must not
        // stay behind.
        gConfigHelper.SetSettings(nullptr);
        // Undoes the switch to scale steps that one of the tests makes. Without it the screen mode
        // calls of later tests would depend on the order of the run.
        gConfigHelper.SetUsesScreenModes(LUAConfigHelper::kUsesScreenModes);
        gSoundEntriesContainer.RemoveAllSoundEntries();
        gProfiler.DisableProfiler(nullptr);
        SequenceTest::TearDown();
    }
    // The value of the script expression, as text ("nil" for nil).
    std::string Eval(const char* expression)
    {
        // ExecuteString only tells whether the chunk ran, so the value comes back through the
        // global "result". When a chunk fails the assignment never happens and "result" keeps the
        // value of an earlier call, so it is the check on the next line that shows the failure.
        const std::string code = std::string("result = tostring(") + expression + ")";
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        // The text is copied before the pop because the pointer belongs to Lua. A "result" that
        // was never set reads as null and becomes an empty string.
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }

    ConsoleCapture console_;
    GameConfig settings_;
};

// Identity is tested by pushing the engine's pointer under the same class name and comparing the
// two Lua values. They are equal only if the wrapper hands out one script value per object and
// class.
TEST_F(EngineScriptGlobalsTest, EachGlobalIsTheEnginesOwnObject)
{
    const struct {
        const char* global;
        const char* className;
        void* object;
    } cases[] = {
        {"gProfiler", "Profiler", &gProfiler},
        {"gShaderManager", "ShaderManager", &gShaderManager},
        {"gSoundEngine", "SoundEngine", &gSoundEngine},
        {"gSoundEntriesContainer", "SoundEntriesContainer", &gSoundEntriesContainer},
        {"gConfigHelper", "LUAConfigHelper", &gConfigHelper},
        {"gSequenceSystem", "SequenceSystem", &gSequenceSystem},
    };
    lua_State* L = gLuaWrapper.GetState();
    for (const auto& c : cases) {
        lua_getglobal(L, c.global);
        // From here the global lies at -2 and the freshly pushed object at -1.
        gLuaWrapper.PushObjectAs(c.object, c.className);
        // The raw comparison leaves out any __eq of the class, so two separate script values for
        // one object would fail here.
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << c.global;
        EXPECT_STREQ(tolua_typename(L, -2), c.className) << c.global;
        // Three values, not two: tolua_typename leaves the name it returns on the stack above the
        // two objects.
        lua_pop(L, 3);
    }
}

TEST_F(EngineScriptGlobalsTest, SoundEntriesAnswerFromTheEnginesTable)
{
    // Two sounds make index 1 the last valid one and index 2 the first beyond the end.
    SoundEntryParams params;
    params.sounds.Add(NameString("weapons/a.wav"));
    params.sounds.Add(NameString("weapons/b.wav"));
    params.loop = true;
    ASSERT_TRUE(gSoundEntriesContainer.AddSoundEntry("TurretFire", params));

    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySoundsNumber('TurretFire')"), "2");
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySound('TurretFire', 1)"), "weapons/b.wav");
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySound('TurretFire', 2)"), "nil");
    // 4294967295 is the largest 32-bit unsigned value, the same bits as -1. It must be refused
    // like any other index beyond the end.
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntrySound('TurretFire', 4294967295)"), "nil");
    EXPECT_EQ(Eval("gSoundEntriesContainer:IsSoundEntryLooped('TurretFire')"), "true");
    ASSERT_EQ(gLuaWrapper.ExecuteString("gSoundEntriesContainer:SetSoundEntriesNameSuffix('_night')"), 1);
    EXPECT_EQ(Eval("gSoundEntriesContainer:GetSoundEntriesNameSuffix()"), "_night");
    gSoundEntriesContainer.SetSoundEntriesNameSuffix("");
    // Play is refused (0) while playing is not enabled, with no crash for a
    // 3-D entry without entity either.
    ASSERT_EQ(gLuaWrapper.ExecuteString("gSoundEntriesContainer:EnableSoundsPlay(false)"), 1);
    EXPECT_EQ(Eval("gSoundEntriesContainer:PlaySoundEntry('TurretFire')"), "0");
    // Eval pops what it pushes, so anything still on the stack would have been left by a binding
    // or by the wrapper.
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

TEST_F(EngineScriptGlobalsTest, SequencesStartByNameAndUnknownNamesAreReported)
{
    // The probe lasts 5 seconds and the test never advances time, so a started sequence is still
    // running when it is asked about.
    Add(MakeSequence("Intro", {MakeTrack({Probe("wait", 5.0f)})}));
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceCount()"), "1");
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceName(0)"), "Intro");
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceName(1)"), "nil");
    // An unknown name gives -1, while an index beyond the end, as in the line above, gives nil.
    EXPECT_EQ(Eval("gSequenceSystem:GetSequenceIndex('Outro')"), "-1");
    EXPECT_EQ(Eval("gSequenceSystem:IsSequenceRunning('Intro')"), "false");

    // Both starts are in one chunk. The result 1 shows that the unknown name is no script error,
    // and it only leaves the console line checked below.
    ASSERT_EQ(
        gLuaWrapper.ExecuteString("gSequenceSystem:StartSequence('Intro') gSequenceSystem:StartSequence('Outro')"), 1);
    EXPECT_TRUE(gSequenceSystem.FindSequence("Intro")->IsRunning());
    EXPECT_EQ(Eval("gSequenceSystem:IsSequenceRunning('Intro')"), "true");
    EXPECT_TRUE(console_.Contains("Sequence Outro cannot be found!"));

    ASSERT_EQ(gLuaWrapper.ExecuteString("gSequenceSystem:StopAllSequences()"), 1);
    EXPECT_FALSE(gSequenceSystem.FindSequence("Intro")->IsRunning());
}

TEST_F(EngineScriptGlobalsTest, ProfilerCountersAreShownAndHiddenByName)
{
    const int gcTime = PROFILER_LUAGCTIME;  // "LuaGCTime"
    // The counter is named "LuaGCTime", so the lower-case spelling shows that the lookup ignores
    // case.
    EXPECT_EQ(Eval("gProfiler:EnableProfiler('luagctime')"), "1");
    EXPECT_TRUE(gProfiler.IsShown(gcTime));
    // The second argument false hides the counter, yet the call still answers 1. The return value
    // therefore does not tell whether the counter is shown.
    EXPECT_EQ(Eval("gProfiler:EnableProfiler('LuaGCTime', false)"), "1");
    EXPECT_FALSE(gProfiler.IsShown(gcTime));
    ASSERT_EQ(gLuaWrapper.ExecuteString("gProfiler:EnableProfiler('LuaGCTime') gProfiler:DisableProfiler('LuaGCTime')"),
              1);
    EXPECT_FALSE(gProfiler.IsShown(gcTime));
}

}  // namespace

// The settings helper changes the user settings the engine holds, clamping
// what has a range and storing the rest as given.
TEST_F(EngineScriptGlobalsTest, SettingsHelperClampsWhatHasARange)
{
    // The rows share one settings object and run in order, so some build on earlier ones.
    // SetVolumes(0.25, 0.5, 2) leaves the music volume at 0.25, and the SFX row then checks that
    // it has not moved. RemoveAllControls(2) clears the 30 stored two rows before. The first row
    // expects 0.10000000149012 because the lower bound is a float 0.1, widened to double and
    // printed with Lua's 14 digits.
    const struct {
        const char* call;
        const char* read;
        const char* expected;
    } cases[] = {
        {"gConfigHelper:SetScreenResolutionScale(0.05)", "gConfigHelper:GetScreenResolutionScale()",
         "0.10000000149012"},
        {"gConfigHelper:SetScreenResolutionScale(3)", "gConfigHelper:GetScreenResolutionScale()", "1"},
        {"gConfigHelper:SetBrightness(1.5)", "gConfigHelper:GetBrightness()", "1"},
        {"gConfigHelper:SetBrightness(-2)", "gConfigHelper:GetBrightness()", "0"},
        {"gConfigHelper:SetGFXQualityLevel(9)", "gConfigHelper:GetGFXQualityLevel()", "4"},
        {"gConfigHelper:SetInputMode(7)", "gConfigHelper:GetInputMode()", "4"},
        {"gConfigHelper:SetZoom(0.25)", "gConfigHelper:GetScreenScaleY()", "0.25"},
        {"gConfigHelper:SetScreenScaleX(4)", "gConfigHelper:GetZoom()", "1"},
        {"gConfigHelper:SetVolumes(0.25, 0.5, 2)", "gConfigHelper:GetVoiceVolume()", "2"},
        {"gConfigHelper:SetSFXVolume(0.75)", "gConfigHelper:GetMusicVolume()", "0.25"},
        {"gConfigHelper:SetNetworkPort(5000)", "gConfigHelper:GetNetworkPort()", "5000"},
        {"gConfigHelper:SetLanguage(3)", "gConfigHelper:GetLanguage()", "3"},
        {"gConfigHelper:SetPrimaryControl(2, 5, 30)", "gConfigHelper:GetControl(2, 5, false)", "30"},
        {"gConfigHelper:SetSecondaryControl(2, 5, 31)", "gConfigHelper:GetControl(2, 5, true)", "31"},
        {"gConfigHelper:RemoveAllControls(2)", "gConfigHelper:GetControl(2, 5, false)", "0"},
        {"gConfigHelper:ToggleVSync()", "gConfigHelper:GetControlDefinitionEstablished()", "false"},
        {"gConfigHelper:EnableConsole()", "gConfigHelper:IsHDMode()", "true"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(gLuaWrapper.ExecuteString(c.call), 1) << c.call << console_.Matching("LUA");
        EXPECT_EQ(Eval(c.read), c.expected) << c.call;
    }
    // The VSync and console rows read back something unrelated, so their real effect is checked
    // here. A single toggle ends in off, which means that fresh settings start with VSync on.
    EXPECT_FALSE(settings_.GetRendererConfig().IsVSyncEnabled());
    EXPECT_TRUE(settings_.ConnectsToExternalConsole());
    EXPECT_EQ(settings_.GetTextLanguage(), 3u);
    EXPECT_EQ(Eval("gConfigHelper:GetPlatformString()"), "IPHONE");
    EXPECT_EQ(Eval("gConfigHelper:GetProgramMagic()"), "nil");
}

TEST_F(EngineScriptGlobalsTest, SettingsHelperScaleStepsAndSubtitles)
{
    // With screen modes off, the mode calls work on five fixed resolution scales, numbered 0 to 4.
    gConfigHelper.SetUsesScreenModes(false);
    EXPECT_EQ(Eval("gConfigHelper:GetScreenModeCount()"), "5");
    EXPECT_EQ(Eval("gConfigHelper:GetScreenModeDesc(0)"), "50%");
    EXPECT_EQ(Eval("gConfigHelper:GetScreenModeDesc(2)"), "75%");
    // Index 7 is beyond the last step, 4, and gets that step's text instead of nil.
    EXPECT_EQ(Eval("gConfigHelper:GetScreenModeDesc(7)"), "100%");
    // The nearest step; a tie keeps the lower one.
    for (const auto& [scale, mode] :
         {std::pair{0.55f, 0}, std::pair{0.7f, 2}, std::pair{0.95f, 3}, std::pair{1.0f, 4}}) {
        // Worked through: 0.55 lies halfway between 0.5 and 0.6 and gives step 0; 0.7 is 0.05 from
        // 0.75 but 0.1 from 0.6 and gives step 2.
        settings_.GetRendererConfig().SetSemiResolutionScreenScale(scale);
        EXPECT_EQ(gConfigHelper.GetScreenMode(), mode) << scale;
    }
    ASSERT_EQ(gLuaWrapper.ExecuteString("gConfigHelper:SetScreenMode(1)"), 1);
    EXPECT_FLOAT_EQ(settings_.GetRendererConfig().GetSemiResolutionScreenScale(), 0.6f);

    // Subtitles: off never, on always, by default for every language but English.
    const struct {
        // Mode 2 is off, 1 is on and 0 leaves the choice to the text language. English is language
        // 1; language 0 counts as not English, so it shows subtitles.
        uint32_t mode;
        uint32_t language;
        bool shown;
    } subtitles[] = {{2, 3, false}, {1, 1, true}, {0, 1, false}, {0, 2, true}, {0, 0, true}};
    for (const auto& c : subtitles) {
        gConfigHelper.SetSubtitles(c.mode);
        settings_.SetTextLanguage(c.language);
        EXPECT_EQ(gConfigHelper.ShouldDisplaySubtitles(), c.shown) << c.mode << " " << c.language;
    }

    // Language names: "Default" always, a language only when the project offers it.
    EXPECT_EQ(Eval("gConfigHelper:GetLanguageNameIfAvailable(12)"), "Default");
    EXPECT_EQ(Eval("gConfigHelper:GetLanguageNameIfAvailable(11)"), "nil");
    // The language number is also its bit in the mask: German is 2, so its bit has the value 4.
    // Asking the mask keeps the test valid whatever languages the project offers.
    const bool offersGerman = (gProjectConfig.GetLanguageMask() & (1u << 2)) != 0;
    EXPECT_EQ(Eval("gConfigHelper:GetLanguageNameIfAvailable(2)"), offersGerman ? "German" : "nil");
}

// Scripts ask about mounted files only: a host path answers false even when
// the host file exists.
TEST_F(EngineScriptGlobalsTest, SettingsHelperFindsMountedFilesOnly)
{
    testsupport::ScratchFolder scratch;
    testsupport::WriteHostFile(scratch / "Probe.txt", "here");
    ASSERT_TRUE(FileSystem::MountDirectory("scriptprobe", scratch.Path().c_str()));
    // The first row proves that the mount works, without which the false answers would mean
    // little. The host paths then come in three ways: as the name, as the folder, and climbing out
    // of a real mount with "..". The last row shows that nil for every argument is an answer of
    // false and no script error.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"gConfigHelper:CheckIfFileExists('Probe', 'txt', 'scriptprobe')", "true"},
        {"gConfigHelper:CheckIfFileExists('Missing', 'txt', 'scriptprobe')", "false"},
        {"gConfigHelper:CheckIfFileExists('/etc/passwd', nil, nil)", "false"},
        {"gConfigHelper:CheckIfFileExists('passwd', nil, '/etc')", "false"},
        {"gConfigHelper:CheckIfFileExists('../../etc/passwd', nil, 'scriptprobe')", "false"},
        {"gConfigHelper:CheckIfFileExists(nil, nil, nil)", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
    EXPECT_TRUE(testsupport::HostPathExists((scratch / "Probe.txt")));
    // The mounts belong to the file system and not to the test, so they are dropped while the
    // scratch folder is still in scope.
    FileSystem::UnmountAll();
}
