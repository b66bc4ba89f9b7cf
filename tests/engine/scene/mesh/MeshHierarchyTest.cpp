/*
 * Builds one small turret hierarchy, turns it into bytes in memory and reads those bytes back,
 * intact, cut short or spoilt. MakeTurret supplies the valid starting point, Bytes serializes it
 * and Read parses the result, so a test damages either the hierarchy before writing or the bytes
 * after it. A refused read has to return false and also leave the target without subobjects.
 */
#include "engine/scene/mesh/MeshTestSupport.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace meshtest;

namespace {

// The bytes are copied out while the writer is still alive, because the return value is built
// before the locals are destroyed.
std::vector<uint8_t> Bytes(const MeshHierarchy& hierarchy)
{
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    EXPECT_TRUE(hierarchy.Write(writer));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// Returns the parser's verdict instead of asserting it, so that the same helper serves data that
// must load and data that must be refused.
bool Read(const std::vector<uint8_t>& bytes, MeshHierarchy& out, uint32_t version = 42)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return out.Read(reader, version);
}

// Root (0), Body (1) under it, Turret (2) and Barrel (3) under Body; nodes
// "root" [0, 4) with child "turret" [2, 4).
MeshHierarchy MakeTurret()
{
    MeshHierarchy hierarchy;
    hierarchy.Resize(4, 2);
    const char* names[] = {"Root", "Body", "Turret", "Barrel"};
    // 255 stands for no parent; the other entries name a subobject with a lower index.
    const uint8_t parents[] = {255, 0, 1, 2};
    // -1 leaves a subobject without a bone. Bones 0 and 1 belong to Body and Turret, which matches
    // the palette size of 2 given to Resize.
    const int8_t bones[] = {-1, 0, 1, -1};
    for (uint32_t i = 0; i < 4; ++i) {
        hierarchy.Subobject(i).name = names[i];
        hierarchy.Subobject(i).parent = parents[i];
        hierarchy.Subobject(i).bone = bones[i];
        hierarchy.RestMatrix(i) = Translation(0, float(i), 0);
    }
    // Bone 1 is Turret, and -3 cancels the translations summed down its chain: 0 (Root) + 1 (Body)
    // + 2 (Turret).
    hierarchy.InverseBindMatrix(1) = Translation(0, -3, 0);
    DynArray<MeshNode> nodes;
    MeshNode root;
    root.name = "root";
    root.count = 4;
    // Links are positions in the node list, so the turret node has to be added second.
    root.firstChild = 1;
    nodes.Add(root);
    MeshNode turret;
    turret.name = "turret";
    turret.first = 2;
    turret.count = 2;
    turret.unusedIndex = 0;
    nodes.Add(turret);
    hierarchy.SetNodes(nodes);
    return hierarchy;
}

TEST(MeshHierarchyTest, BinaryFormRoundTripsAndFindsByName)
{
    const MeshHierarchy written = MakeTurret();
    MeshHierarchy read;
    ASSERT_TRUE(Read(Bytes(written), read));
    EXPECT_TRUE(read == written);
    EXPECT_EQ(read.FindSubobject("Turret"), 2);
    EXPECT_EQ(read.FindSubobject("Missing"), -1);
    EXPECT_EQ(read.FindNode("turret"), 1);
    DynArray<const char*> names;
    // The old entry must vanish: a list that was appended to would count 5 names, not 4.
    names.Add("stale");
    read.ListSubobjectNames(names);
    ASSERT_EQ(names.Count(), 4);
    EXPECT_STREQ(names[3], "Barrel");
}

TEST(MeshHierarchyTest, DataBeforeVersionNineHasNoNodes)
{
    MeshHierarchy noNodes = MakeTurret();
    // Without nodes the data ends in a zero node count, which can be cut off without touching
    // anything else.
    noNodes.ClearNodes();
    std::vector<uint8_t> bytes = Bytes(noNodes);
    bytes.resize(bytes.size() - 4);  // the node count is not in old data
    MeshHierarchy read;
    ASSERT_TRUE(Read(bytes, read, 8));
    EXPECT_EQ(read.GetNodeCount(), 0u);
    EXPECT_EQ(read.GetSubobjectCount(), 4u);
}

TEST(MeshHierarchyTest, EveryTruncationIsRefused)
{
    scenetest::ConsoleCapture console;
    const std::vector<uint8_t> bytes = Bytes(MakeTurret());
    // Stops one byte short of the full size, since the whole data would load.
    for (size_t length = 0; length < bytes.size(); ++length) {
        MeshHierarchy read;
        EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), read)) << length;
        EXPECT_EQ(read.GetSubobjectCount(), 0u);
    }
}

TEST(MeshHierarchyTest, RefusesWhatTheEvaluationCouldNotRunSafely)
{
    scenetest::ConsoleCapture console;
    struct Case {
        const char* what;
        std::function<void(MeshHierarchy&)> spoil;
    };
    // Each case breaks one field of a valid hierarchy, mostly by the smallest step past its limit:
    // parent 4 of 4 subobjects, bone 2 of 2, child link 2 of 2 nodes, and a range ending at 2 + 3
    // = 5.
    const std::vector<Case> cases = {
        {"a parent beyond the subobjects", [](MeshHierarchy& h) { h.Subobject(3).parent = 4; }},
        {"a bone beyond the palette", [](MeshHierarchy& h) { h.Subobject(3).bone = 2; }},
        {"a node range past the subobjects",
         [](MeshHierarchy& h) {
             DynArray<MeshNode> nodes = h.GetNodes();
             nodes[1].count = 3;
             h.SetNodes(nodes);
         }},
        {"a child link outside the node list",
         [](MeshHierarchy& h) {
             DynArray<MeshNode> nodes = h.GetNodes();
             nodes[1].firstChild = 2;
             h.SetNodes(nodes);
         }},
        {"a node reached twice (a sibling loop)",
         [](MeshHierarchy& h) {
             DynArray<MeshNode> nodes = h.GetNodes();
             nodes[1].nextSibling = 1;
             h.SetNodes(nodes);
         }},
    };
    for (const Case& c : cases) {
        MeshHierarchy spoilt = MakeTurret();
        c.spoil(spoilt);
        MeshHierarchy read;
        EXPECT_FALSE(Read(Bytes(spoilt), read)) << c.what;
        EXPECT_EQ(read.GetSubobjectCount(), 0u) << c.what;
    }
    EXPECT_TRUE(console.Contains("MeshHierarchy: the hierarchy data"));
}

TEST(MeshHierarchyTest, MoreThan255SubobjectsAreRefused)
{
    scenetest::ConsoleCapture console;
    // 256 subobjects would overrun the evaluation's 256 matrices (the last
    // one is the identity parent): the count alone refuses the data.
    std::vector<uint8_t> bytes = {0, 1, 0, 0, 0, 0, 0, 0};
    // The first four bytes hold 256 in little-endian order. 256 * 70 = 17920 zero bytes follow, so
    // that the count is what gets refused and not a lack of data.
    bytes.resize(bytes.size() + 256 * (64 + 6), 0);
    MeshHierarchy read;
    EXPECT_FALSE(Read(bytes, read));
    EXPECT_TRUE(console.Contains("more than 255 subobjects"));
    MeshHierarchy built;
    EXPECT_FALSE(built.Resize(256, 0));
    // 255 is the largest count allowed; its last index is 254, which keeps 255 free as the mark
    // for no parent.
    EXPECT_TRUE(built.Resize(255, 0));
}

}  // namespace
