/*
 * Builds binary scenes, reads them back and checks what reaches gEntityManager, gSceneLightmaps
 * and the sequence reader. Tests either let WriteScene assemble the bytes or drive
 * BinarySceneWriter block by block in the order root, entities, sets, layers, walk map, sequences,
 * with an optional cloud map last. What a read produces lands in global state, so later reads in a
 * test start from what earlier ones left. The refusal tests damage a good file and expect Read to
 * fail with entities, walk map and cloud map as they were before.
 */
#include "SceneFileTestSupport.h"

#include "core/files/FileSystem.h"
#include "render/scene/SceneLightmaps.h"
#include "scene/EntityLayers.h"
#include "scene/EntitySet.h"
#include "scene/SceneEntity.h"
#include "scene/WalkMap.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace scenetest;

namespace {

// Keeps a copy of every block it is handed, so a test can tell a reader that was never called
// (blocks is empty) from one that got the wrong bytes.
class RecordingSequences : public SceneSequenceReader {
public:
    bool ReadSceneSequences(const uint8_t* data, uint32_t size) override
    {
        blocks.emplace_back(data, data + size);
        return true;
    }
    std::vector<std::vector<uint8_t>> blocks;
};

// The caller owns the returned map; the tests hold it in a unique_ptr, since writing it into a
// scene does not hand it over. Cell (1, 0) gets flags 0 as a mark to look for after a load, so the
// map must be large enough to have that cell.
WalkMap* MakeWalkMap(uint32_t width, uint32_t height)
{
    auto* walkMap = new WalkMap;
    walkMap->Create(width, height, Vector(-10, 0, -10, 1), 2.0f);
    walkMap->SetCellFlags(1, 0, 0);
    return walkMap;
}

// Crate yields only the property bytes of a record; the template GUID and the length in front of
// them are added by WriteScene or WriteEntityRecord. Tests whose scene refers to a crate from
// another record or a set must pass guid.
class BinarySceneTest : public SceneFileTest {
protected:
    // A crate named name at x.
    std::vector<uint8_t> Crate(const char* name, float x, const GUID& guid = GUID())
    {
        return EntityProperties(CrateTemplateGuid(), [&](Entity& entity) {
            entity.SetName(name);
            entity.SetGUID(guid);
            entity.SetLocalPosition(Vector(x, 0, 0, 1));
        });
    }
};

TEST_F(BinarySceneTest, MinimalSceneLoadsIntoTheRootAlone)
{
    // Later compared as a difference, so entities alive before the read do not matter.
    const uint32_t before = gEntityManager.GetLiveCount();
    BinarySceneStats stats;
    ASSERT_TRUE(Read(WriteScene({}, -40.0f), 3, nullptr, &stats));
    EXPECT_EQ(gEntityManager.GetLiveCount(), before);
    EXPECT_EQ(stats.entitiesCreated, 0u);
    EXPECT_EQ(gEntityManager.GetWalkMap(), nullptr);
    // The root's own properties were read, and its floor reached the grid.
    ASSERT_NE(SceneEntity::GetRoot(), nullptr);
    EXPECT_EQ(SceneEntity::GetRoot()->GetUniverseMinY(), -40.0f);
    EXPECT_EQ(gEntityManager.GetSectorGrid().GetCell(0, 0)->boxMin.y, -40.0f);
}

// The length in front of the properties lets the reader step over a record it cannot parse. The
// first record takes 16 bytes of GUID, 4 of length and 37 of garbage; a reader that moved on by
// anything but 57 would look for the second record in the wrong place and never put a crate at x =
// 3.
TEST_F(BinarySceneTest, RecordOfUnknownTemplateIsSkippedByItsLength)
{
    ConsoleCapture console;
    // 37 bytes that no template would parse, then a crate.
    std::vector<uint8_t> garbage(37, 0xEE);
    const std::vector<uint8_t> bytes =
        WriteScene({{MakeTestGuid(0x77, 0x01), garbage}, {CrateTemplateGuid(), Crate("Second", 3.0f)}});
    BinarySceneStats stats;
    ASSERT_TRUE(Read(bytes, 3, nullptr, &stats));
    EXPECT_EQ(stats.entityRecords, 2u);
    EXPECT_EQ(stats.recordsSkipped, 1u);
    EXPECT_EQ(stats.entitiesCreated, 1u);
    Entity* second = gEntityManager.FindEntityByName("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetGlobalPosition().x, 3.0f);
    EXPECT_TRUE(console.Contains("Unable to find template! Certain objects will be lost! Template GUID:"));
}

// A length of 0 is a valid record: the template alone is enough to make the entity, which names no
// parent and so hangs from the root.
TEST_F(BinarySceneTest, RecordWithoutPropertiesStillMakesTheEntity)
{
    const std::vector<uint8_t> bytes = WriteScene({{CrateTemplateGuid(), {}}});
    BinarySceneStats stats;
    ASSERT_TRUE(Read(bytes, 3, nullptr, &stats));
    EXPECT_EQ(stats.entitiesCreated, 1u);
    EXPECT_EQ(gEntityManager.GetRootEntity()->GetChildrenCount(), 1);
}

// All entities must exist before references are resolved, and OnPropertiesApplied must wait for
// both. The probe notes its target and parent at that call, so a reader that called it straight
// after each record would fail here even if the final pointers came out right.
TEST_F(BinarySceneTest, ForwardReferencesResolveBeforeOnPropertiesApplied)
{
    const GUID probeGuid = MakeTestGuid(0x10, 1);
    const GUID laterGuid = MakeTestGuid(0x10, 2);
    const GUID parentGuid = MakeTestGuid(0x10, 3);
    // The probe comes first and names two entities that come after it: its
    // target and its parent.
    std::vector<uint8_t> probe = EntityProperties(ProbeTemplateGuid(), [&](Entity& entity) {
        entity.SetName("Probe");
        entity.SetGUID(probeGuid);
    });
    // Patch the two references in the probe's bytes: written against
    // entities that do not exist yet, they are the GUIDs of later records.
    {
        // These temporary crates only lend their GUIDs to the probe's references, and must stay
        // alive until its properties have been written.
        Entity* target = MakeDetachedEntity(CrateTemplateGuid());
        Entity* parent = MakeDetachedEntity(CrateTemplateGuid());
        target->SetGUID(laterGuid);
        parent->SetGUID(parentGuid);
        probe = EntityProperties(ProbeTemplateGuid(), [&](Entity& entity) {
            entity.SetName("Probe");
            entity.SetGUID(probeGuid);
            static_cast<ProbeEntity&>(entity).target = target;
            entity.SetParent(parent);
        });
        // Destroyed before the scene is read, so the references can only be met by the entities of
        // the second and third records.
        target->Destroy();
        parent->Destroy();
    }
    const std::vector<uint8_t> bytes = WriteScene({{ProbeTemplateGuid(), probe},
                                                   {CrateTemplateGuid(), Crate("Target", 1.0f, laterGuid)},
                                                   {CrateTemplateGuid(), Crate("Parent", 2.0f, parentGuid)}});
    ASSERT_TRUE(Read(bytes));
    auto* loaded = dynamic_cast<ProbeEntity*>(gEntityManager.FindEntityByName("Probe"));
    ASSERT_NE(loaded, nullptr);
    Entity* target = gEntityManager.FindEntityByName("Target");
    Entity* parent = gEntityManager.FindEntityByName("Parent");
    ASSERT_TRUE(target && parent);
    EXPECT_TRUE(loaded->applied);
    EXPECT_EQ(loaded->targetWhenApplied, target);
    EXPECT_EQ(loaded->parentWhenApplied, parent);
    EXPECT_EQ(loaded->GetParent(), parent);
}

// The cuts run from the empty file to one byte short of the end, so they fall inside every block
// and on every border. A late cut comes after both crates, the set and the walk map have been
// given in full, yet none of them may remain. All cuts share one world, so each read also starts
// from what the last refusal left.
TEST_F(BinarySceneTest, CutFileIsRefusedAtEveryLengthAndLeavesNothingBehind)
{
    // A file with every block: entities, a set, layers, a walk map, sequences.
    BinarySceneWriter writer;
    SceneEntity root;
    writer.WriteRoot(root);
    // The writer takes counts apart from the records, so this one and the set count must match
    // what is written after them.
    writer.WriteEntityCount(2);
    const GUID first = MakeTestGuid(0x20, 1);
    const std::vector<uint8_t> a = Crate("A", 1.0f, first);
    const std::vector<uint8_t> b = Crate("B", 2.0f);
    writer.WriteEntityRecord(CrateTemplateGuid(), a.data(), uint32_t(a.size()));
    writer.WriteEntityRecord(CrateTemplateGuid(), b.data(), uint32_t(b.size()));
    writer.WriteSetCount(1);
    {
        EntitySet set;
        set.SetName("Pair");
        writer.WriteSet(set);
    }
    EntityLayerSystem layers;
    writer.WriteLayers(layers);
    std::unique_ptr<WalkMap> walkMap(MakeWalkMap(4, 3));
    writer.WriteWalkMap(walkMap.get());
    const uint8_t sequences[6] = {1, 2, 3, 4, 5, 6};
    writer.WriteSequences(sequences, sizeof(sequences));
    const std::vector<uint8_t> whole(writer.GetBytes().begin(), writer.GetBytes().end());

    // Taken once the blocks are written, so that whatever this test keeps alive itself, such as
    // root, belongs to the baseline.
    const uint32_t before = gEntityManager.GetLiveCount();
    ConsoleCapture console;
    RecordingSequences reader;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(Read(part, 3, &reader)) << "cut at " << cut;
        // ASSERT stops at the first bad length; anything left over would spoil the baseline for
        // all later cuts.
        ASSERT_EQ(gEntityManager.GetLiveCount(), before) << "cut at " << cut;
        ASSERT_TRUE(gEntityManager.GetEntitySets().IsEmpty()) << "cut at " << cut;
        ASSERT_EQ(gEntityManager.GetWalkMap(), nullptr) << "cut at " << cut;
    }
    // The last cut still holds 5 of the 6 sequence bytes, and even those must not be passed on:
    // the block has to be complete before the reader sees it.
    EXPECT_TRUE(reader.blocks.empty());
    // The whole file is accepted.
    ASSERT_TRUE(Read(whole, 3, &reader));
    EXPECT_EQ(gEntityManager.GetLiveCount(), before + 2);
    ASSERT_EQ(gEntityManager.GetEntitySets().Count(), 1);
    ASSERT_NE(gEntityManager.GetWalkMap(), nullptr);
    EXPECT_EQ(static_cast<WalkMap*>(gEntityManager.GetWalkMap())->GetCellFlags(1, 0), 0);
    ASSERT_EQ(reader.blocks.size(), 1u);
    EXPECT_EQ(reader.blocks[0], std::vector<uint8_t>(sequences, sequences + 6));
}

TEST_F(BinarySceneTest, InconsistentCountsAndLengthsAreRefused)
{
    struct Case {
        const char* name;
        uint32_t offsetFromRecords;  // where the bad word goes, counted from the entity count
        uint32_t value;
    };
    const std::vector<uint8_t> crate = Crate("C", 0.0f);
    const std::vector<uint8_t> good = WriteScene({{CrateTemplateGuid(), crate}});
    // The entity count sits right after the root block.
    SceneEntity root;
    // With nullptr the call only measures the root's properties; the 4 is the length word in front
    // of them.
    const uint32_t countAt = 4 + root.SerializeToBuffer(nullptr, SERIALIZEFLAG_OWN_CLASS_ONLY);
    // Offset 0 is the entity count itself; 4 + 16 steps over it and the first record's template
    // GUID to that record's length. 0xFFFFFFF0 also catches a bounds check that adds in 32 bits:
    // from position 100 the sum wraps to 84 and would seem to fit.
    const Case cases[] = {
        {"entity count far beyond the file", 0, 0x10000000u},
        {"record length beyond the file", 4 + 16, 0xFFFFFFF0u},
        {"record length one past the file", 4 + 16, uint32_t(good.size())},
    };
    const uint32_t before = gEntityManager.GetLiveCount();
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + countAt + c.offsetFromRecords, &c.value, 4);
        EXPECT_FALSE(Read(bad)) << c.name;
        EXPECT_EQ(gEntityManager.GetLiveCount(), before) << c.name;
    }
}

TEST_F(BinarySceneTest, WalkMapWithWrongMagicOrVersionIsRefused)
{
    std::unique_ptr<WalkMap> walkMap(MakeWalkMap(2, 2));
    const std::vector<uint8_t> good = WriteScene({}, -25.0f, walkMap.get());
    // The file ends with the 4-byte length of its empty sequences. Before that comes the walk map,
    // a 36-byte header and one byte for each of the 2 x 2 cells, so the block starts 44 bytes from
    // the end.
    const size_t walkMapAt = good.size() - 4 - (36 + 4);
    // The magic is at 0 and the version at 4. XOR with a nonzero value changes a byte whatever it
    // held, so the field is certain to differ from the good one.
    for (uint32_t field : {0u, 4u}) {
        std::vector<uint8_t> bad = good;
        bad[walkMapAt + field] ^= 0x5A;
        EXPECT_FALSE(Read(bad)) << "field at " << field;
        EXPECT_EQ(gEntityManager.GetWalkMap(), nullptr);
    }
    ASSERT_TRUE(Read(good));
    EXPECT_NE(gEntityManager.GetWalkMap(), nullptr);
}

// The two flags act independently of the rest of the scene: with neither set the read still
// succeeds. The three reads share one world, each starting with the walk map the last one left.
TEST_F(BinarySceneTest, LoadFlagsDecideWalkMapAndSequences)
{
    std::unique_ptr<WalkMap> walkMap(MakeWalkMap(3, 3));
    const std::vector<uint8_t> sequences = {9, 8, 7};
    const std::vector<uint8_t> bytes = WriteScene({}, -25.0f, walkMap.get(), sequences);
    RecordingSequences reader;

    // Bit 0 clear: a walk map installed before stays; bit 1 clear: no sequences.
    auto* existing = new WalkMap;
    existing->Create(1, 1, Vector(0, 0, 0, 1), 1.0f);
    // WalkMap::Delete goes along so that the manager can free the map when it is replaced. The
    // second read below does replace it, so existing must not be used after that.
    gEntityManager.SetWalkMap(existing, &WalkMap::Delete);
    ASSERT_TRUE(Read(bytes, 0, &reader));
    EXPECT_EQ(gEntityManager.GetWalkMap(), existing);
    EXPECT_TRUE(reader.blocks.empty());

    ASSERT_TRUE(Read(bytes, BINARYSCENELOAD_WALKMAP | BINARYSCENELOAD_SEQUENCES, &reader));
    auto* installed = static_cast<WalkMap*>(gEntityManager.GetWalkMap());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->GetWidth(), 3u);
    ASSERT_EQ(reader.blocks.size(), 1u);
    EXPECT_EQ(reader.blocks[0], sequences);

    // A scene without a walk map removes the installed one with bit 0.
    ASSERT_TRUE(Read(WriteScene({}), BINARYSCENELOAD_WALKMAP, &reader));
    EXPECT_EQ(gEntityManager.GetWalkMap(), nullptr);
}

// Membership is checked from both sides, in the set's list, where the order of adding is kept, and
// in the crate's own count of sets.
TEST_F(BinarySceneTest, SetsJoinTheirMembersAfterEveryEntityExists)
{
    const GUID a = MakeTestGuid(0x30, 1);
    const GUID b = MakeTestGuid(0x30, 2);
    BinarySceneWriter writer;
    SceneEntity root;
    writer.WriteRoot(root);
    writer.WriteEntityCount(2);
    const std::vector<uint8_t> first = Crate("A", 0.0f, a);
    const std::vector<uint8_t> second = Crate("B", 1.0f, b);
    writer.WriteEntityRecord(CrateTemplateGuid(), first.data(), uint32_t(first.size()));
    writer.WriteEntityRecord(CrateTemplateGuid(), second.data(), uint32_t(second.size()));
    writer.WriteSetCount(1);
    {
        // The members must be alive, under the GUIDs of the two records, while the set is written.
        // They are destroyed before the read, which leaves the loaded crates to be found.
        Entity* memberA = MakeDetachedEntity(CrateTemplateGuid());
        Entity* memberB = MakeDetachedEntity(CrateTemplateGuid());
        memberA->SetGUID(a);
        memberB->SetGUID(b);
        EntitySet set;
        set.SetName("Crates");
        set.SetGUID(MakeTestGuid(0x31, 1));
        set.AddEntity(memberA);
        set.AddEntity(memberB);
        writer.WriteSet(set);
        memberA->Destroy();
        memberB->Destroy();
    }
    EntityLayerSystem layers;
    writer.WriteLayers(layers);
    // An absent walk map and empty sequences are still written, because a file that stops before
    // these blocks is refused.
    writer.WriteWalkMap(nullptr);
    writer.WriteSequences(nullptr, 0);
    ASSERT_TRUE(Read(std::vector<uint8_t>(writer.GetBytes().begin(), writer.GetBytes().end())));
    // The set was named "Crates"; the lookup ignores case.
    EntitySet* set = gEntityManager.FindEntitySet("crates");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetMemberCount(), 2);
    EXPECT_EQ(set->GetMember(0), gEntityManager.FindEntityByName("A"));
    EXPECT_EQ(set->GetMember(1), gEntityManager.FindEntityByName("B"));
    EXPECT_EQ(gEntityManager.FindEntityByName("B")->GetSetsCount(), 1);
}

// A cloud map block after the sequences, as the scene cooker writes it.
std::vector<uint8_t> WithCloudMap(std::vector<uint8_t> scene, uint32_t size, const float rectangle[4])
{
    // CloudMapBytes covers the whole mip chain: for size 8 that is 64 + 16 + 4 + 1 = 85 bytes.
    const std::vector<uint8_t> texels(size_t(SceneLightmaps::CloudMapBytes(size)), 0x80);
    BinarySceneWriter writer;
    // EXPECT, because a failing ASSERT returns without a value and so needs a void function.
    EXPECT_TRUE(writer.WriteCloudMap(size, rectangle, texels.data()));
    scene.insert(scene.end(), writer.GetBytes().begin(), writer.GetBytes().end());
    return scene;
}

TEST_F(BinarySceneTest, CloudMapAfterTheSequencesReachesTheSceneEnvironment)
{
    // The order is min x, min z, max x, max z. All four differ, so a swapped pair would change the
    // projection compared below.
    const float rectangle[4] = {-30.0f, -20.0f, 50.0f, 60.0f};
    const std::vector<uint8_t> sequences = {9, 8, 7};
    const std::vector<uint8_t> bytes = WithCloudMap(
        WriteScene({{CrateTemplateGuid(), Crate("UnderClouds", 1.0f)}}, -25.0f, nullptr, sequences), 8, rectangle);
    RecordingSequences reader;
    BinarySceneStats stats;
    ASSERT_TRUE(Read(bytes, 3, &reader, &stats));
    EXPECT_TRUE(stats.cloudMap);
    ASSERT_EQ(reader.blocks.size(), 1u);
    EXPECT_EQ(reader.blocks[0], sequences);
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 8u);
    Matrix projection;
    Matrix textureProjection;
    SceneLightmaps::ComputeCloudProjections(rectangle, projection, textureProjection);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(VectorNear(gSceneLightmaps.GetCloudTextureProjection().v[row], textureProjection.v[row]));

    // Sequences the flags leave unread leave the cloud map behind them unread.
    const float other[4] = {0.0f, 0.0f, 10.0f, 10.0f};
    // The new map has size 4 against the 8 in place, which shows whether the block was taken. A
    // read that stops before it keeps the old map, unlike the complete read at the end of this
    // test.
    ASSERT_TRUE(Read(WithCloudMap(WriteScene({}, -25.0f, nullptr, sequences), 4, other), 0, &reader, &stats));
    EXPECT_FALSE(stats.cloudMap);
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 8u);
    // Without sequences the block follows the empty sequence length.
    ASSERT_TRUE(Read(WithCloudMap(WriteScene({}), 4, other), 0, nullptr, &stats));
    EXPECT_TRUE(stats.cloudMap);
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 4u);
    // A whole scene without a cloud map takes the last scene's away.
    ASSERT_TRUE(Read(WriteScene({}, -25.0f, nullptr, sequences), 3, &reader, &stats));
    EXPECT_FALSE(stats.cloudMap);
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 0u);
}

// A damaged block costs the whole scene and not just its clouds: the crate read before it must be
// gone, while the cloud map of the scene loaded earlier stays in place.
TEST_F(BinarySceneTest, DamagedCloudMapRefusesTheSceneBeforeAnyUpload)
{
    const float rectangle[4] = {-10.0f, -10.0f, 10.0f, 10.0f};
    const std::vector<uint8_t> scene = WriteScene({{CrateTemplateGuid(), Crate("Doomed", 1.0f)}});
    const std::vector<uint8_t> good = WithCloudMap(scene, 8, rectangle);
    const size_t blockAt = scene.size();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto withWord = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + blockAt + offset, &value, 4);
        return bad;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> stub = scene;
    stub.insert(stub.end(), {8, 0, 0});
    // The byte count must be exactly the mip chain of the size, 85 for size 8, so 84 fails and so
    // does 64. The block must also end the file: one byte less or more is refused, as is the stub
    // with 3 of the 24 header bytes.
    const Case cases[] = {
        {"size 6, no power of two", withWord(0, 6)},
        {"size 0", withWord(0, 0)},
        {"size beyond the largest map", withWord(0, SceneLightmaps::kMaxCloudMapSize * 2)},
        {"byte count one short of the mip chain", withWord(4, uint32_t(SceneLightmaps::CloudMapBytes(8) - 1))},
        {"byte count of level 0 only", withWord(4, 64)},
        {"texels cut by one byte", cut},
        {"a byte after the texels", longer},
        {"a header cut short", stub},
    };
    // Size 2 differs from the 8 in the good block, so a map that was uploaded and only then
    // refused would show.
    ASSERT_TRUE(Read(WithCloudMap(WriteScene({}), 2, rectangle)));
    ASSERT_EQ(gSceneLightmaps.GetCloudMapSize(), 2u);
    const uint32_t before = gEntityManager.GetLiveCount();
    ConsoleCapture console;
    for (const Case& c : cases) {
        BinarySceneStats stats;
        EXPECT_FALSE(Read(c.bytes, 3, nullptr, &stats)) << c.name;
        EXPECT_FALSE(stats.cloudMap) << c.name;
        EXPECT_EQ(gEntityManager.GetLiveCount(), before) << c.name;
        EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 2u) << c.name;
    }
    EXPECT_TRUE(console.Contains("the cloud map block is damaged"));
    ASSERT_TRUE(Read(good));
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 8u);
}

// Load takes the scene's name without its extension, so "Tiny" finds Tiny.BinaryScene in the
// mounted folder, while the message for a missing scene gives the mount and the name as they were
// asked for.
TEST_F(BinarySceneTest, LoadReadsTheFileOfTheMountAndNamesAMissingOne)
{
    const std::vector<uint8_t> bytes = WriteScene({{CrateTemplateGuid(), Crate("OnDisk", 4.0f)}});
    std::filesystem::create_directories(scratch_ + "/data/Scenes");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // Load opens the file.
    std::ofstream(scratch_ + "/data/Scenes/Tiny.BinaryScene", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", (scratch_ + "/data/Scenes").c_str()));
    ConsoleCapture console;
    EXPECT_FALSE(BinaryScene::Load(gEntityManager, "Nowhere", "scenes", 3, 0, nullptr));
    EXPECT_TRUE(console.Contains("Unable to open file for reading (scenes/Nowhere)"));
    ASSERT_TRUE(BinaryScene::Load(gEntityManager, "Tiny", "scenes", 3, 0, nullptr));
    EXPECT_NE(gEntityManager.FindEntityByName("OnDisk"), nullptr);
}

}  // namespace
