// What the game tells a build's resource collection: the fixed answers, the
// emptied sound table, the global resources of each platform, the layers a
// device kind hides and the resources a scene's entities use.

#include "engine/scene/SceneTestSupport.h"

#include "game/GameDataPreparation.h"
#include "game/entities/EntityClasses.h"
#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameplayConfigClasses.h"

#include "Engine/composition/EngineClasses.h"
#include "core/files/DataMounts.h"
#include "core/files/FileSystem.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityLayers.h"
#include "scene/EntityTemplateStub.h"
#include "scene/TemplateRegistry.h"
#include "sound/SoundEntriesContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Copies a collected list into standard strings, so that a test can compare contents and order in
// one step and googletest can print the difference. An unset name becomes an empty string, because
// a std::string must not be built from a null pointer.
std::vector<std::string> Names(const DynArray<NameString>& list)
{
    std::vector<std::string> names;
    for (const NameString& name : list)
        names.emplace_back(name.c_str() ? name.c_str() : "");
    return names;
}

TEST(GameDataPreparationTest, FixedAnswers)
{
    EXPECT_STREQ(GameDataPreparation::GetTextureSuffix(false), "_LOW");
    EXPECT_STREQ(GameDataPreparation::GetTextureSuffix(true), "");
    // The neighbours 69 and 70 are tried along with 71 to show that its answer of 2 does not
    // spread to them.
    const struct {
        int kind;
        int answer;
    } kinds[] = {{70, 0}, {71, 2}, {69, 0}};
    for (const auto& k : kinds)
        EXPECT_EQ(GameDataPreparation::AnswerDataKind(k.kind), k.answer) << k.kind;
    EXPECT_STREQ(GameDataPreparation::GetLightmapName(0), "Lightmap");
    EXPECT_STREQ(GameDataPreparation::GetLightmapName(1), "LightmapHi");
    // Just 0 and 1 have a lightmap name. An index on either side of them gives null, so a caller
    // has to check the result before using it.
    EXPECT_EQ(GameDataPreparation::GetLightmapName(2), nullptr);
    EXPECT_EQ(GameDataPreparation::GetLightmapName(-1), nullptr);

    DynArray<NameString> music;
    // The extension is passed without its dot and is put behind each track: "ogg" turns the menu
    // track into menu.ogg.
    GameDataPreparation::AppendGlobalMusic(music, "ogg");
    EXPECT_EQ(Names(music), (std::vector<std::string>{"iPhone/Music/menu.ogg", "iPhone/Music/campaign_defeat.ogg",
                                                      "iPhone/Music/campaign_victory.ogg"}));
}

TEST(GameDataPreparationTest, FileCountsFollowTheTypeAndPlatform)
{
    // The count depends on both values. Type 1 has 5 files on platform 0 and 7 on platform 8, and
    // type 6 has one file on platforms 0, 4 and 7 but none on 6 and 8. Type 4 shows that a type
    // without files gives 0.
    const struct {
        int type;
        int platform;
        int count;
    } cases[] = {
        {1, 0, 5}, {1, 8, 7}, {2, 0, 1}, {3, 6, 1}, {6, 0, 1}, {6, 4, 1}, {6, 7, 1}, {6, 6, 0}, {6, 8, 0}, {4, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameDataPreparation::GetFileCount(c.type, c.platform), c.count)
            << "type " << c.type << " platform " << c.platform;

    // Platform 8 carries the two score-service files; the level list is named once the names are set.
    GameDataPreparation::ResetData();
    DynArray<NameString> files;
    // Relies on the ResetData call above, which sets the names. The comparison is exact, so a file
    // added, dropped or moved in the list has to be changed here too.
    GameDataPreparation::CollectDataFiles(8, files);
    EXPECT_EQ(Names(files), (std::vector<std::string>{
                                "iPhoneUnitsConfig.bin", "iPhoneTowersConfig.bin", "iPhoneDamageConfig.bin",
                                "SinglePlayerLevelsList.bin", "SpeechConfig.bin", "ScoreServiceAchievementsConfig.bin",
                                "ScoreServiceLeaderboardsConfig.bin", "Endless.bin", "iPhoneSoundTable.bin"}));
}

TEST(GameDataPreparationTest, ResettingTheDataEmptiesTheSoundTable)
{
    // Asserted, because with an empty table the checks after the reset would pass without proving
    // anything.
    ASSERT_TRUE(gSoundEntriesContainer.AddSoundEntry("ScoreLoop", SoundEntryParams()));
    ASSERT_TRUE(gSoundEntriesContainer.AddSoundEntry("tower_expl", SoundEntryParams()));
    GameDataPreparation::ResetData();
    EXPECT_EQ(gSoundEntriesContainer.GetEntryCount(), 0);
    EXPECT_EQ(gSoundEntriesContainer.GetSoundEntrySoundsNumber("ScoreLoop"), 0);
    // The table takes entries again afterwards.
    EXPECT_TRUE(gSoundEntriesContainer.AddSoundEntry("ScoreLoop", SoundEntryParams()));
    // The container is global to the whole test program, so the entry added above is removed
    // before another test can see it.
    gSoundEntriesContainer.RemoveAllSoundEntries();
}

// True as soon as one of the gameplay pointers is set, so a false answer means that a collection
// left none of them behind. A new singleton has to be added here, or a leftover of it would go
// unnoticed.
bool AnyGameplaySingleton()
{
    return gEndless1Config || gUnitsConfig || gTowersConfig || gDamageConfig || gLevelsList || gGameSession ||
           gUnitFactory || gSpeechConfig || gSpeechPlayer;
}

// The global resources over the demo's cooked data: its gameplay
// configurations, sound table and template registry.
class GlobalResourcesTest : public ::testing::Test {
protected:
    // The classes are registered first, then the folders are mounted, and the template registry is
    // loaded from the mounted data. ResetData comes last and sets the data file names that
    // TearDown clears again.
    void SetUp() override
    {
        // One cooked file stands for the whole set. Skipping here keeps the test body from
        // running, but googletest still calls TearDown, so every call there also has to work when
        // nothing was set up.
        if (!std::filesystem::exists(std::string(TESSARY_DATA_DIR) + "/Common/iPhoneUnitsConfig.bin"))
            GTEST_SKIP() << "the demo data is not cooked in this build";
        RegisterEngineClasses();
        RegisterEntityClasses();
        RegisterGameplayConfigClasses();
        // Mounts are global, so those an earlier test may have left are dropped before the demo
        // folders go in.
        FileSystem::UnmountAll();
        // Each DATAMOUNT value is a bit position, and the shifts build the mask of the three
        // folders wanted here.
        ASSERT_TRUE(MountDataFolders(TESSARY_DATA_DIR,
                                     (1u << DATAMOUNT_COMMON) | (1u << DATAMOUNT_SOUNDS) | (1u << DATAMOUNT_TEMPLATES),
                                     false));
        TemplateRegistry::Load(true);
        GameDataPreparation::ResetData();
    }
    // The registry, the file names, the sound table and the mounts are all global. Each is emptied
    // so that the next test starts from nothing.
    void TearDown() override
    {
        TemplateRegistry::Unload();
        ClearDataFileNames();
        gSoundEntriesContainer.RemoveAllSoundEntries();
        FileSystem::UnmountAll();
    }
};

TEST_F(GlobalResourcesTest, EachKindIsCollectedForThePlatform)
{
    using List = DynArray<NameString> GameDataPreparation::GlobalResources::*;
    using Resources = GameDataPreparation::GlobalResources;
    // One table serves every list: the member pointer says which list of the result a case looks
    // at. Exact cases fix the whole list with its order, which suits the short ones. The others
    // name a few samples, so the demo data can grow without breaking them. The texture cases share
    // their first four entries, and the platform decides whether a fifth follows.
    const struct {
        const char* kind;
        int platform;
        List list;
        std::vector<std::string> expected;
        bool exact;  // else the expected names are among the collected ones
    } cases[] = {
        {"shaders",
         0,
         &Resources::shaders,
         {"VKTPathV2", "VKTRoundProgress", "VKTRoundProgress FOG", "iPhoneUI"},
         true},
        {"tactical map",
         0,
         &Resources::tacticalTemplates,
         {"iPHONE/GRAFIKA/UI/Tactical/Tactical_Grid", "iPHONE/GRAFIKA/UI/Tactical/Tactical View FSE 01",
          "iPHONE/GRAFIKA/UI/Tactical/Tactical View FSE 01_iPad2",
          "iPHONE/GRAFIKA/UI/Tactical/Tactical View FSE 01_iPad3&4", "iPHONE/GRAFIKA/UI/Tactical/Tactical_Clouds"},
         true},
        {"textures with the cursor",
         4,
         &Resources::textures,
         {"UI/Road/Arrow_01.dds", "iPhone/VR/VR_Road_Line_01.dds", "iPhone/VR/Vr_Road_Dot_Space_01.dds",
          "iPhone/System/Shadow_Dynamic_$lxy.dds", "UI/Cursor/Cursor_01_2COLORS.tga"},
         true},
        {"textures with the sound brand",
         6,
         &Resources::textures,
         {"UI/Road/Arrow_01.dds", "iPhone/VR/VR_Road_Line_01.dds", "iPhone/VR/Vr_Road_Dot_Space_01.dds",
          "iPhone/System/Shadow_Dynamic_$lxy.dds", "iPhone/UI/BeatsAudio_01_$cxy.dds"},
         true},
        {"textures alone",
         8,
         &Resources::textures,
         {"UI/Road/Arrow_01.dds", "iPhone/VR/VR_Road_Line_01.dds", "iPhone/VR/Vr_Road_Dot_Space_01.dds",
          "iPhone/System/Shadow_Dynamic_$lxy.dds"},
         true},
        {"screens of the tablet", 0, &Resources::screens, {"LoadingPanel", "MainScreen", "CreditsPanel"}, true},
        {"screens of the score centre", 8, &Resources::screens, {"ScoreCenter", "ScoreCenterNotifier"}, true},
        {"no screens", 6, &Resources::screens, {}, true},
        {"ability templates",
         0,
         &Resources::abilityTemplates,
         {"iPHONE/EFEKTY/Abilities/Boost_01", "iPHONE/EFEKTY/Abilities/Airstrike_01",
          "iPHONE/EFEKTY/Abilities/Artillery_02"},
         false},
        {"effect templates",
         0,
         &Resources::effectTemplates,
         {"iPHONE/EFEKTY/StaticCheckpointSfx", "iPHONE/GAMEPLAY/TOWERS/TOWER_FLAMER_BOSS",
          "iPHONE/EFEKTY/VelmoBoss/Death", "iPHONE/EFEKTY/Units/Tesla/Tesla_Shoot_Button",
          "iPHONE/GRAFIKA/MISC_GAMEPLAY/VR/PickUp_AirStrike", "iPHONE/EFEKTY/Add_Unit_01"},
         false},
        {"unit factory's templates",
         0,
         &Resources::unitTemplates,
         {"iPHONE/GAMEPLAY/UNITS/FLAMER", "iPHONE/GAMEPLAY/TOWERS/TOWER_A", "iPHONE/GAMEPLAY/PathSystemNull"},
         false},
        {"voices", 0, &Resources::voices, {"Speech/unit_on_fire_01", "Speech/speech_transporter_hit_02"}, false},
        {"music",
         0,
         &Resources::music,
         {"iPhone/Music/menu.ogg", "iPhone/Music/campaign_defeat.ogg", "iPhone/Music/campaign_victory.ogg"},
         true},
        // The demo data holds the boss's body but no tactical grid.
        {"templates the data lacks",
         0,
         &Resources::missingTemplates,
         {"iPHONE/GRAFIKA/UI/Tactical/Tactical_Grid"},
         false},
    };
    for (const auto& c : cases) {
        // A fresh result for each case, so names collected for one platform cannot turn up in the
        // lists of another.
        GameDataPreparation::GlobalResources found;
        GameDataPreparation::CollectGlobalResources(c.platform, "ogg", found);
        EXPECT_TRUE(found.gameDataRead) << c.kind;
        // Each call fills all the lists, and the member pointer picks the one this case is about.
        const std::vector<std::string> names = Names(found.*(c.list));
        if (c.exact) {
            EXPECT_EQ(names, c.expected) << c.kind;
            continue;
        }
        for (const std::string& name : c.expected)
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << c.kind << ": " << name;
    }
}

TEST_F(GlobalResourcesTest, MissingTemplatesAreOnlyThoseTheDataLacks)
{
    GameDataPreparation::GlobalResources found;
    GameDataPreparation::CollectGlobalResources(0, "ogg", found);
    const std::vector<std::string> missing = Names(found.missingTemplates);
    // Both names are also expected among the collected effect and ability templates in the test
    // above. They are used and present, and so must not be reported as missing.
    for (const char* held : {"iPHONE/GAMEPLAY/TOWERS/TOWER_FLAMER_BOSS", "iPHONE/EFEKTY/Abilities/Boost_01"})
        EXPECT_EQ(std::count(missing.begin(), missing.end(), held), 0) << held;
    EXPECT_EQ(found.uiWidth, 1024);
    EXPECT_EQ(found.uiHeight, 768);
    // The same result object is filled a second time on purpose: the size of platform 8 must
    // replace the 1024 by 768 left from platform 0.
    GameDataPreparation::CollectGlobalResources(8, "ogg", found);
    EXPECT_EQ(found.uiWidth, 960);
    EXPECT_EQ(found.uiHeight, 640);
}

TEST_F(GlobalResourcesTest, TheGameplaySingletonsGoUnlessTheyWereThereBefore)
{
    // Twice in a row: made and released each time.
    for (int pass = 0; pass < 2; ++pass) {
        GameDataPreparation::GlobalResources found;
        GameDataPreparation::CollectGlobalResources(0, "ogg", found);
        EXPECT_TRUE(found.gameDataRead) << pass;
        EXPECT_FALSE(AnyGameplaySingleton()) << pass;
        EXPECT_FALSE(found.unitTemplates.IsEmpty()) << pass;
        // The templates it preloaded are unloaded again.
        for (int i = 0; i < TemplateRegistry::GetStubCount(); ++i)
            EXPECT_EQ(TemplateRegistry::GetStubAt(i)->GetLoadedTemplateOrNull(), nullptr)
                << pass << ": " << TemplateRegistry::GetStubAt(i)->GetFileName();
    }
    // A running game's own are used and stay.
    InitGameData();
    // The addresses are remembered because the collection could also replace the objects with new
    // ones, which a simple check for null would not reveal.
    UnitsConfig* const units = gUnitsConfig;
    GameSession* const session = gGameSession;
    GameDataPreparation::GlobalResources found;
    GameDataPreparation::CollectGlobalResources(0, "ogg", found);
    EXPECT_EQ(gUnitsConfig, units);
    EXPECT_EQ(gGameSession, session);
    EXPECT_FALSE(found.abilityTemplates.IsEmpty());
    // The collection leaves singletons it did not make, so the test releases the ones it made with
    // InitGameData itself. TearDown does not do this.
    ReleaseGameData();
}

TEST(GameDataPreparationTest, EachDeviceKindHidesTheOtherKindsLayers)
{
    EntityLayerGroup root;
    // The suffix in the name decides, and the id is the layer's bit in the mask. Layer 5 carries
    // both suffixes and is therefore hidden on either device kind, while layer 1 carries none and
    // stays visible throughout.
    const struct {
        const char* name;
        uint8_t id;
    } layers[] = {{"Default", 1}, {"Trees_iPad1only", 3}, {"Water_iPad2only", 4}, {"Glow_iPad1only_iPad2only", 5}};
    auto* nested = new EntityLayerGroup;
    root.AddChild(nested);
    for (const auto& l : layers) {
        auto* layer = new EntityLayer;
        layer->SetName(l.name);
        layer->SetId(l.id);
        (l.id == 5 ? *nested : root).AddLayer(layer);  // groups below the root count too
    }
    // For 1 the iPad1only layers go, which are 3 and 5. For 0 the iPad2only layers go, which are 4
    // and 5. The value 2 is neither kind: no layer is hidden, no scene parameters are returned,
    // and the flag keeps the -7 it had before the call.
    const struct {
        int highEnd;
        std::vector<int> hidden;
        int outFlag;
        const char* sceneParameters;
    } cases[] = {
        {1, {3, 5}, 0, "FSE_iPad2"},
        {0, {4, 5}, 1, "FSE_IDLE"},
        {2, {}, -7, nullptr},
    };
    for (const auto& c : cases) {
        uint32_t mask[8];
        // Starts with every layer visible, since the call hides a layer by clearing its bit. For
        // device 1 the first word ends as 0xFFFFFFD7, with bits 3 and 5 cleared.
        for (uint32_t& word : mask)
            word = ~0u;
        // A value that the call itself does not produce in these cases, so an untouched flag can
        // be told from one set to 0 or 1.
        int outFlag = -7;
        const char* parameters = GameDataPreparation::ApplyDeviceLayers(c.highEnd, root, mask, outFlag);
        EXPECT_STREQ(parameters, c.sceneParameters) << c.highEnd;
        EXPECT_EQ(outFlag, c.outFlag) << c.highEnd;
        for (int id : {1, 3, 4, 5}) {
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end();
            EXPECT_EQ((mask[0] >> id) & 1u, hidden ? 0u : 1u) << "device " << c.highEnd << " layer " << id;
        }
        // The ids used here are all below 32 and so lie in the first word. The second must stay
        // full.
        EXPECT_EQ(mask[1], ~0u);
    }
}

// The template's "Param" as a template file sets it.
void SetParam(VKTiPhoneTriggerTemplate& triggerTemplate, const char* text)
{
    // The property is looked up by name through the class description, so the text takes the same
    // way into the object as a loaded value. The assertion below leaves just this helper: the
    // calling test would go on, but is marked as failed.
    PropertyDescriptor* param = triggerTemplate.GetClassDescriptor()->FindProperty("Param");
    ASSERT_NE(param, nullptr);
    param->FromString(&triggerTemplate, text);
}

class SceneResourcesTest : public scenetest::SceneTest {
protected:
    // The entity classes are registered before the scene goes up, so they are known when the first
    // template is held.
    void SetUp() override
    {
        RegisterEntityClasses();
        SceneTest::SetUp();
    }
};

TEST_F(SceneResourcesTest, DialogVoicesDamageEffectsAndTheSoundtrackAreCollectedOnce)
{
    // All four kinds share one template class, and the trigger type alone decides how the
    // collection treats them. Types 5 and 6 both make dialog triggers, and types 9 and 10 name an
    // effect in their Param.
    auto* dialogKind = Hold(new VKTiPhoneTriggerTemplate);
    dialogKind->SetTriggerType(5);
    auto* sequenceKind = Hold(new VKTiPhoneTriggerTemplate);
    sequenceKind->SetTriggerType(6);  // a dialog trigger that names a sequence
    auto* burnKind = Hold(new VKTiPhoneTriggerTemplate);
    burnKind->SetTriggerType(10);
    SetParam(*burnKind, "FX/Burn_Area");
    auto* damageKind = Hold(new VKTiPhoneTriggerTemplate);
    damageKind->SetTriggerType(9);
    SetParam(*damageKind, "FX/Acid_Area");

    Entity* group = Make(nullptr, "Triggers");
    // The repeated entries are the point of this list: one voice and the burn effect are placed
    // twice and must still be collected once. A null voice also marks the triggers that are not
    // dialog triggers.
    const struct {
        EntityTemplate* kind;
        const char* voice;
    } triggers[] = {{dialogKind, "Voice/M01_Intro"},
                    {sequenceKind, "IntroSequence"},
                    {dialogKind, "Voice/M01_Intro"},
                    {dialogKind, "Voice/M01_Outro"},
                    {burnKind, nullptr},
                    {damageKind, nullptr},
                    {burnKind, nullptr}};
    for (const auto& t : triggers) {
        Entity* made = MakeFrom(t.kind, group);
        ASSERT_NE(made, nullptr);
        // The test guards the cast as well as the value: just the rows of types 5 and 6 have a
        // voice, and those are the ones made as dialog triggers.
        if (t.voice)
            static_cast<VKTiPhoneDialogTriggerEntity*>(made)->SetLangPath(t.voice);
    }
    auto* level = static_cast<VKTLevelParamsEntity*>(MakeFrom(Hold(new VKTLevelParamsTemplate)));
    ASSERT_NE(level, nullptr);
    level->soundTrack.Set("harbour");

    GameDataPreparation::SceneResources found;
    // Starts at the root, so it has to find the triggers one level down in their group as well as
    // the level parameters outside it.
    GameDataPreparation::CollectSceneResources(gEntityManager.GetRootEntity(), "mp3", found);
    // IntroSequence is absent, because its trigger names a sequence and not a voice file. The
    // others keep the order in which they were first met.
    EXPECT_EQ(Names(found.voices), (std::vector<std::string>{"Voice/M01_Intro", "Voice/M01_Outro"}));
    EXPECT_EQ(Names(found.effectTemplates), (std::vector<std::string>{"FX/Burn_Area", "FX/Acid_Area"}));
    // The level stores just the bare track name. The folder and the extension passed to the call
    // are added around it, so "harbour" with "mp3" gives this path.
    EXPECT_EQ(Names(found.music), (std::vector<std::string>{"iPhone/Music/harbour.mp3"}));
}

}  // namespace
