#include "ContainerBuilder.h"

#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/resources/ResourceList.h"
#include "core/resources/ResourceManager.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// The logs are global because the factories and hooks are plain functions with no access to the
// fixture. SetUp clears them so that no test sees the entries of another.
std::vector<std::string> gLoadOrder;
std::vector<bool> gPreheatedAtOpen;
std::vector<std::string> gTemplates;

// A record that reads the file named like itself in "textures", the way the
// texture, sound and animation kinds do: open, announce the next, read.
class ListedResource : public Resource {
public:
    ListedResource(const char* name, int type) : Resource(name), type_(type) {}
    int GetType() const override { return type_; }
    void Preheat() override { FileSystem::RequestPreheat(GetName(), nullptr, "textures", 0); }
    // Order matters here. The name and the preheat state are logged before the open, because the
    // open takes a preheated stream. The next resource is announced after the open, when the
    // stream for this file is already taken, and before the read, so the next file is opened while
    // this one is read. A failed open returns early: the name is logged, but nothing is announced
    // from here.
    bool LoadData() override
    {
        gLoadOrder.push_back(GetName());
        gPreheatedAtOpen.push_back(FileSystem::HasPreheatedStream());
        FileReader reader(GetName(), nullptr, "textures");
        if (!reader.IsOpen())
            return false;
        gResourceManager.FinishPendingResource();
        data_.assign(reader.GetSize(), '\0');
        return reader.Read(data_.data(), uint32_t(data_.size()));
    }
    std::string data_;

private:
    int type_;
};

class ListedContainer : public ResourceContainer {
public:
    explicit ListedContainer(int type) : ResourceContainer(type) {}
    Resource* Create(const char* name, uint32_t) override { return new ListedResource(name, GetType()); }
};

ResourceContainer* MakeContainer(int type)
{
    return new ListedContainer(type);
}

bool PreloadTemplate(const char* name)
{
    gTemplates.push_back(name);
    return true;
}

// Appends in place, and the bound keeps one byte for the terminator, so a name too long for the
// buffer is cut. "basic.vsh" (9 characters) plus the 15 of the suffix needs 25 bytes. The name
// must already be terminated within size, or the subtraction would wrap.
void AdjustShaderName(char* name, size_t size)
{
    std::strncat(name, "#HARDWARE_DEPTH", size - std::strlen(name) - 1);
}

// The entry's parameter is left at its default, which the layout test expects to be stored as 0.
ResourceEntry Entry(const char* name, uint32_t flags = 0)
{
    ResourceEntry entry;
    entry.name_ = name;
    entry.flags_ = flags;
    return entry;
}

class ResourceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLoadOrder.clear();
        gPreheatedAtOpen.clear();
        gTemplates.clear();
        FileSystem::UnmountAll();
        ASSERT_TRUE(gPhysicalFileReader.Start());
        // The first letter of the name seeds the contents, so a.tex, b.tex and c.tex differ from
        // one another, while b.tex, boom.ogg and basic.vsh share the same bytes. A test that tells
        // files apart by content needs names with different first letters.
        for (const char* name : {"a.tex", "b.tex", "c.tex", "walk.anim", "boom.ogg", "font.fnt", "basic.vsh"})
            WriteHostFile(scratch_ / ("cooked/" + std::string(name)), MakeBytes(50000, uint32_t(name[0])));
        ContainerBuilder builder({});
        ASSERT_TRUE(builder.AddFolder(scratch_ / "cooked"));
        std::string error;
        ASSERT_TRUE(builder.Build(scratch_ / "textures.dat", error)) << error;
        ASSERT_TRUE(FileSystem::MountContainer("textures", (scratch_ / "textures.dat").c_str(), 8,
                                               kContainerHashMultiplier, 1));
        // "scenes" is the scratch folder itself, so a list saved there can be read or planted
        // directly as scratch_ / "Name.ResList".
        ASSERT_TRUE(FileSystem::MountDirectory("scenes", scratch_.Path().c_str()));
        for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type)
            ResourceManager::SetContainerFactory(type, &MakeContainer);
        ResourceList::SetTemplatePreloader(&PreloadTemplate);
        ResourceList::SetShaderNameAdjuster(&AdjustShaderName);
        ASSERT_TRUE(gResourceManager.Start(true));
    }
    // Undoes SetUp from the top down: the manager stops while its factories, hooks and mounts are
    // still in place, and the file reader stops last.
    void TearDown() override
    {
        gResourceManager.Stop();
        for (int type = 0; type < RESOURCE_TYPE_COUNT; ++type)
            ResourceManager::SetContainerFactory(type, nullptr);
        ResourceList::SetTemplatePreloader(nullptr);
        ResourceList::SetShaderNameAdjuster(nullptr);
        FileSystem::UnmountAll();
        gPhysicalFileReader.Stop();
    }

    // Saves the list under one fixed name, so a second call in a test replaces the first list.
    // Sync comes before the return because the tests read the logs right after it, and those have
    // no lock. A failed ASSERT leaves just this helper, and the calling test goes on.
    void Preload(const ResourceList& list)
    {
        ASSERT_TRUE(list.SaveToFile("Mission01", "ResList", "scenes", 0));
        gResourceManager.PreloadList("Mission01", "ResList", "scenes");
        gResourceManager.Sync();
    }

    // Both members are built anew for each test, so console_ already captures during SetUp and
    // holds no lines from earlier tests.
    ScratchFolder scratch_;
    ConsoleCapture console_;
};

}  // namespace

TEST_F(ResourceListTest, FileLayoutIsTheNineListsInOrder)
{
    ResourceList list;
    list.textures_.Add(Entry("a.tex", 0x20));
    list.videos_.Add(Entry("", 0));
    ASSERT_TRUE(list.SaveToFile("Layout", "ResList", "scenes", 0));
    // payload: Textures {1, "a.tex" (1, text, 0), parameter 0, flags 0x20},
    // six empty lists, Voices empty, Videos {1, empty name (0), 0, 0}.
    std::string expected;
    // Appends a 32-bit value low byte first, so 0x20 becomes 20 00 00 00.
    auto u32 = [&expected](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            expected += char(value >> shift);
    };
    u32(1);
    // The explicit length of 7 keeps the final zero, which a plain literal would lose. The octal
    // escape \1 ends before the 'a'; written as \x01a it would swallow that letter as a hex digit.
    expected += std::string("\1a.tex\0", 7);
    u32(0);
    u32(0x20);
    for (int i = 0; i < 7; ++i)
        u32(0);
    u32(1);
    expected += '\0';
    u32(0);
    u32(0);
    // The payload is copied out because the lambda writes to expected, which is then reused for
    // the leading size. Here that is 19 bytes for the textures, 28 for seven empty lists and 13
    // for the videos: 60 in all.
    const std::string payload = expected;
    expected.clear();
    u32(uint32_t(payload.size()));
    EXPECT_EQ(ReadHostFile(scratch_ / "Layout.ResList"), expected + payload);
}

TEST_F(ResourceListTest, PreloadsInTypeOrderAndSkipsTheCarriedLists)
{
    ResourceList list;
    list.textures_.Add(Entry("a.tex"));
    list.shaders_.Add(Entry("basic.vsh"));
    list.animations_.Add(Entry("walk.anim"));
    list.sounds_.Add(Entry("boom.ogg"));
    list.fonts_.Add(Entry("font.fnt"));
    list.streamableSounds_.Add(Entry("boom.ogg"));
    list.voices_.Add(Entry("a.tex"));
    list.videos_.Add(Entry("c.tex"));
    list.templates_.Add(Entry("Templates/Units/Tank.template"));
    list.templates_.Add(Entry("scenes/not-a-template"));
    Preload(list);
    // Shaders load before textures although the texture was added first. The adjusted shader name
    // has no file in the container, so its open fails, yet the attempt is logged. boom.ogg and
    // a.tex appear once each, as the streamable sound and voice lists add no load.
    EXPECT_EQ(gLoadOrder, (std::vector<std::string>{"basic.vsh#HARDWARE_DEPTH", "a.tex", "walk.anim", "boom.ogg"}));
    // The leading "Templates/" is removed before the preloader is called, and the entry without
    // that folder never reaches it.
    EXPECT_EQ(gTemplates, (std::vector<std::string>{"Units/Tank.template"}));
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_FONT, "font.fnt"), nullptr);
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_TEXTURE, "c.tex"), nullptr);
    Resource* texture = gResourceManager.FindResource(RESOURCE_TEXTURE, "a.tex");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_EQ(texture->GetReferenceCount(), 0u);  // loaded, held by nobody
    EXPECT_TRUE(console_.Contains("PreloadResources begin"));
    EXPECT_TRUE(console_.Contains("PreloadResources end. Time: "));
}

TEST_F(ResourceListTest, NextFileIsPreheatedAndTakenByItsOwnOpen)
{
    ResourceList list;
    list.textures_.Add(Entry("a.tex"));
    list.textures_.Add(Entry("b.tex"));
    list.textures_.Add(Entry("c.tex", 0x20));
    Preload(list);
    EXPECT_EQ(gLoadOrder, (std::vector<std::string>{"a.tex", "b.tex", "c.tex"}));
    // b and c were opened ahead while their predecessor was read.
    EXPECT_EQ(gPreheatedAtOpen, (std::vector<bool>{false, true, true}));
    for (const char* name : {"a.tex", "b.tex", "c.tex"}) {
        auto* record = static_cast<ListedResource*>(gResourceManager.FindResource(RESOURCE_TEXTURE, name));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->IsLoaded()) << name;
        EXPECT_EQ(record->data_, MakeBytes(50000, uint32_t(name[0]))) << name;
    }
    // The flags of a list entry end up on the resource made from it.
    EXPECT_EQ(gResourceManager.FindResource(RESOURCE_TEXTURE, "c.tex")->GetFlags() & 0x20, 0x20u);
    EXPECT_FALSE(console_.Contains("Preheated stream conflict"));
    EXPECT_FALSE(console_.Contains("not consumed"));
    EXPECT_FALSE(console_.Contains("Cannot preheat"));
    // Nothing follows c.tex, so no stream may be left open ahead at the end.
    EXPECT_FALSE(FileSystem::HasPreheatedStream());
}

TEST_F(ResourceListTest, SingleEntryAnnouncesNothingAndLoadedOnesAreNotAnnounced)
{
    ResourceList single;
    single.textures_.Add(Entry("a.tex"));
    Preload(single);
    ResourceList again;
    again.textures_.Add(Entry("b.tex"));
    again.textures_.Add(Entry("a.tex"));  // already loaded: not announced
    Preload(again);
    EXPECT_EQ(gLoadOrder, (std::vector<std::string>{"a.tex", "b.tex"}));
    // One entry comes from each preload. In the second, b.tex is first and so not preheated, and
    // a.tex is neither loaded again nor opened ahead, which would leave a stream nobody takes.
    EXPECT_EQ(gPreheatedAtOpen, (std::vector<bool>{false, false}));
    EXPECT_FALSE(FileSystem::HasPreheatedStream());
    EXPECT_FALSE(console_.Contains("Preheated stream conflict"));
}

TEST_F(ResourceListTest, EmptyListLogsOnlyBeginAndEnd)
{
    // Four zero bytes are a size of 0 with no payload, shorter than a saved list with nothing in
    // it, which still stores nine counts.
    WriteHostFile(scratch_ / "Empty.ResList", std::string(4, '\0'));
    gResourceManager.PreloadList("Empty", "ResList", "scenes");
    gResourceManager.Sync();
    EXPECT_TRUE(gLoadOrder.empty());
    EXPECT_EQ(console_.Count("PreloadResources"), 2);
}

TEST_F(ResourceListTest, MissingOrDamagedListIsReported)
{
    gResourceManager.PreloadList("Nowhere", "ResList", "scenes");
    // The size field claims 0x40 = 64 payload bytes, but four follow.
    WriteHostFile(scratch_ / "Cut.ResList", std::string("\x40\0\0\0\1\0\0\0", 8));
    gResourceManager.PreloadList("Cut", "ResList", "scenes");
    gResourceManager.Sync();
    EXPECT_TRUE(console_.Contains("Cannot preload resource list from scenes/Nowhere.ResList"));
    EXPECT_TRUE(console_.Contains("Cannot preload resource list from scenes/Cut.ResList"));
    EXPECT_TRUE(gLoadOrder.empty());
}
