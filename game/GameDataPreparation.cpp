/*
 * Builds the lists of resource names that a game build needs, by platform for the global ones and
 * by walking an entity tree for a scene's own. Lists go through AddOnce, so they keep first-found
 * order and hold a name once. Global collection borrows the running game's configuration
 * singletons or makes them for the call, and compares the loaded templates before and after to
 * know what to unload. The remaining functions map quality, platform and device numbers to names,
 * counts and hidden layers.
 */
#include "game/GameDataPreparation.h"

#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/FinalBossAssets.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/tactical/GameTacticalWorld.h"

#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntityManager.h"
#include "scene/EntityTemplateStub.h"
#include "scene/SceneParametersEntity.h"
#include "scene/TemplateRegistry.h"
#include "sound/SoundEntriesContainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Null and empty names are dropped, so callers can pass optional fields unchecked. The search is
// linear and case-sensitive: two spellings that differ in case are two entries.
void AddOnce(DynArray<NameString>& list, const char* name)
{
    if (!name || !*name)
        return;
    for (const NameString& known : list)
        if (known.c_str() && std::strcmp(known.c_str(), name) == 0)
            return;
    list.Add(NameString(name));
}

void AddMusic(DynArray<NameString>& music, const char* track, const char* extension)
{
    char path[256];
    const int written = std::snprintf(path, sizeof(path), "iPhone/Music/%s.%s", track, extension ? extension : "");
    // snprintf returns the length the full path would have had, so a path of 256 characters or
    // more is left out instead of being listed cut short. "menu" with "mp3" gives
    // "iPhone/Music/menu.mp3"; a null extension leaves the trailing dot.
    if (written > 0 && size_t(written) < sizeof(path))
        AddOnce(music, path);
}

// Walks the tree depth first, a parent before its children, which gives the lists their order. The
// entity must not be null; CollectSceneResources checks the root before the first call.
void Collect(const Entity* entity, const char* musicExtension, GameDataPreparation::SceneResources& out)
{
    if (const auto* trigger = dynamic_cast<const VKTiPhoneTriggerEntity*>(entity)) {
        const uint32_t kind = trigger->GetTriggerKind();
        const auto* triggerTemplate = dynamic_cast<const VKTiPhoneTriggerTemplate*>(entity->GetTemplate());
        // Kinds 9 and 10 name their effect in the trigger's template, while a dialog (kind 5)
        // carries its voice path on the entity itself. The template cast therefore matters only
        // for the first two.
        if ((kind == 9 || kind == 10) && triggerTemplate)
            AddOnce(out.effectTemplates, triggerTemplate->GetParam().c_str());
        if (kind == 5)
            if (const auto* dialog = dynamic_cast<const VKTiPhoneDialogTriggerEntity*>(entity))
                AddOnce(out.voices, dialog->GetLangPath().c_str());
    }
    if (const auto* level = dynamic_cast<const VKTLevelParamsEntity*>(entity))
        if (level->soundTrack.c_str() && *level->soundTrack.c_str())
            AddMusic(out.music, level->soundTrack.c_str(), musicExtension);
    for (int i = 0; i < entity->GetChildrenCount(); ++i)
        Collect(entity->GetChild(i), musicExtension, out);
}

// Takes the group's own layers, then its child groups at any depth. The text may stand anywhere in
// the layer name and must match in case. Bits are only cleared, so a layer the caller already
// switched off stays off.
void ClearMatching(const EntityLayerGroup& group, const char* text, uint32_t layerMask[8])
{
    for (const EntityLayer* layer : group.GetLayers())
        if (layer->GetName() && std::strstr(layer->GetName(), text))
            layerMask[layer->GetId() / 32] &= ~(1u << (layer->GetId() % 32));
    for (const EntityLayerGroup* child : group.GetChildren())
        ClearMatching(*child, text, layerMask);
}

// Each name once in the list; a template the loaded registry lacks is
// also noted as missing (nothing is missing while no registry is loaded).
void AddTemplate(DynArray<NameString>& list, const char* name, GameDataPreparation::GlobalResources& out)
{
    if (!name || !*name)
        return;
    AddOnce(list, name);
    // The check preloads the template, so it changes the registry as well as asking it.
    // CollectGlobalResources undoes that at its end through ReleaseTemplatesLoadedSince.
    if (TemplateRegistry::IsLoaded() && !TemplateRegistry::PreloadTemplateByName(name))
        AddOnce(out.missingTemplates, name);
}

// The registry's templates that are loaded now.
DynArray<EntityTemplateStub*> LoadedTemplates()
{
    DynArray<EntityTemplateStub*> loaded;
    for (int i = 0; i < TemplateRegistry::GetStubCount(); ++i)
        if (EntityTemplateStub* stub = TemplateRegistry::GetStubAt(i); stub && stub->GetLoadedTemplateOrNull())
            loaded.Add(stub);
    return loaded;
}

// Stubs are compared by address, so both lists must come from the same loaded registry.
bool Holds(const DynArray<EntityTemplateStub*>& stubs, const EntityTemplateStub* stub)
{
    for (const EntityTemplateStub* held : stubs)
        if (held == stub)
            return true;
    return false;
}

// Unloads the templates loaded since `before` that nothing uses; a template
// held by another goes once its holder went, so the passes repeat while one
// goes.
void ReleaseTemplatesLoadedSince(const DynArray<EntityTemplateStub*>& before)
{
    for (bool released = true; released;) {
        released = false;
        // LoadedTemplates builds a new list for each pass, so releasing does not disturb the loop.
        // If A holds B and B is listed first, pass one releases A, pass two B, and pass three
        // finds nothing and ends the loop.
        for (EntityTemplateStub* stub : LoadedTemplates())
            if (!Holds(before, stub) && TemplateRegistry::ReleaseStubTemplate(stub))
                released = true;
    }
}

// Lets the unit factory preload what a mission may create and lists the
// templates that this loaded (the factory passes over those the data lacks).
void CollectUnitFactoryTemplates(DynArray<NameString>& list)
{
    if (!gUnitFactory || !TemplateRegistry::IsLoaded())
        return;
    // The snapshot has to precede the preload, since the result is the difference between the two.
    // Templates that earlier steps loaded are in it and so do not appear in the list.
    const DynArray<EntityTemplateStub*> before = LoadedTemplates();
    gUnitFactory->PreloadResources();
    std::vector<std::string> loaded;
    for (const EntityTemplateStub* stub : LoadedTemplates()) {
        char path[512];
        // The registry's paths start at its root folder ("/").
        if (!Holds(before, stub) && stub->GetFullPath(path, sizeof(path)))
            loaded.emplace_back(path[0] == '/' ? path + 1 : path);
    }
    // Sorting makes the output independent of the order in which the registry keeps its stubs.
    std::sort(loaded.begin(), loaded.end());
    for (const std::string& name : loaded)
        AddOnce(list, name.c_str());
}

bool UsesScreenLayoutOfPhone(int platform)
{
    return platform == 6 || platform == 8;
}

// What sets one device kind apart: the text in the names of the layers it hides, the flag handed
// back to the caller, and the scene-parameters entity to activate.
struct DeviceKind {
    const char* hiddenLayers;
    int outFlag;
    const char* sceneParameters;
};

// Both rows are static, so the returned pointer stays valid. Null means that highEnd was neither 0
// nor 1, and callers then leave their outputs untouched.
const DeviceKind* DeviceKindOf(int highEnd)
{
    static const DeviceKind kHighEnd{"iPad1only", 0, "FSE_iPad2"};
    static const DeviceKind kOther{"iPad2only", 1, "FSE_IDLE"};
    return highEnd == 1 ? &kHighEnd : highEnd == 0 ? &kOther : nullptr;
}

}  // namespace

// The array size is fixed in the header, so kEffectTemplateCount has to change with the list. Too
// many entries do not compile; too few leave null pointers at the end, which AddTemplate passes
// over.
const char* const GameDataPreparation::kEffectTemplates[kEffectTemplateCount] = {
    "iPHONE/EFEKTY/StaticCheckpointSfx",
    FinalBossAssets::kImpact,
    FinalBossAssets::kBody,
    FinalBossAssets::kHeart,
    FinalBossAssets::kHeartGlow,
    FinalBossAssets::kMortarShell,
    FinalBossAssets::kShot,
    FinalBossAssets::kBarrel,
    FinalBossAssets::kRespawnWave,
    FinalBossAssets::kDeath,
    "iPHONE/EFEKTY/Units/Tesla/Laser_01",
    "iPHONE/EFEKTY/Units/Tesla/Tesla_Energy_ON",
    "iPHONE/EFEKTY/Units/Tesla/Energy_Ball_Shoot",
    "iPHONE/EFEKTY/Units/Tesla/Tesla_Shoot_Button",
    "iPHONE/GRAFIKA/MISC_GAMEPLAY/VR/PickUp_Heal",
    "iPHONE/GRAFIKA/MISC_GAMEPLAY/VR/PickUp_Boost",
    "iPHONE/GRAFIKA/MISC_GAMEPLAY/VR/PickUp_Smoke",
    "iPHONE/GRAFIKA/MISC_GAMEPLAY/VR/PickUp_Decoy",
    "iPHONE/GRAFIKA/MISC_GAMEPLAY/VR/PickUp_AirStrike",
    "iPHONE/EFEKTY/Add_Unit_01",
};

const char* GameDataPreparation::GetTextureSuffix(bool highQuality)
{
    return highQuality ? "" : "_LOW";
}

int GameDataPreparation::AnswerDataKind(int kind)
{
    return kind == 71 ? 2 : 0;
}

const char* GameDataPreparation::GetLightmapName(int quality)
{
    return quality == 0 ? "Lightmap" : quality == 1 ? "LightmapHi" : nullptr;
}

void GameDataPreparation::ResetData()
{
    gSoundEntriesContainer.RemoveAllSoundEntries();
    SetStandardDataFileNames();
}

int GameDataPreparation::GetConfigurationFileCount(int platform)
{
    return platform == 8 ? 7 : 5;
}

int GameDataPreparation::GetFileCount(int type, int platform)
{
    switch (type) {
    case DATAFILE_CONFIGURATION: return GetConfigurationFileCount(platform);
    case DATAFILE_ENDLESS:
    case DATAFILE_SOUND_TABLE: return 1;
    case DATAFILE_INTRO_VIDEO: return platform == 0 || platform == 4 || platform == 7 ? 1 : 0;
    default: return 0;
    }
}

void GameDataPreparation::CollectDataFiles(int platform, DynArray<NameString>& files)
{
    for (int type :
         {int(DATAFILE_CONFIGURATION), int(DATAFILE_ENDLESS), int(DATAFILE_SOUND_TABLE), int(DATAFILE_INTRO_VIDEO)})
        for (int kind = 0; kind < GetFileCount(type, platform); ++kind)
            AddOnce(files, GetDataFileName(type, kind));
}

void GameDataPreparation::AppendGlobalMusic(DynArray<NameString>& music, const char* musicExtension)
{
    for (const char* track : {"menu", "campaign_defeat", "campaign_victory"})
        AddMusic(music, track, musicExtension);
}

void GameDataPreparation::CollectGlobalResources(int platform, const char* musicExtension, GlobalResources& out)
{
    // A running game's singletons are its own: they are used as they are
    // and stay.
    const bool madeGameData = gUnitsConfig == nullptr;
    // Taken before InitGameData, so that templates loaded while the configurations are read are
    // also released at the end.
    const DynArray<EntityTemplateStub*> templatesBefore = LoadedTemplates();
    if (madeGameData)
        InitGameData();
    out.gameDataRead = GetMissingGameData() == nullptr;

    for (const char* shader : {"VKTPathV2", "VKTRoundProgress", "VKTRoundProgress FOG", "iPhoneUI"})
        AddOnce(out.shaders, shader);

    for (const char* name :
         {GameTacticalWorld::kGridTemplate, GameTacticalWorld::kEffectTemplate, GameTacticalWorld::kEffectTemplateIPad2,
          GameTacticalWorld::kEffectTemplateIPad3, GameTacticalWorld::kCloudsTemplate})
        AddTemplate(out.tacticalTemplates, name, out);

    for (const char* texture : {"UI/Road/Arrow_01.dds", "iPhone/VR/VR_Road_Line_01.dds",
                                "iPhone/VR/Vr_Road_Dot_Space_01.dds", "iPhone/System/Shadow_Dynamic_$lxy.dds"})
        AddOnce(out.textures, texture);
    if (platform == 0 || platform == 4 || platform == 7)
        AddOnce(out.textures, GetCursorTextureName());

    if (UsesScreenLayoutOfPhone(platform)) {
        out.uiWidth = 960;
        out.uiHeight = 640;
        // Within this branch the platform is 6 or 8, so the else below means 8.
        if (platform == 6)
            AddOnce(out.textures, "iPhone/UI/BeatsAudio_01_$cxy.dds");
        else
            for (const char* screen : {"ScoreCenter", "ScoreCenterNotifier"})
                AddOnce(out.screens, screen);
    } else {
        out.uiWidth = 1024;
        out.uiHeight = 768;
        for (const char* screen : {"LoadingPanel", "MainScreen", "CreditsPanel"})
            AddOnce(out.screens, screen);
    }

    // Without a units configuration the ability list stays empty. An ability with no effect
    // template name is passed over by AddTemplate.
    if (gUnitsConfig)
        for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
            AddTemplate(out.abilityTemplates, gUnitsConfig->GetAbilityEntryParams(kind)->sfxTemplateName.c_str(), out);
    for (const char* name : kEffectTemplates)
        AddTemplate(out.effectTemplates, name, out);
    // Has to follow the AddTemplate calls above: what they preloaded counts as already loaded,
    // which leaves only the factory's further templates for this list.
    CollectUnitFactoryTemplates(out.unitTemplates);

    if (gSpeechConfig) {
        // The voices go through a list of their own because AddOnce then drops repeated and empty
        // names.
        DynArray<NameString> voices;
        gSpeechConfig->CollectVoiceNames(voices);
        for (const NameString& voice : voices)
            AddOnce(out.voices, voice.c_str());
    }
    AppendGlobalMusic(out.music, musicExtension);

    // Steps that read the configurations or the unit factory belong above this line, because the
    // singletons are gone afterwards if this call made them.
    if (madeGameData)
        ReleaseGameData();
    // What was preloaded here goes again, so a second collection sees the
    // registry as the first did.
    ReleaseTemplatesLoadedSince(templatesBefore);
}

// Names are added to what the result already holds, so one result can gather several scenes
// without repeats. A null root adds nothing.
void GameDataPreparation::CollectSceneResources(const Entity* root, const char* musicExtension, SceneResources& out)
{
    if (root)
        Collect(root, musicExtension, out);
}

// The mask is both input and output: the caller fills it with the layers it wants, and this call
// takes the device's hidden ones out. For an unknown highEnd neither the mask nor outFlag is
// written.
const char* GameDataPreparation::ApplyDeviceLayers(int highEnd, const EntityLayerGroup& layers, uint32_t layerMask[8],
                                                   int& outFlag)
{
    const DeviceKind* kind = DeviceKindOf(highEnd);
    if (!kind)
        return nullptr;
    outFlag = kind->outFlag;
    ClearMatching(layers, kind->hiddenLayers, layerMask);
    return kind->sceneParameters;
}

// Works on the entity manager's current scene, so the scene must be loaded first. The flag is set
// even if there is no layer system or no matching parameters entity.
void GameDataPreparation::ApplyDeviceLayersToScene(int highEnd, int& outFlag)
{
    const DeviceKind* kind = DeviceKindOf(highEnd);
    if (!kind)
        return;
    outFlag = kind->outFlag;
    if (EntityLayerSystem* layers = gEntityManager.GetLayerSystem())
        layers->HideLayersByPatternInGame(kind->hiddenLayers, true);
    // The cast gives null both for a name that is not found and for an entity of another type. The
    // zero asks for no blend time.
    if (auto* parameters = dynamic_cast<SceneParametersEntity*>(gEntityManager.FindEntityByName(kind->sceneParameters)))
        parameters->Activate(0, 0.0f);
}
