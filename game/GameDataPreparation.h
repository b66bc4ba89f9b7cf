#pragma once
// GameDataPreparation: the game's answers to the engine's resource
// collection, which asks what a build of the game for a target platform
// needs: the global resources (shaders, UI textures and screens, the
// tactical map's, the abilities' and the effect list's templates, the voice
// lines of the speech configuration, the menu music), the music of each
// scene's soundtrack, the voice lines of the scene's dialog triggers, the
// effect templates of its damage areas, the texture suffix and lightmap
// names of a quality, the data kind questions, and the layers a device kind
// hides. The content tool `prepare_data` (tools/dataprep) prints these lists.
//
// Application thread (or the tool's one thread).

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <cstdint>

class Entity;
class EntityLayerGroup;

class GameDataPreparation {
public:
    // "_LOW" for the low quality, none (empty) for the high one.
    static const char* GetTextureSuffix(bool highQuality);
    // The data kind questions: kind 70 answers 0, kind 71 answers 2, others 0.
    static int AnswerDataKind(int kind);
    // Quality 0 "Lightmap", 1 "LightmapHi", other values null.
    static const char* GetLightmapName(int quality);

    // --- data files -----------------------------------------------------------------------------
    // Empties the sound table (gSoundEntriesContainer) and sets the
    // standard data file names (the level list's among them).
    static void ResetData();
    // The configuration files of a build: 7 for platform 8, else 5.
    static int GetConfigurationFileCount(int platform);
    // Files per data file type (DataFileNames.h): 1 endless and 1 sound
    // table; the intro video 1 on platforms 0, 4 and 7, else 0; the
    // configurations GetConfigurationFileCount; 0 for other types.
    static int GetFileCount(int type, int platform);
    // Every data file of a build for the platform, in type and kind order
    // (the level list's once ResetData has set the names).
    static void CollectDataFiles(int platform, DynArray<NameString>& files);

    // --- resource lists -------------------------------------------------------------------------
    // The effect templates the game makes outside any scene's say: the
    // checkpoint marker, the final boss's nine, the tesla unit's four, the
    // five pick-up visuals and the unit drop.
    static constexpr int kEffectTemplateCount = 20;
    static const char* const kEffectTemplates[kEffectTemplateCount];

    // What a build needs whatever its scenes, each name once per list.
    struct GlobalResources {
        // Shader families, a variant as "<family> <option>".
        DynArray<NameString> shaders;
        // The tactical map's entities (grid, scene parameters of each device
        // kind, clouds).
        DynArray<NameString> tacticalTemplates;
        DynArray<NameString> textures;
        // The UI screens and panels made once so that their resources load.
        DynArray<NameString> screens;
        // The effect template of each ability kind the units configuration names.
        DynArray<NameString> abilityTemplates;
        DynArray<NameString> effectTemplates;
        // What the unit factory preloads for a mission (the configurations'
        // units, towers, abilities and the battle's fixed effects) beyond
        // the lists above: those the loaded registry holds and had not
        // loaded before.
        DynArray<NameString> unitTemplates;
        // Every voice line of the speech configuration.
        DynArray<NameString> voices;
        DynArray<NameString> music;
        // Templates named above that the loaded template registry lacks
        // (empty while no registry is loaded).
        DynArray<NameString> missingTemplates;
        // The UI layout size the screens were made at.
        int uiWidth = 0;
        int uiHeight = 0;
        // False when a required gameplay configuration could not be read
        // (GetMissingGameData names it); the lists that need it stay short.
        bool gameDataRead = false;
    };
    // Makes the gameplay singletons that do not exist yet and reads the
    // configurations (InitGameData: the "common" and "sounds" mounts), lists
    // and preloads what a build for the platform needs, then releases the
    // singletons again - only when this call made them, so a running game
    // keeps its own - and unloads the templates it loaded that nothing uses. The platforms: 6 and 8 lay the UI out at
    // 960 x 640 (6 adds the sound brand's picture, 8 the score centre's screens instead of the loading panel, main
    // screen and credits); the others at 1024 x 768, and 0, 4 and 7 add the cursor texture.
    static void CollectGlobalResources(int platform, const char* musicExtension, GlobalResources& out);
    // The menu, defeat and victory music with that extension.
    static void AppendGlobalMusic(DynArray<NameString>& music, const char* musicExtension);
    // What the scene below root uses: each dialog trigger's voice line
    // (kind 5), each damage area's effect template (kinds 9 and 10) and the
    // level parameters' soundtrack ("iPhone/Music/<track>.<extension>").
    // Each name once per list, in the scene's order.
    struct SceneResources {
        DynArray<NameString> voices;
        DynArray<NameString> music;
        DynArray<NameString> effectTemplates;
    };
    static void CollectSceneResources(const Entity* root, const char* musicExtension, SceneResources& out);

    // --- device layers --------------------------------------------------------------------------
    // layerMask: 256 bits, bit n for the layer of id n. highEnd 1: clears
    // the bit of every layer whose name holds "iPad1only", sets outFlag 0
    // and answers "FSE_iPad2";
    // highEnd 0: the same for "iPad2only", outFlag 1 and "FSE_IDLE"; any
    // other value changes nothing and answers null. The answer is the
    // scene-parameters entity to activate.
    static const char* ApplyDeviceLayers(int highEnd, const EntityLayerGroup& layers, uint32_t layerMask[8],
                                         int& outFlag);
    // The same on the loaded scene: its matching layers are hidden in game,
    // then the named scene-parameters entity is activated when the scene has it.
    static void ApplyDeviceLayersToScene(int highEnd, int& outFlag);
};
