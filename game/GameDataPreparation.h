#pragma once
// GameDataPreparation: the game's answers to the engine's resource
// collection, which asks what a build of the game for a target platform
// needs: the music of the menus and of each scene's soundtrack, the voice
// lines of the scene's dialog triggers, the effect templates of its damage
// areas, the texture suffix and lightmap names of a quality, the data kind
// questions, and the layers a device kind hides. The content tool
// `prepare_data` (tools/dataprep) prints these lists for scenes.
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
    // Sets the standard data file names (the level list's among them).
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
