#include "Engine/composition/Modules.h"

#include "Engine/composition/CameraServices.h"
#include "Engine/composition/EngineClasses.h"
#include "Engine/composition/EngineMultiplayer.h"
#include "Engine/composition/EngineProfilerService.h"
#include "Engine/composition/EngineSFX.h"
#include "Engine/composition/EngineSequences.h"
#include "Engine/composition/EngineSoundService.h"
#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/MeshEngineServices.h"
#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "Engine/scripting/LUAConfigHelper.h"
#include "Engine/scripting/ReplicatedMethods.h"
#include "Engine/shell/EngineApplicationServices.h"
#include "core/base/GameConsole.h"
#include "core/config/GameConfig.h"
#include "core/profiler/Profiler.h"
#include "render/TovrinRenderer.h"
#include "render/effects/DebugDrawingFeature.h"
#include "render/effects/EffectAssets.h"
#include "render/effects/FakeShadowFeature.h"
#include "render/effects/PostprocessFeature.h"
#include "render/fonts/FontFeature.h"
#include "render/mesh/MeshTaskFeature.h"
#include "render/particles/ParticleFeature.h"
#include "render/profiler/ProfilerOverlay.h"
#include "render/scene/SceneLightmapsFeature.h"
#include "render/shaders/RenderAssets.h"
#include "render/shaders/ShaderManager.h"
#include "scene/EntityManager.h"
#include "scene/EntitySceneService.h"
#include "scene/SceneEntity.h"
#include "scene/SceneRenderPass.h"
#include "scene/camera/CameraService.h"
#include "scene/roads/GraphBuffersFeature.h"
#include "scene/services/EntityInitPasses.h"
#include "scene/sfx/SFXFeature.h"
#include "script/LuaScriptService.h"
#include "script/LuaWrapper.h"
#include "script/ScriptBindingModules.h"
#include "sequences/SequenceActionFactory.h"
#include "sequences/SequenceService.h"
#include "sequences/SequenceSpawner.h"
#include "sequences/SequenceSystem.h"
#include "sound/AudioDevice.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"
#include "ui/UIElement.h"
#include "ui/UIRecipe.h"
#include "ui/UIRenderFeature.h"
#include "ui/UIScreen.h"

// Everything the root owns, in the order it is made (and the reverse of the
// order it goes): the renderer outlives every part that points at it.
struct Modules::Parts {
    explicit Parts(GameDelegate& delegate) : services(renderer, settings, delegate) {}

    TovrinRenderer renderer;
    GameConfig settings;
    ProfilerOverlay overlay{gProfiler, renderer};
    EngineProfilerService profiler{gProfiler, &overlay};
    EffectAssets renderAssets;
    // The renderer's features, in the order it runs their events: the device
    // data of the particle pool, then of the fonts; each frame the particles,
    // the effects, the scene environment, the UI's render side; with the
    // shared buffers the post-process chain, the road bands' buffers, the
    // fake shadows and the debug drawing; then the tasks of meshes and of
    // the gathered scene.
    ParticleFeature particles;
    FontFeature fonts;
    SFXFeature effects;
    SceneLightmapsFeature sceneLightmaps;
    UIRenderFeature uiRenderSide;
    PostprocessFeature postprocess;
    GraphBuffersFeature graphBuffers;
    FakeShadowFeature fakeShadows;
    DebugDrawingFeature debugDrawing;
    MeshTaskFeature meshTasks;
    SceneRenderPass scenePass;
    RendererFeature* const features[11] = {&particles,    &fonts,       &effects,      &sceneLightmaps,
                                           &uiRenderSide, &postprocess, &graphBuffers, &fakeShadows,
                                           &debugDrawing, &meshTasks,   &scenePass};
    // A scene's sequence block goes to the sequence system.
    EntitySceneService scene{&GetEngineSequenceService(), &profiler};
    LuaScriptService scripts{gLuaWrapper};
    // The multiplayer engine over UDP, its results to the Game's delegate.
    EngineMultiplayer multiplayer{nullptr, nullptr, &gLuaWrapper};
    EngineApplicationServices services;
};

Modules::Modules(ModuleOptions options, GameDelegate& delegate) : parts_(std::make_unique<Parts>(delegate))
{
    Parts& parts = *parts_;

    // 0. The engine's reflected classes, before anything reads a file.
    RegisterEngineClasses();

    // 1. Where the engine's files are.
    if (!options.containerFiles)
        parts.settings.SetUseContainerFiles(false);
    gTovrinEngine.SetPaths(options.bundleFolder.c_str(),
                           options.documentsFolder.empty() ? nullptr : options.documentsFolder.c_str());

    // 2. The profiler: the application thread's counters, the overlay the
    //    render pass draws, the counters shown from the start.
    parts.profiler.SetStartupFilter(options.profileFilter);
    gSubsystems.profiler = &parts.profiler;

    // 3. The renderer: resource kinds of textures, shader sources and fonts
    //    (before the resource manager starts), the assets engine start-up
    //    loads, the profiler the render thread counts into, and the features
    //    through which it reaches particles, fonts, effects, the scene
    //    environment, the UI, the screen effects, roads, meshes and the
    //    scene pass.
    RegisterRenderResourceKinds();
    gSubsystems.renderAssets = &parts.renderAssets;
    parts.renderer.SetProfiler(&gProfiler);
    for (RendererFeature* feature : parts.features)
        parts.renderer.AddFeature(*feature);
    // The UI: elements the render side deleted by action come back to the
    // application thread as each frame begins.
    parts.renderer.SetFrameBeginListener([](void*) { UIElement::ReleasePendingDeletion(); }, nullptr);
    // Screens place the elements that follow entities through the camera.
    UIScreen::SetCameraSource([](Matrix& view, Matrix& projection) {
        return gSubsystems.camera->GetCameraMatrices(&view, &projection, nullptr, nullptr);
    });

    // 4. The scene (its classes were registered in step 0): SceneEntity
    //    roots, the meshes' clocks, contacts and animation lists (with the
    //    animation resource kind), and the scene service.
    InstallSFX();
    SceneEntity::Install();
    InstallMeshServices();
    gSubsystems.scene = &parts.scene;

    // 5. The Game's camera controller, its clocks for cameras and character
    //    controllers, and the sound listener the camera places.
    InstallCameraServices();

    // 6. The sound engine on the game's audio device: the Sounds resources
    //    (before the resource manager starts), the entity sound proxies'
    //    service, animation sound events and the sound service.
    InstallSoundEngine(std::move(options.audioDevice));

    // 7. The sequence system: run by the engine update on the Game's clocks,
    //    fed by the scene reader, asking the game delegate to start sequences.
    InstallSequenceServices();

    // 8. Scripts: the Lua host with its binding modules in their order and
    //    the engine singletons it publishes as globals (the state itself
    //    starts only when the game's delegate asks for scripting); entities
    //    reach their script methods and initialisation passes through it.
    AddEngineScriptModules(gLuaWrapper);
    gLuaWrapper.AddEngineGlobal("gTovrinEngine", "TovrinEngine", &gTovrinEngine);
    gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
    gLuaWrapper.AddEngineGlobal("gConsole", "GameConsole", &gConsole);
    gLuaWrapper.AddEngineGlobal("gGame", "Game", &gGame);
    gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
    gLuaWrapper.AddEngineGlobal("gProfiler", "Profiler", &gProfiler);
    gLuaWrapper.AddEngineGlobal("gShaderManager", "ShaderManager", &gShaderManager);
    gLuaWrapper.AddEngineGlobal("gEngineTimer", "EngineTimer", &gEngineTimer);
    gLuaWrapper.AddEngineGlobal("gSoundEngine", "SoundEngine", &gSoundEngine);
    gLuaWrapper.AddEngineGlobal("gSoundEntriesContainer", "SoundEntriesContainer", &gSoundEntriesContainer);
    gLuaWrapper.AddEngineGlobal("gConfigHelper", "LUAConfigHelper", &gConfigHelper);
    gLuaWrapper.AddEngineGlobal("gSequenceSystem", "SequenceSystem", &gSequenceSystem);
    gLuaWrapper.AddEngineGlobal("gSequenceActionFactory", "SequenceActionFactory", &gSequenceActionFactory);
    gLuaWrapper.AddEngineGlobal("gSequenceSpawner", "SequenceSpawner", &gSequenceSpawner);
    gSubsystems.scripts = &parts.scripts;
    gEntityManager.SetScriptHooks(&parts.scripts);
    SetEntityInitPassScript(&parts.scripts);

    // 9. Multiplayer: the Game creates the engine when it starts and
    //    publishes it to scripts; the frame step drives it.
    gSubsystems.multiplayer = &parts.multiplayer;
}

Modules::~Modules()
{
    Parts& parts = *parts_;
    const EngineSubsystems inert = EngineSubsystems::Inert();

    parts.multiplayer.DeleteEngine();
    gSubsystems.multiplayer = inert.multiplayer;
    SetEntityInitPassScript(nullptr);
    gEntityManager.SetScriptHooks(nullptr);
    gSubsystems.scripts = inert.scripts;
    gLuaWrapper.Close();
    gLuaWrapper.ClearSetup();
    UninstallSequenceServices();
    UninstallSFX();
    UninstallSoundEngine();
    UninstallCameraServices();
    gSubsystems.scene = inert.scene;
    UninstallMeshServices();
    UIScreen::SetCameraSource(nullptr);
    parts.renderer.SetFrameBeginListener(nullptr, nullptr);
    for (RendererFeature* feature : parts.features)
        parts.renderer.RemoveFeature(*feature);
    parts.renderer.SetProfiler(nullptr);
    gSubsystems.renderAssets = inert.renderAssets;
    gSubsystems.profiler = inert.profiler;
    gProfiler.SetRenderChannel(nullptr);
}

TovrinRenderer& Modules::Renderer()
{
    return parts_->renderer;
}

GameConfig& Modules::Settings()
{
    return parts_->settings;
}

ApplicationServices Modules::Services()
{
    return parts_->services.Services();
}

EngineProfilerService& Modules::Profiler()
{
    return parts_->profiler;
}

void AddEngineScriptModules(LuaWrapper& lua)
{
    lua.AddBindingModule(&OpenReplicatedMethods);
    lua.AddBindingModule(&tolua_EngineScript_open);
    lua.AddBindingModule(&tolua_EntityScript_open);
    lua.AddBindingModule(&tolua_EngineEntityScript_open);
    lua.AddBindingModule(&tolua_SoundScript_open);
    lua.AddBindingModule(&tolua_NetScript_open);
    lua.AddBindingModule(&tolua_CoreScript_open);
    lua.AddBindingModule(&tolua_KeyScript_open);
    lua.AddBindingModule(&tolua_CameraScript_open);
    lua.AddBindingModule(&tolua_CharacterScript_open);
    lua.AddBindingModule(&tolua_UIScript_open);
    lua.AddBindingModule(&tolua_DelegateScript_open);
}
