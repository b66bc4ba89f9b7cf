/*
 * Checks the settings classes through their reflected properties, their binary payloads and their
 * files. Values go in as text or through setters, are serialized to memory or a scratch folder,
 * and are read into a second object that must compare equal. Broken files must leave the target
 * object as it was. Other tests follow a change outward, to the console, the language choice,
 * listeners and the renderer. Those hooks, like the console itself, are shared by the whole
 * process, so the tests that install them also remove them.
 */
#include "engine/core/files/TestSupport.h"

#include "core/base/GameConsole.h"
#include "core/config/GameConfig.h"
#include "core/config/Languages.h"
#include "core/config/ProjectConfig.h"
#include "core/config/UserSettings.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ScratchFolder;

// Error lines of the console while the test runs.
class ConfigTest : public ::testing::Test {
protected:
    // The console outlives the test. A frame suffix or a frame source left behind would show up in
    // the lines of later tests.
    void TearDown() override
    {
        gConsole.SetLogFrameInfo(LOGFRAMEINFO_DISABLED);
        gConsole.SetFrameCounterSource(nullptr);
    }
    bool Logged(const std::string& part) { return console_.Contains(part); }

    testsupport::ConsoleCapture console_;
};

// The descriptors are compared first, so the property comparison only runs on two objects of the
// same class.
bool Same(const RTTIPropertiesBase& a, const RTTIPropertiesBase& b)
{
    return a.GetClassDescriptor() == b.GetClassDescriptor() &&
           a.GetClassDescriptor()->ArePropertiesEqual(ToReflectedObject(&a), ToReflectedObject(&b));
}

// Formats a property by its reflected name. An unknown name yields a marker text, so the caller's
// comparison fails with the name in its message instead of following a null pointer.
std::string Text(const RTTIPropertiesBase& object, const char* property)
{
    const PropertyDescriptor* p = object.GetClassDescriptor()->FindProperty(property);
    if (!p)
        return "<missing " + std::string(property) + ">";
    char buffer[256];
    p->ToString(ToReflectedObject(&object), buffer, sizeof(buffer));
    return buffer;
}

// Parses text into a property. The name must exist, since the lookup result is used unchecked.
void SetText(RTTIPropertiesBase& object, const char* property, const char* text)
{
    object.GetClassDescriptor()->FindProperty(property)->FromString(ToReflectedObject(&object), text);
}

}  // namespace

TEST_F(ConfigTest, FreshSettingsHoldTheirDefaults)
{
    const GameConfig settings;
    // Values are compared in their text form, so floats carry six decimals. The volumes of -1 mean
    // that nothing has been chosen yet: ApplyDefaultVolumes fills them in later. Text language 12
    // is the index of the name "Default".
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Log frame info", "0"},       {"Mouse sensitivity", "1.000000"},
        {"Input mode", "4"},           {"Full screen mode", "1"},
        {"Music volume", "-1.000000"}, {"SFX volume", "-1.000000"},
        {"Voice volume", "-1.000000"}, {"Port", "9876"},
        {"EnableCloud", "1"},          {"Text language", "12"},
        {"Voice language", "1"},       {"Subtitle mode", "0"},
        {"Window width", "800"},       {"Window height", "500"},
        {"Use container files", "1"},  {"Push notifications", "0"},
    };
    for (const auto& [property, value] : expected)
        EXPECT_EQ(Text(settings, property), value) << property;
    EXPECT_EQ(settings.GetRendererConfig().GetQualityLevel(), 3u);
    EXPECT_EQ(settings.GetRendererConfig().GetShadowMapSize(), 2048u);
    EXPECT_TRUE(settings.UsesContainerFiles());
    EXPECT_TRUE(settings.IsGameMode());
    // The same question gets a different answer from the base configuration, which is not in game
    // mode.
    EXPECT_FALSE(EngineConfig().IsGameMode());
}

TEST_F(ConfigTest, UserSettingsPayloadIsCoreThenEngineThenGame)
{
    // Core 3 bytes; Engine 134 (path 1, input 9, full screen 1, renderer
    // config 37, volumes 12, network 5, language 9, debug 2, four empty
    // control rows 16 and a bool, console bool 1, key binds 4, history 8,
    // profilers 24, push 4); Game 9.
    GameConfig settings;
    // Gives the third Core byte a value other than its default 0, so that it can be recognized in
    // the payload.
    settings.SetLogFrameInfo(2);
    // A null buffer only measures. The total is 3 + 134 + 9 = 146 bytes, and any added, removed or
    // resized property in the three classes changes it.
    ASSERT_EQ(settings.SerializeToBuffer(nullptr, 0), 146u);
    std::vector<uint8_t> bytes(146);
    settings.SerializeToBuffer(bytes.data(), 0);
    EXPECT_EQ(bytes[2], 2);  // "Log frame info", the third Core value
    uint32_t width = 0;
    uint32_t height = 0;
    // The Game part starts at 3 + 134 = 137, which is not a multiple of four, hence memcpy. Width
    // takes 137 to 140, height 141 to 144, and the last byte is 145.
    std::memcpy(&width, &bytes[137], 4);
    std::memcpy(&height, &bytes[141], 4);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 500u);
    EXPECT_EQ(bytes[145], 1);
}

TEST_F(ConfigTest, SavedSettingsLoadBackEqualWithSignatureAndCrc)
{
    ScratchFolder folder;
    GameConfig settings;
    // The changes cover plain values as well as the growing parts: key binds, a control row and
    // the console history.
    SetText(settings, "Window width", "1024");
    SetText(settings, "Text language", "3");
    SetText(settings, "In game profilers", "F1000000");
    settings.SetKeyBind(30, "quit");
    settings.SetControlSecondary(CONTROLROW_KEYBOARD, 1, 7);
    settings.GetConsoleHistory().history.Add(OwnedText("help"));
    ASSERT_TRUE(SaveUserSettings(settings, folder.Path().c_str()));

    // size, signature of GameConfig, CRC, payload
    FILE* file = std::fopen((folder / "iPhoneConfig.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint32_t header[3] = {};
    ASSERT_EQ(std::fread(header, 4, 3, file), 3u);
    std::fclose(file);
    // The size counts the payload alone, without the 12 header bytes.
    EXPECT_EQ(header[0], settings.SerializeToBuffer(nullptr, 0));
    // The signature is computed for this object, with the same contents that were saved.
    EXPECT_EQ(header[1], settings.GetClassDescriptor()->GetLayoutSignature(ToReflectedObject(&settings)));

    GameConfig loaded;
    ASSERT_TRUE(LoadUserSettings(loaded, folder.Path().c_str()));
    // Compares the properties as a whole; the checks after it name a few values directly to make a
    // failure easier to read.
    EXPECT_TRUE(Same(loaded, settings));
    EXPECT_EQ(loaded.GetWindowWidth(), 1024u);
    ASSERT_EQ(loaded.GetKeyBinds().Count(), 1);
    EXPECT_STREQ(loaded.GetKeyBinds()[0].command.Get(), "quit");
}

TEST_F(ConfigTest, DamagedSettingsFileLeavesTheDefaults)
{
    ScratchFolder folder;
    GameConfig settings;
    SetText(settings, "Port", "1234");
    ASSERT_TRUE(SaveUserSettings(settings, folder.Path().c_str()));
    const std::string path = (folder / "iPhoneConfig.bin");
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // The header takes 12 bytes, so offset 20 is the ninth payload byte. Size and signature stay
    // intact and only the CRC can notice the change.
    std::fseek(file, 20, SEEK_SET);
    const int byte = std::fgetc(file);
    // Reading moved the position on by one. C also requires a repositioning call between a read
    // and a write on the same update stream.
    std::fseek(file, 20, SEEK_SET);
    // XOR with a single bit changes the byte whatever its value was.
    std::fputc(byte ^ 0x40, file);
    std::fclose(file);

    GameConfig loaded;
    EXPECT_FALSE(LoadUserSettings(loaded, folder.Path().c_str()));
    EXPECT_TRUE(Logged("SolidDeserializeFromFileReader - CRC check error!!!"));
    EXPECT_TRUE(Logged(folder.Path() + "/iPhoneConfig.bin is refused"));
    // Compared with a fresh object, so a refused payload must not leave even part of its values
    // behind.
    EXPECT_TRUE(Same(loaded, GameConfig()));

    // A settings file of an engine whose declarations differ.
    EngineConfig engineOnly;
    // Written under the same file name, so it replaces the damaged file. Its signature is that of
    // EngineConfig, and loading it as GameConfig stops at the signature check.
    ASSERT_TRUE(engineOnly.SaveToFile("iPhoneConfig", "bin", folder.Path().c_str(), 0x10));
    EXPECT_FALSE(LoadUserSettings(loaded, folder.Path().c_str()));
    EXPECT_TRUE(Logged("SolidDeserializeFromFileReader - magic check error!!!"));

    EXPECT_FALSE(LoadUserSettings(loaded, (folder / "missing").c_str()));
    EXPECT_TRUE(Same(loaded, GameConfig()));
}

TEST_F(ConfigTest, LoadedSettingsHandLogFrameInfoToTheConsole)
{
    // Static, so that the lambda can read it without a capture.
    static int frame = 0;
    gConsole.SetFrameCounterSource([](int& tick, int& f) {
        tick = 5;
        f = frame;
    });
    ScratchFolder folder;
    GameConfig settings;
    settings.SetLogFrameInfo(LOGFRAMEINFO_APPEND);
    ASSERT_TRUE(SaveUserSettings(settings, folder.Path().c_str()));
    GameConfig loaded;
    ASSERT_TRUE(LoadUserSettings(loaded, folder.Path().c_str()));
    // Changed after the load, so the expected 5/9 shows that the source is asked when a line is
    // printed.
    frame = 9;
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "line with frame");
    EXPECT_TRUE(Logged("line with frame [frame: 5/9]"));

    loaded.SetLogFrameInfo(LOGFRAMEINFO_DISABLED);
    // Announces the change by property name, after which the console drops the suffix.
    loaded.OnPropertyChanged("Log frame info");
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "line without frame");
    EXPECT_TRUE(Logged("line without frame"));
    // The line must be there, as checked above, but without a frame suffix.
    EXPECT_FALSE(Logged("line without frame [frame"));
}

TEST_F(ConfigTest, KeyBindsStaySortedAndNullCommandsUnbind)
{
    EngineConfig settings;
    // Bound in the order 30, 10, 20, while the checks below expect ascending key codes.
    settings.SetKeyBind(30, "c");
    settings.SetKeyBind(10, "a");
    settings.SetKeyBind(20, "b");
    ASSERT_EQ(settings.GetKeyBinds().Count(), 3);
    EXPECT_EQ(settings.GetKeyBinds()[0].keyCode, 10u);
    EXPECT_EQ(settings.GetKeyBinds()[2].keyCode, 30u);
    // Starting from 10, 20 and 30: null removes 20, null for the unbound 40 changes nothing, 10
    // gets a new command in place of its old one, and the empty string removes 30. Only 10
    // remains.
    settings.SetKeyBind(20, nullptr);
    settings.SetKeyBind(40, nullptr);
    settings.SetKeyBind(10, "again");
    settings.SetKeyBind(30, "");
    ASSERT_EQ(settings.GetKeyBinds().Count(), 1);
    EXPECT_EQ(settings.GetKeyBinds()[0].keyCode, 10u);
    EXPECT_STREQ(settings.GetKeyBinds()[0].command.Get(), "again");
    settings.RemoveAllKeyBinds();
    EXPECT_EQ(settings.GetKeyBinds().Count(), 0);
}

TEST_F(ConfigTest, ControlRowsGrowToTheColumnSet)
{
    EngineConfig settings;
    // Setting column 3 of an empty row creates columns 0 to 3; values that were not set read as 0.
    settings.SetControlSecondary(2, 3, 7);
    ASSERT_EQ(settings.GetControlRow(2).Count(), 4);
    EXPECT_EQ(settings.GetControl(2, 3).primary, 0u);
    EXPECT_EQ(settings.GetControl(2, 3).secondary, 7u);
    // Reading past the end of a row gives an empty control, and the size check below shows that it
    // does not grow the row.
    EXPECT_EQ(settings.GetControl(2, 9).secondary, 0u);
    settings.SetControlPrimary(CONTROLROW_EXTRA, 0, 1);  // in memory only
    EXPECT_EQ(settings.GetControl(CONTROLROW_EXTRA, 0).primary, 1u);
    // The four columns of row 2 take 8 bytes each, two 32-bit values, so the payload grows by 32.
    // The extra row adds nothing to it, although it now has a column.
    EXPECT_EQ(EngineConfig().SerializeToBuffer(nullptr, 0), settings.SerializeToBuffer(nullptr, 0) - 4 * 8);
    settings.ClearControls(2);
    EXPECT_EQ(settings.GetControlRow(2).Count(), 0);
    // Clearing also gives back the row's memory and does not just set its count to 0.
    EXPECT_EQ(settings.GetControlRow(2).Capacity(), 0);
}

TEST_F(ConfigTest, LanguageNamesMapBothWaysIncludingDefault)
{
    // name is looked up to get index, and back is the name that index gives in return. Lookup
    // ignores letter case, so "english" comes back as "English". Unknown, empty and null names
    // share index 11, whose name is empty.
    struct Row {
        const char* name;
        uint32_t index;
        const char* back;
    };
    const std::vector<Row> rows = {
        {"english", 1, "English"},
        {"Korean", 10, "Korean"},
        {"Default", 12, "Default"},
        {"Klingon", 11, ""},
        {"", 11, ""},
        {nullptr, 11, ""},
    };
    for (const Row& row : rows) {
        // A null name is replaced before it is streamed into the failure message.
        EXPECT_EQ(GetLanguageIndex(row.name), row.index) << (row.name ? row.name : "null");
        EXPECT_STREQ(GetLanguageName(row.index), row.back);
    }
    // An index past "Default" gives an empty string rather than null.
    EXPECT_STREQ(GetLanguageName(13), "");
}

TEST_F(ConfigTest, FontReplacementsRoundTripWithLanguageNamesAndLowerCaseOriginals)
{
    // One entry for "Default", one for Japanese, written and read through the
    // project settings' payload.
    ProjectConfig project;
    const PropertyDescriptor* list = project.GetClassDescriptor()->FindProperty("Font replacement");
    list->ResizeElements(ToReflectedObject(&project), 2);
    const ClassDescriptor* entryClass = FontReplacement::GetStaticClassDescriptor();
    // The elements exist only after the resize above, so their addresses are fetched here.
    void* first = list->GetElementObject(ToReflectedObject(&project), 0);
    void* second = list->GetElementObject(ToReflectedObject(&project), 1);
    entryClass->FindProperty("Language")->FromString(first, "Default");
    entryClass->FindProperty("Original")->FromString(first, "Arial");
    entryClass->FindProperty("Replacement")->FromString(first, "Helvetica");
    entryClass->FindProperty("Scale")->FromString(first, "0.5");
    entryClass->FindProperty("Language")->FromString(second, "japanese");
    entryClass->FindProperty("Original")->FromString(second, "Arial");
    entryClass->FindProperty("Replacement")->FromString(second, "Gothic");

    // The first call measures the payload and the second fills the buffer.
    std::vector<uint8_t> bytes(project.SerializeToBuffer(nullptr, 0));
    project.SerializeToBuffer(bytes.data(), 0);
    ProjectConfig loaded;
    ASSERT_TRUE(loaded.DeserializeFromMemory(bytes.data(), uint32_t(bytes.size()), 0));
    ASSERT_EQ(loaded.GetFontReplacements().Count(), 2);
    // Language names are matched without regard to case and held as indices: "Default" becomes 12
    // and "japanese" becomes 6.
    EXPECT_EQ(loaded.GetFontReplacements()[0].GetLanguage(), 12u);
    EXPECT_EQ(loaded.GetFontReplacements()[1].GetLanguage(), 6u);

    FontChoice choice;
    // The entry was written as "Arial" but is found as "arial", because originals are kept in
    // lower case. Lookups must therefore pass a lower-case name.
    ASSERT_TRUE(loaded.FindFontReplacement(12, NameString("arial"), choice));
    EXPECT_STREQ(choice.fontName.c_str(), "Helvetica");
    EXPECT_EQ(choice.scale, 0.5f);
    EXPECT_TRUE(loaded.FindFontReplacement(6, NameString("arial"), choice));
    EXPECT_STREQ(choice.fontName.c_str(), "Gothic");
    // Matching is by interned name: a name in other letter case is another name.
    EXPECT_FALSE(loaded.FindFontReplacement(12, NameString("Arial"), choice));
    // A failed search still fills in the choice: the requested font itself with neutral values,
    // replacing the "Gothic" left by the search before.
    EXPECT_STREQ(choice.fontName.c_str(), "Arial");
    EXPECT_EQ(choice.granularity, 1u);
    EXPECT_EQ(choice.maxSize, 0u);
}

TEST_F(ConfigTest, ProjectSettingsDefaultsCustomizationAndVolumes)
{
    ProjectConfig project;
    EXPECT_EQ(project.GetUIScreenWidth(), 1280.0f);
    EXPECT_EQ(project.GetUIScreenHeight(), 720.0f);
    EXPECT_EQ(project.GetSoundPoolMB(), 7u);
    EXPECT_EQ(project.GetWorldRange(), 2400.0f);
    EXPECT_EQ(project.GetWorldCell(), 40.0f);
    EXPECT_EQ(project.GetLanguageMask(), 0xFFFFFFFFu);
    EXPECT_STREQ(project.GetExecutableFileName(), "Default");
    EXPECT_EQ(project.GetMaxParticles(), 8192u);
    EXPECT_EQ(project.GetOutlineParams().colorHostile.r, 255);
    EXPECT_EQ(project.GetOutlineParams().softness, 0.5f);

    SetText(project, "Text language", "2");
    SetText(project, "Subtitle mode", "1");
    SetText(project, "Default music volume", "0.25");
    GameConfig settings;
    // Set before the defaults are applied, so it must survive them, while music and voice are
    // still at -1 and take the project's 0.25 and 1.0.
    settings.SetSFXVolume(0.75f);
    project.ApplyLanguageCustomization(settings);
    project.ApplyDefaultVolumes(settings);
    EXPECT_EQ(settings.GetTextLanguage(), 2u);
    EXPECT_EQ(settings.GetSubtitleMode(), 1);
    EXPECT_EQ(settings.GetMusicVolume(), 0.25f);
    EXPECT_EQ(settings.GetSFXVolume(), 0.75f);
    EXPECT_EQ(settings.GetVoiceVolume(), 1.0f);

    project.ReleaseData();
    // After the release the name is null, no longer "Default", so callers must not use it as text
    // without checking.
    EXPECT_EQ(project.GetExecutableFileName(), nullptr);
}

TEST_F(ConfigTest, ProjectSettingsAreRequired)
{
    ScratchFolder folder;
    ProjectConfig project;
    EXPECT_FALSE(LoadProjectConfig(project, folder.Path().c_str()));
    EXPECT_TRUE(Logged("LoadProjectConfig: cannot read"));

    SetText(project, "Default scene", "Demo");
    SetText(project, "World cell", "25");
    // The name already contains its extension, so none is passed.
    ASSERT_TRUE(project.SaveToFile("Project.ConfigBin", nullptr, folder.Path().c_str(), 0));
    ProjectConfig loaded;
    ASSERT_TRUE(LoadProjectConfig(loaded, folder.Path().c_str()));
    EXPECT_STREQ(loaded.GetDefaultScene(), "Demo");
    EXPECT_EQ(loaded.GetWorldCell(), 25.0f);
    EXPECT_TRUE(Same(loaded, project));

    // Settings that make no world (or a grid of more cells than memory
    // holds, or positions a float no longer tells apart) or no UI screen are
    // refused at load.
    const struct {
        // Zero and negative values are the plain cases. "nan" makes every ordered comparison
        // false, so a test such as "range <= 0" alone would let it through. 1e-30 is positive but
        // would cut the world into an absurd number of cells, and 3e38 is still a finite float.
        const char* property;
        const char* value;
        const char* logged;
    } refusals[] = {
        {"World cell", "0", "makes no world"},
        {"World cell", "-25", "makes no world"},
        {"World range", "-2400", "makes no world"},
        {"World range", "nan", "makes no world"},
        {"World cell", "1e-30", "makes no world"},
        {"World range", "3e38", "makes no world"},
        {"UI screen width", "0", "gives the UI no screen"},
        {"UI screen width", "-1280", "gives the UI no screen"},
        {"UI screen height", "0", "gives the UI no screen"},
    };
    for (const auto& [property, value, logged] : refusals) {
        // Starts from the defaults, so the one property set below is the only reason for a
        // refusal.
        ProjectConfig broken;
        SetText(broken, property, value);
        ASSERT_TRUE(broken.SaveToFile("Project.ConfigBin", nullptr, folder.Path().c_str(), 0));
        // A copy of settings that differ from the defaults ("Demo", 25), so the comparison below
        // can tell untouched values from ones that were reset.
        ProjectConfig refused = loaded;
        EXPECT_FALSE(LoadProjectConfig(refused, folder.Path().c_str())) << property << " " << value;
        EXPECT_TRUE(Logged(logged)) << property << " " << value;
        EXPECT_TRUE(Same(refused, loaded)) << "refused settings must leave the old values: " << property;
    }
}

TEST_F(ConfigTest, ProjectChangesReachTheLanguageChoiceAndListeners)
{
    // Static, so the handler can count without capturing anything.
    static int choices = 0;
    struct Listener : ProjectConfigListener {
        std::vector<std::string> names;
        // A null name reports a change of unknown extent and is recorded as "*".
        void OnProjectConfigChanged(ProjectConfig&, const char* name) override { names.push_back(name ? name : "*"); }
    } listener;
    ProjectConfig::SetLanguageChoiceHandler([] { ++choices; });
    ProjectConfig project;
    // The listener is declared before the project and so destroyed after it; the project never
    // holds a pointer to a dead listener.
    project.AddListener(&listener);
    project.OnPropertyChanged("Default language");
    project.OnPropertyChanged("World cell");
    project.OnPropertyChanged(nullptr);
    // The handler belongs to the class and not to this object, so it would stay installed after
    // the test.
    ProjectConfig::SetLanguageChoiceHandler(nullptr);
    // "Default language" and the null name trigger the choice, "World cell" does not. The listener
    // hears of all three, in order.
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(listener.names, (std::vector<std::string>{"Default language", "World cell", "*"}));
}

TEST_F(ConfigTest, RendererSettingsApplyOnQualityChanges)
{
    static int applied = 0;
    // Installed on the class, so it serves any container until it is set back to null below.
    RendererConfigContainer::SetApplyRendererSettings([] { ++applied; });
    RendererConfigContainer renderer;
    renderer.OnPropertyChanged("GFX quality level");
    renderer.OnPropertyChanged("VSync");
    renderer.OnPropertyChanged(nullptr);
    RendererConfigContainer::SetApplyRendererSettings(nullptr);
    // The quality level and the null name apply the settings; "VSync" alone does not, which leaves
    // 2 of 3 calls.
    EXPECT_EQ(applied, 2);
}
