/*
 * Checks how the template registry reads its stub list, finds and loads templates, and lets them
 * go again. Input comes in two ways: byte vectors assembled by the Append helpers and parsed
 * through ReadInfo, or JSON sources that a TemplateCooker turns into files, mounted as "templates"
 * and read by TemplateRegistry::Load. The registry and the mounts are process-wide state, so the
 * fixture clears both after each test. The last tests use the cooker alone and check what it
 * refuses.
 */
#include "SceneTestSupport.h"
#include "TemplateCooker.h"

#include "TemplateClasses.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityTemplateStub.h"
#include "scene/TemplateRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace scenetest;

namespace {

// Byte 0 tells the GUIDs of a test apart and gives them an order. Byte 15 is fixed and not zero,
// so even MakeGuid(0) is not the all-zero GUID.
GUID MakeGuid(uint8_t last)
{
    GUID guid;
    guid.bytes[0] = last;
    guid.bytes[15] = 0x40;
    return guid;
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The leading size counts what follows it, not itself: the name with its terminator, 16 GUID bytes
// and the 4-byte type. For "Tank" that is 5 + 16 + 4 = 25, so the record takes 29 bytes.
void AppendStub(std::vector<uint8_t>& out, const char* name, const GUID& guid, uint32_t type)
{
    AppendU32(out, uint32_t(std::strlen(name) + 1 + 16 + 4));
    out.insert(out.end(), name, name + std::strlen(name) + 1);
    out.insert(out.end(), guid.bytes, guid.bytes + 16);
    AppendU32(out, type);
}

void AppendGuid(std::vector<uint8_t>& out, const GUID& guid)
{
    out.insert(out.end(), guid.bytes, guid.bytes + 16);
}

// Hands the bytes straight to the registry's parser, so a test of the format needs no mounted
// folder. The result is the parser's own: false means the data was refused.
bool ReadInfo(const std::vector<uint8_t>& bytes)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return TemplateRegistry::ReadTemplateInfo(reader);
}

void WriteText(const std::string& path, const std::string& text)
{
    // The stream would not create missing folders itself. Binary mode keeps the text byte for byte
    // on every platform.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

using Scratch = testsupport::ScratchFolder;

// The values are chosen to differ from what an unread template reports, so tests can tell a real
// load from defaults. The box lists its minimum first and then its maximum, four numbers each,
// which puts Max.y at the sixth number, 1.
const char* const kCrateSource = R"({
  "class": "EntityTemplate",
  "guid": "11111111-2222-3333-4444-555555555501",
  "properties": {
    "Lua class": "Crate",
    "Static bounding box": [-0.5, 0, -0.5, 1, 0.5, 1, 0.5, 1],
    "Visible in tactical view": true,
    "Minimum quality level": "Medium",
    "Wireframe color": [10, 20, 30, 255, 2.0]
  }
})";

const char* const kMarkerSource = R"({
  "class": "EntityTemplate",
  "guid": "11111111-2222-3333-4444-555555555502",
  "properties": { "Sort offset": 3.5 }
})";

// Adds a scratch folder for sources and cooked files, and leaves the static registry and file
// system empty for the next test.
class TemplateRegistryTest : public SceneTest {
protected:
    void TearDown() override
    {
        // Shut-down order: the scene's entities first, then the registry.
        SceneTest::TearDown();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
    }
    // Cooks the two sources and mounts the result as "templates".
    void CookAndMount()
    {
        // The folder below "source" becomes part of the template's path: Props/Crate.json is later
        // found as "Props/Crate", and Marker.json in the root as "Marker".
        WriteText(scratch_ / "source/Props/Crate.json", kCrateSource);
        WriteText(scratch_ / "source/Marker.json", kMarkerSource);
        TemplateCooker cooker;
        // A failed ASSERT leaves only this helper, not the calling test. The callers therefore
        // check their template pointers for null before using them.
        ASSERT_TRUE(cooker.CookFolder(scratch_ / "source", scratch_ / "data/Templates")) << cooker.Error();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", (scratch_ / "data/Templates").c_str()));
        TemplateRegistry::Load(true);
    }

    Scratch scratch_;
};

TEST_F(TemplateRegistryTest, EmptyTemplateInfoGivesAnEmptyLoadedRegistry)
{
    // The layout is a stub count and the stubs, then the root folder: name length, GUID count,
    // folder count. Four zeros are thus a complete info of 16 bytes, which other tests reuse to
    // get an empty registry.
    std::vector<uint8_t> bytes;
    AppendU32(bytes, 0);  // no stubs
    AppendU32(bytes, 0);  // root: no name
    AppendU32(bytes, 0);  //       no stubs
    AppendU32(bytes, 0);  //       no folders
    ASSERT_TRUE(ReadInfo(bytes));
    EXPECT_TRUE(TemplateRegistry::IsLoaded());
    EXPECT_EQ(TemplateRegistry::GetStubCount(), 0);
    EXPECT_EQ(TemplateRegistry::FindStubByGUID(MakeGuid(1)), nullptr);
    EXPECT_EQ(TemplateRegistry::FindTemplateByName("Anything", TEMPLATELOAD_CREATE), nullptr);
    EXPECT_STREQ(TemplateRegistry::GetTemplateVariant().c_str(), "Default");
}

TEST_F(TemplateRegistryTest, FolderGuidNamingNoStubIsSkippedAndPathsIgnoreCaseAndSlashKind)
{
    // A folder record nests: name length, name, GUID count, GUIDs, folder count, then the child
    // folders in the same form. Here the root holds no GUIDs and one child.
    std::vector<uint8_t> bytes;
    AppendU32(bytes, 2);
    AppendStub(bytes, "Tank", MakeGuid(1), 0);
    AppendStub(bytes, "Jeep", MakeGuid(2), 0);
    AppendU32(bytes, 0);  // root
    AppendU32(bytes, 0);
    AppendU32(bytes, 1);
    const char units[] = "Units";
    // The length includes the terminator, so "Units" is written as 6 and six bytes follow.
    AppendU32(bytes, sizeof(units));
    bytes.insert(bytes.end(), units, units + sizeof(units));
    // The unknown GUID stands between two known ones. Tank comes after it, so finding Tank shows
    // that the skipped entry was still read past and did not end the list.
    AppendU32(bytes, 3);
    AppendGuid(bytes, MakeGuid(2));
    AppendGuid(bytes, MakeGuid(9));  // no such stub
    AppendGuid(bytes, MakeGuid(1));
    AppendU32(bytes, 0);
    ASSERT_TRUE(ReadInfo(bytes));

    EntityTemplateStub* tank = TemplateRegistry::FindStubByPath(nullptr, "Units/Tank");
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(TemplateRegistry::FindStubByPath(nullptr, "uNITS\\tANK"), tank);
    EXPECT_NE(TemplateRegistry::FindStubByPath(nullptr, "Units/Jeep"), nullptr);
    // The first miss has the right folder and a wrong name, the second a folder name that is only
    // the beginning of "Units". A partial match must not count.
    EXPECT_EQ(TemplateRegistry::FindStubByPath(nullptr, "Units/Truck"), nullptr);
    EXPECT_EQ(TemplateRegistry::FindStubByPath(nullptr, "Unit/Tank"), nullptr);
    char path[256];
    ASSERT_TRUE(tank->GetFullPath(path, sizeof(path)));
    EXPECT_STREQ(path, "Units/Tank");
    // The resource path puts the mount name in front of the full path. It is built from the names
    // alone, as nothing is mounted in this test.
    ASSERT_TRUE(tank->GetResourcePath(path, sizeof(path)));
    EXPECT_STREQ(path, "templates/Units/Tank");
}

TEST_F(TemplateRegistryTest, StubRecordsOutOfGuidOrderAreSortedNotMissed)
{
    ConsoleCapture console;
    std::vector<uint8_t> bytes;
    // The records come as 40, 20, 10, 30, which is neither ascending nor simply reversed. The
    // folder's own GUID list below is ascending and has no part in the disorder.
    AppendU32(bytes, 4);
    AppendStub(bytes, "D", MakeGuid(40), 0);
    AppendStub(bytes, "B", MakeGuid(20), 0);
    AppendStub(bytes, "A", MakeGuid(10), 0);
    AppendStub(bytes, "C", MakeGuid(30), 0);
    AppendU32(bytes, 0);
    AppendU32(bytes, 4);
    for (uint8_t g : {10, 20, 30, 40})
        AppendGuid(bytes, MakeGuid(g));
    AppendU32(bytes, 0);
    ASSERT_TRUE(ReadInfo(bytes));

    EXPECT_TRUE(console.Contains("not in GUID order"));
    for (uint8_t g : {10, 20, 30, 40})
        EXPECT_NE(TemplateRegistry::FindStubByGUID(MakeGuid(g)), nullptr) << int(g);
    // Checks that the name moved together with its GUID during sorting: "A" was the third record
    // and belongs to GUID 10.
    EXPECT_STREQ(TemplateRegistry::FindStubByGUID(MakeGuid(10))->GetFileName(), "A");
}

TEST_F(TemplateRegistryTest, CutTemplateInfoIsRefusedAndLeavesAnEmptyRegistry)
{
    // The stub record itself is complete and the data ends later, inside the root folder. A count
    // of 0 afterwards shows that the stub already read is dropped too, not left half registered.
    std::vector<uint8_t> bytes;
    AppendU32(bytes, 1);
    AppendStub(bytes, "Tank", MakeGuid(1), 0);
    AppendU32(bytes, 0);
    AppendU32(bytes, 5);  // five GUIDs promised, none present
    ConsoleCapture console;
    EXPECT_FALSE(ReadInfo(bytes));
    EXPECT_EQ(TemplateRegistry::GetStubCount(), 0);
    EXPECT_EQ(TemplateRegistry::FindStubByPath(nullptr, "Tank"), nullptr);

    std::vector<uint8_t> huge;
    // The count claims 268,435,456 records and no byte follows it. The read has to fail on the
    // missing data.
    AppendU32(huge, 0x10000000);  // far more records than bytes
    EXPECT_FALSE(ReadInfo(huge));
    EXPECT_EQ(TemplateRegistry::GetStubCount(), 0);
}

TEST_F(TemplateRegistryTest, SecondStubWithTheSameGuidIsNotRegistered)
{
    // The same empty info as four zero numbers, so the count starts at 0.
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ReadInfo(bytes));
    auto* first = new EntityTemplateStub;
    first->SetGUID(MakeGuid(5));
    auto* second = new EntityTemplateStub;
    second->SetGUID(MakeGuid(5));
    EXPECT_TRUE(TemplateRegistry::RegisterStub(first));
    // Both forms of a repeat are refused: the same object again, and another object with a GUID
    // already taken. The first registration stays in place.
    EXPECT_FALSE(TemplateRegistry::RegisterStub(first));
    EXPECT_FALSE(TemplateRegistry::RegisterStub(second));
    EXPECT_EQ(TemplateRegistry::FindStubByGUID(MakeGuid(5)), first);
    EXPECT_EQ(TemplateRegistry::GetStubCount(), 1);
    // A refused stub still belongs to the caller. Deleting it first also shows that its going does
    // not upset the registered stub with the same GUID, whose own deletion then brings the count
    // to 0.
    delete second;
    delete first;  // leaves the registry
    EXPECT_EQ(TemplateRegistry::GetStubCount(), 0);
}

TEST_F(TemplateRegistryTest, TemplateRoundTripsThroughTheCookerAndTheRegistry)
{
    CookAndMount();
    // A second cooker builds the template directly from the JSON text, with no file in between. It
    // is what the loaded one is measured against.
    TemplateCooker reference;
    std::unique_ptr<EntityTemplate> expected(reference.Build(kCrateSource, "Crate.json"));
    ASSERT_NE(expected, nullptr) << reference.Error();

    EntityTemplate* loaded = TemplateRegistry::FindTemplateByName("props/crate", TEMPLATELOAD_CREATE);

    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->LoadSucceeded());
    EXPECT_EQ(loaded->GetGUID(), expected->GetGUID());
    // Compares the two through their reflected properties, so a value lost or changed on the way
    // through the file shows here without a check of its own.
    EXPECT_TRUE(
        loaded->GetClassDescriptor()->ArePropertiesEqual(ToReflectedObject(loaded), ToReflectedObject(expected.get())));
    EXPECT_STREQ(loaded->GetLuaClass(), "Crate");
    // TEMPLATELOAD_FIND returns only what is already loaded, so getting the same pointer shows
    // that the lookups by name and by GUID share one template.
    EXPECT_EQ(TemplateRegistry::FindTemplateByGUID(expected->GetGUID(), TEMPLATELOAD_FIND), loaded);

    Entity* entity = gEntityManager.CreateEntity("Props/Crate", nullptr);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetLocalBoundingBox().Max.y, 1.0f);
    EXPECT_STREQ(entity->GetTemplateName(), "Crate");
    EXPECT_STREQ(entity->GetScriptClassName(), "Crate");
    char fullName[256];
    ASSERT_TRUE(entity->GetTemplateFullName(fullName, sizeof(fullName)));
    // The full name has the spelling of the cooked folder and file, although the template was
    // first asked for in lower case.
    EXPECT_STREQ(fullName, "Props/Crate");
    EXPECT_EQ(entity->GetTemplateGUID(), expected->GetGUID());
}

TEST_F(TemplateRegistryTest, CutTemplateFileFailsAndKeepsTheDefaults)
{
    // The steps of CookAndMount are written out because the file must be shortened after cooking
    // and before the template is read.
    WriteText(scratch_ / "source/Props/Crate.json", kCrateSource);
    TemplateCooker cooker;
    ASSERT_TRUE(cooker.CookFolder(scratch_ / "source", scratch_ / "data/Templates")) << cooker.Error();
    const std::string file = scratch_ / "data/Templates/Props/Crate.BinaryTemplate";
    // Keep the header and a few bytes of the property block.
    std::filesystem::resize_file(file, 16 + 4 + 4 + 6);
    ASSERT_TRUE(FileSystem::MountDirectory("templates", (scratch_ / "data/Templates").c_str()));
    TemplateRegistry::Load(true);
    ConsoleCapture console;

    // The file is read at this first request and not by Load, which is why a capture started after
    // Load still sees the error.
    EntityTemplate* loaded = TemplateRegistry::FindTemplateByName("Props/Crate", TEMPLATELOAD_CREATE);

    ASSERT_NE(loaded, nullptr);
    // A failed read still gives a template that counts as loaded, so a caller who needs the data
    // must ask LoadSucceeded. The source sets a Lua class and tactical visibility; null and false
    // below show that neither was taken over.
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_FALSE(loaded->LoadSucceeded());
    EXPECT_EQ(loaded->GetLuaClass(), nullptr);
    EXPECT_FALSE(loaded->IsVisibleInTacticalView());
    EXPECT_TRUE(
        console.Contains("EntityTemplate: the properties of template templates/Props/Crate are cut or corrupt"));
}

TEST_F(TemplateRegistryTest, TemplatesInUseSurviveReleaseAndUnusedOnesGo)
{
    CookAndMount();
    EntityTemplate* crate = TemplateRegistry::FindTemplateByName("Props/Crate", TEMPLATELOAD_CREATE);
    EntityTemplate* marker = TemplateRegistry::FindTemplateByName("Marker", TEMPLATELOAD_CREATE);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(marker, nullptr);
    // The entity makes the crate a template in use, while the marker has no entity. The
    // SafePointer only watches: it does not keep the marker alive and turns null when the marker
    // goes.
    Entity* entity = MakeFrom(crate);
    SafePointer<EntityTemplate> markerWatch(marker);

    TemplateRegistry::ReleaseAllTemplates();

    // The lookups use FIND because CREATE would load a missing template again and hide that it was
    // released.
    EXPECT_EQ(TemplateRegistry::FindTemplateByName("Props/Crate", TEMPLATELOAD_FIND), crate);
    EXPECT_EQ(TemplateRegistry::FindTemplateByName("Marker", TEMPLATELOAD_FIND), nullptr);
    EXPECT_EQ(markerWatch.Get(), nullptr);  // its referrers were let go

    // With its only entity gone the crate has no users, yet it can still be read because its stub
    // holds it. Only now can the stub's template be released.
    entity->Destroy();
    EXPECT_EQ(crate->GetUsageCount(), 0u);
    EXPECT_TRUE(TemplateRegistry::ReleaseStubTemplate(TemplateRegistry::FindStubByPath(nullptr, "Props/Crate")));
}

TEST_F(TemplateRegistryTest, TemplateInUseOutlivesTheRegistryUntilItsLastEntity)
{
    CookAndMount();
    EntityTemplate* marker = TemplateRegistry::FindTemplateByName("Marker", TEMPLATELOAD_CREATE);
    ASSERT_NE(marker, nullptr);
    Entity* entity = MakeFrom(marker);
    SafePointer<EntityTemplate> watch(marker);

    TemplateRegistry::Unload();

    // The stub's hold is gone, but the entity's use keeps the template alive, with its values
    // still readable.
    EXPECT_EQ(entity->GetTemplate(), marker);
    EXPECT_EQ(marker->GetSortOffset(), 3.5f);
    entity->Destroy();  // the last user deletes it
}

TEST_F(TemplateRegistryTest, AcquiredTemplateOutlivesItsStub)
{
    CookAndMount();
    EntityTemplate* acquired = TemplateRegistry::AcquireTemplateByName("Marker", TEMPLATELOAD_CREATE);
    ASSERT_NE(acquired, nullptr);
    EXPECT_EQ(acquired->GetReferenceCount(), 2u);  // the stub's and ours

    TemplateRegistry::Unload();

    // Unload gives up the stub's reference, so the count goes from 2 to 1. The last one belongs to
    // this test and must be given back below; the pointer must not be used after that.
    EXPECT_EQ(acquired->GetReferenceCount(), 1u);
    EXPECT_EQ(acquired->GetSortOffset(), 3.5f);
    acquired->ReleaseReference();
}

TEST_F(TemplateRegistryTest, OptimizedTemplateFilesOfOldVersionsOrNoTemplatesAddNothing)
{
    // The files start with a version and a template count. Old has version 41, which is refused;
    // Empty has the accepted version 42 and a count of 0.
    std::vector<uint8_t> old;
    AppendU32(old, 41);
    AppendU32(old, 0);
    std::vector<uint8_t> empty;
    AppendU32(empty, 42);
    AppendU32(empty, 0);
    ASSERT_TRUE(TemplateCooker::WriteHostFile(scratch_ / "scenes/Old.opt", old));
    ASSERT_TRUE(TemplateCooker::WriteHostFile(scratch_ / "scenes/Empty.opt", empty));
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", (scratch_ / "scenes").c_str()));
    // Gives a loaded but empty registry, so any stub added by the three calls would show in the
    // final count.
    ASSERT_TRUE(ReadInfo(std::vector<uint8_t>(16, 0)));
    ConsoleCapture console;

    TemplateRegistry::LoadOptimizedTemplates("Old", "scenes");
    TemplateRegistry::LoadOptimizedTemplates("Empty", "scenes");
    TemplateRegistry::LoadOptimizedTemplates("Missing", "scenes");

    EXPECT_TRUE(console.Contains("Wrong opt file version Old"));
    EXPECT_EQ(TemplateRegistry::GetStubCount(), 0);
}

// --- the cooker's refusals --------------------------------------------------------------

TEST(TemplateCookerTest, RefusesBadSources)
{
    // These tests have no fixture, so each registers the classes itself before the cooker looks
    // one up by name.
    RegisterTemplateCookingClasses();
    struct Case {
        const char* source;
        const char* message;
    };
    // Each message is only a fragment of the expected error text. Misspelled keys and property
    // names have to be refused rather than ignored, or a typing error would silently leave a
    // default in the cooked template.
    const Case cases[] = {
        {R"({"class": "NoSuchTemplate", "guid": "11111111-2222-3333-4444-555555555501"})", "no template class"},
        {R"({"class": "EntityTemplate"})", "\"guid\" must be a non-zero GUID"},
        {R"({"class": "EntityTemplate", "guid": "00000000-0000-0000-0000-000000000000"})", "non-zero GUID"},
        {R"({"class": "EntityTemplate", "guid": "11111111-2222-3333-4444-555555555501", "colour": 1})",
         "unknown key \"colour\""},
        {R"({"class": "EntityTemplate", "guid": "11111111-2222-3333-4444-555555555501",
             "properties": {"Sort ofset": 1}})",
         "Sort ofset"},
        {R"({"class": "EntityTemplate", "guid": "11111111-2222-3333-4444-555555555501", "type": 5000})",
         "\"type\" must be an entity type"},
    };
    for (const Case& c : cases) {
        // A new cooker for each case keeps the error text of one case from satisfying the next.
        TemplateCooker cooker;
        std::unique_ptr<EntityTemplate> made(cooker.Build(c.source, "case.json"));
        EXPECT_EQ(made, nullptr) << c.source;
        EXPECT_NE(cooker.Error().find(c.message), std::string::npos) << cooker.Error();
    }
}

TEST(TemplateCookerTest, RefusesARepeatedGuid)
{
    RegisterTemplateCookingClasses();
    Scratch scratch;
    // The same source is written twice, in different folders and under different names. GUIDs must
    // be unique over the whole cooked tree, not just within one folder.
    WriteText(scratch / "source/A.json", kMarkerSource);
    WriteText(scratch / "source/Sub/B.json", kMarkerSource);
    TemplateCooker cooker;
    EXPECT_FALSE(cooker.CookFolder(scratch / "source", scratch / "out"));
    EXPECT_NE(cooker.Error().find("is already used by"), std::string::npos) << cooker.Error();
}

}  // namespace
