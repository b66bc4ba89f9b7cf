#include "Engine/composition/TovrinEngine.h"
#include "Engine/composition/EngineSubsystems.h"
#include "core/config/GameConfig.h"
#include "core/config/ProjectConfig.h"
#include "core/files/FileSystem.h"
#include "platform/gl/GLView.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/RenderAssetService.h"
#include "scene/SceneService.h"
#include "sound/SoundService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// All three recorders append here, which is what makes the order between different services
// comparable. It outlives each fixture, so SetUp has to empty it.
std::vector<std::string> gCalls;

void Call(const char* name)
{
    gCalls.push_back(name);
}

class RecordingSound : public SoundService {
public:
    // The comma operator records the call first and then yields the result, so a call that returns
    // a value still fits in one expression. The other recorders use the same form.
    bool Start() override { return Call("Sound.Start"), true; }
    void Stop() override { Call("Sound.Stop"); }
    bool IsRunning() const override { return false; }
    void Pause() override {}
    void Resume() override {}
    void Sync() override { Call("Sound.Sync"); }
    void SetBlocking(bool) override {}
    void SetThreadPriority(int) override {}
    void FadeMasterVolume(float, float) override {}
    void StopAllSounds(float) override {}
    void ResetChannelFrequencyRatios() override {}
    void LogSoundMemoryPool() override {}
    void RemoveAllSoundEntries() override { Call("Sound.RemoveAllSoundEntries"); }
    void SetListener(const Matrix&) override {}
};

class RecordingAssets : public RenderAssetService {
public:
    // Set to false before Initialize to make start-up fail at this step. The attempt is still
    // recorded, because Call runs before the value is returned.
    bool shaderDefinitionsLoad = true;
    bool LoadShaderDefinitions() override { return Call("Assets.LoadShaderDefinitions"), shaderDefinitionsLoad; }
    void ReleaseShaderDefinitions() override { Call("Assets.ReleaseShaderDefinitions"); }
    void CreatePostProcessAndLightmaps() override { Call("Assets.CreatePostProcessAndLightmaps"); }
    void ReleasePostProcessAndLightmaps() override { Call("Assets.ReleasePostProcessAndLightmaps"); }
    void LoadFontConfig() override { Call("Assets.LoadFontConfig"); }
    void ReleaseFonts() override { Call("Assets.ReleaseFonts"); }
};

class RecordingScene : public SceneService {
public:
    bool InitAnimationBuffer(uint32_t) override { return Call("Scene.InitAnimationBuffer"), true; }
    void ReleaseAnimationBuffer() override { Call("Scene.ReleaseAnimationBuffer"); }
    bool LoadTemplateRegistry() override { return Call("Scene.LoadTemplateRegistry"), true; }
    void UnloadTemplateRegistry() override { Call("Scene.UnloadTemplateRegistry"); }
    void InitSectorGrid(const BoundingBox4&, float) override { Call("Scene.InitSectorGrid"); }
    void ApplyUISceneParameters(const GUID&) override { Call("Scene.ApplyUISceneParameters"); }
    void DestroyScene() override { Call("Scene.DestroyScene"); }
};

// A bundle folder with the data mounts as directories and, unless told
// otherwise, the project settings in "common".
class TovrinEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/tessary-engine-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        bundle_ = folder;
        for (const char* mount : {"animations", "common", "scenes", "sounds", "templates", "voices", "videos",
                                  "textures", "textures-pvr", "textures-ati", "textures-s3", "documents"})
            mkdir((bundle_ + "/" + mount).c_str(), 0755);
        settings_.SetUseContainerFiles(false);
        gSubsystems.sound = &sound_;
        gSubsystems.renderAssets = &assets_;
        gSubsystems.scene = &scene_;
        view_ = CreateHeadlessGLView(64, 64);
        // A failed ASSERT here leaves SetUp early and skips the test body, but TearDown still
        // runs. It copes with a view that was never created, since view_ starts as null and
        // deleting null does nothing.
        ASSERT_TRUE(view_->Initialize()) << view_->GetLastError();
        renderer_.SetView(view_);
        renderer_.SetInitialScreen(64, 64, 16, 4);
        gTovrinEngine.SetPaths(bundle_.c_str(), (bundle_ + "/documents").c_str());
    }
    void TearDown() override
    {
        if (gTovrinEngine.IsInitialized())
            gTovrinEngine.Shutdown();
        gSubsystems.ResetToInert();
        delete view_;
        std::system(("rm -rf " + bundle_).c_str());
    }
    void WriteProjectSettings()
    {
        // Default values are enough, since the tests depend on the settings being there and not on
        // what they say.
        ProjectConfig project;
        ASSERT_TRUE(project.SaveToFile("Project", "ConfigBin", (bundle_ + "/common").c_str(), 0));
    }
    static bool Before(const std::string& a, const std::string& b)
    {
        // Compares the first occurrence of each name, and a name that is absent gives false. A
        // passing Before therefore also proves that both calls were made.
        const auto first = std::find(gCalls.begin(), gCalls.end(), a);
        const auto second = std::find(gCalls.begin(), gCalls.end(), b);
        return first != gCalls.end() && second != gCalls.end() && first < second;
    }
    static bool Called(const std::string& call)
    {
        return std::find(gCalls.begin(), gCalls.end(), call) != gCalls.end();
    }

    std::string bundle_;
    GameConfig settings_;
    RecordingSound sound_;
    RecordingAssets assets_;
    RecordingScene scene_;
    // Owned by the fixture, which deletes it in TearDown; the renderer is only handed the pointer.
    GLView* view_ = nullptr;
    TovrinRenderer renderer_;
};

}  // namespace

TEST_F(TovrinEngineTest, StartsInItsFixedOrderAndStopsInReverse)
{
    WriteProjectSettings();
    ASSERT_TRUE(gTovrinEngine.Initialize(0, "Tessary", &settings_, false));
    EXPECT_TRUE(renderer_.IsStarted());
    // The sound thread opens its device while the renderer starts and the
    // shaders load; the engine waits for it after them.
    const std::vector<std::string> startUp = {
        "Sound.Start",
        "Scene.InitAnimationBuffer",
        "Scene.LoadTemplateRegistry",
        "Assets.LoadShaderDefinitions",
        "Assets.CreatePostProcessAndLightmaps",
        "Sound.Sync",
        "Scene.InitSectorGrid",
        "Assets.LoadFontConfig",
        "Scene.ApplyUISceneParameters",
    };
    // Comparing the whole list also catches an additional, missing or repeated call, not just a
    // wrong order.
    EXPECT_EQ(gCalls, startUp);

    // Without this, the searches below would also see the start-up calls.
    gCalls.clear();
    gTovrinEngine.Shutdown();
    EXPECT_FALSE(renderer_.IsStarted());
    // Only the pairs named here are fixed. Unlike start-up, the full shutdown sequence is not
    // compared, so other calls may change places without failing this test.
    EXPECT_TRUE(Before("Scene.DestroyScene", "Scene.UnloadTemplateRegistry"));
    EXPECT_TRUE(Before("Sound.Stop", "Assets.ReleaseShaderDefinitions"));
    EXPECT_TRUE(Before("Assets.ReleasePostProcessAndLightmaps", "Assets.ReleaseShaderDefinitions"));
    EXPECT_TRUE(Called("Assets.ReleaseFonts"));
}

TEST_F(TovrinEngineTest, FailingShaderDefinitionsStopStartUpAndShutWhatStarted)
{
    WriteProjectSettings();
    // The definitions load after the animation buffer and the template registry, so this failure
    // leaves earlier steps that have to be undone.
    assets_.shaderDefinitionsLoad = false;
    EXPECT_FALSE(gTovrinEngine.Initialize(0, "Tessary", &settings_, false));
    EXPECT_FALSE(gTovrinEngine.IsInitialized());
    EXPECT_FALSE(renderer_.IsStarted());                      // started, then shut down again
    EXPECT_TRUE(Before("Sound.Start", "Sound.Stop"));         // the sound thread too
    EXPECT_FALSE(Called("Assets.ReleaseShaderDefinitions"));  // never loaded
    // The registry had been loaded by the time the shader definitions failed, so it has to be
    // unloaded again, in contrast to the definitions.
    EXPECT_TRUE(Called("Scene.UnloadTemplateRegistry"));
    // The mounts are static state of FileSystem, so any left behind by a failed start would still
    // be there for the next test.
    EXPECT_EQ(FileSystem::GetMountCount(), 0);
}

TEST_F(TovrinEngineTest, MissingProjectSettingsStopBeforeTheRenderer)
{
    // WriteProjectSettings is left out on purpose: the "common" folder exists but is empty.
    EXPECT_FALSE(gTovrinEngine.Initialize(0, "Tessary", &settings_, false));
    EXPECT_FALSE(renderer_.IsStarted());
    // This is the first scene call of a normal start-up, so its absence shows that the scene steps
    // were not reached.
    EXPECT_FALSE(Called("Scene.InitAnimationBuffer"));
}
