/*
 * Checks a grid of walkable cells three ways: mapping world positions to packed cell indices,
 * saving to and loading from a byte record, and marking cells covered by entities. The record
 * tests get their bytes from one helper and feed them back through Read, whole, cut short or with
 * four bytes overwritten. The obstacle test works on live entities instead, marking the map dirty
 * and then updating it before it looks at the flags.
 */
#include "SceneTestSupport.h"

#include "scene/WalkMap.h"

#include <cstring>
#include <vector>

using namespace scenetest;

namespace {

std::vector<uint8_t> Record(const WalkMap& walkMap)
{
    // Write with a null buffer only returns the size needed, so the first call sizes the vector
    // and the second fills it. The parentheses matter: braces would make a one-element vector
    // holding that size.
    std::vector<uint8_t> bytes(walkMap.Write(nullptr));
    walkMap.Write(bytes.data());
    return bytes;
}

TEST(WalkMapTest, GetCellFloorsSoPointsBeforeTheCornerLieOnNoCell)
{
    WalkMap walkMap;
    walkMap.Create(4, 3, Vector(10, 0, 20, 1), 2.0f);
    struct Case {
        float cellsAlongX;  // distance from the corner in cells
        float cellsAlongZ;
        uint32_t expected;
    };
    // Coordinates are rounded to the nearest cell: x = floor(d + 0.5).
    const Case cases[] = {
        {0.0f, 0.0f, 0u},
        {-0.4f, 0.0f, 0u},               // rounds to cell 0
        {-0.6f, 0.0f, WALKMAP_NO_CELL},  // rounds to -1
        {-1.4f, 0.0f, WALKMAP_NO_CELL},  // truncation would have said 0
        {-1.5f, 0.0f, WALKMAP_NO_CELL},
        {1.4f, 2.2f, 1u | (2u << 16)},
        {3.4f, 0.0f, 3u},
        {3.5f, 0.0f, WALKMAP_NO_CELL},  // x 4 is past the width
        {0.0f, 2.5f, WALKMAP_NO_CELL},  // z 3 is past the height
        {0.0f, -0.7f, WALKMAP_NO_CELL},
    };
    for (const Case& c : cases) {
        // Turns cell distances into world units with the corner (10, 20) and cell size 2, so 1.4
        // cells along x is 12.8. The height of 5 differs from the corner's 0 and must not affect
        // the result.
        const Vector position(10.0f + 2.0f * c.cellsAlongX, 5.0f, 20.0f + 2.0f * c.cellsAlongZ, 1.0f);
        EXPECT_EQ(walkMap.GetCell(position), c.expected) << c.cellsAlongX << ", " << c.cellsAlongZ;
    }
    // The reverse mapping gives the point the rounding centres on: 10 + 3 x 2 = 16 and 20 + 2 x 2
    // = 24.
    EXPECT_TRUE(VectorNear(walkMap.GetCellPosition(3, 2), Vector(16, 0, 24, 1)));
}

TEST(WalkMapTest, RecordRoundTripsAndDropsTheObstacleBit)
{
    WalkMap written;
    written.Create(3, 2, Vector(-4, 1, -6, 1), 0.5f);
    written.SetCellFlags(2, 1, 0);
    written.SetCellFlags(0, 1, WALKMAPCELL_WALKABLE | WALKMAPCELL_OBSTACLE | 0x40);
    const std::vector<uint8_t> bytes = Record(written);
    // A 36-byte header plus one byte for each of the 3 x 2 cells. Asserted, so the copy below
    // cannot read past a short record.
    ASSERT_EQ(bytes.size(), 36u + 6u);
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.data(), 4);
    EXPECT_EQ(magic, 0xD8340F9Cu);

    WalkMap read;
    ASSERT_EQ(read.Read(bytes.data(), uint32_t(bytes.size()), true), 42u);
    EXPECT_EQ(read.GetWidth(), 3u);
    EXPECT_EQ(read.GetHeight(), 2u);
    EXPECT_EQ(read.GetCellSize(), 0.5f);
    EXPECT_TRUE(VectorNear(read.GetCorner(), Vector(-4, 1, -6, 1)));
    EXPECT_EQ(read.GetCellFlags(2, 1), 0);
    // The run-time obstacle bit is never taken from a file; other bits are kept.
    EXPECT_EQ(read.GetCellFlags(0, 1), WALKMAPCELL_WALKABLE | 0x40);
    // Never set above, so this also shows that Create leaves cells walkable.
    EXPECT_TRUE(read.IsWalkable(1, 1));
}

TEST(WalkMapTest, ReadRefusesRecordsItCannotTrust)
{
    WalkMap source;
    source.Create(4, 4, Vector(0, 0, 0, 1), 1.0f);
    const std::vector<uint8_t> good = Record(source);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t value;
        // The cut cells case passes 51 bytes, one short of the 36 + 16 a 4 x 4 map needs.
        uint32_t available;  // bytes handed to Read (0: the whole record)
        // False in the last three cases: size and range checks must hold even when verification is
        // off.
        bool verify;
    };
    const float badSize = -1.0f;
    uint32_t badSizeBits;
    // Copies the float's bit pattern, since the table patches every field as a uint32_t; a cast
    // would convert the value.
    std::memcpy(&badSizeBits, &badSize, 4);
    const Case cases[] = {
        {"cut header", 0, 0xD8340F9Cu, 35, true},          {"cut cells", 0, 0xD8340F9Cu, 36 + 15, true},
        {"wrong magic", 0, 0x12345678u, 0, true},          {"wrong version", 4, 2u, 0, true},
        {"cells beyond the record", 8, 1000u, 0, false},   {"side beyond 65535", 8, 70000u, 0, false},
        {"negative cell size", 32, badSizeBits, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        WalkMap walkMap;
        // Differs from the source in both width and cell size, so a refused Read that had already
        // stored either would show.
        walkMap.Create(1, 1, Vector(0, 0, 0, 1), 3.0f);
        const uint32_t available = c.available ? c.available : uint32_t(bytes.size());
        EXPECT_EQ(walkMap.Read(bytes.data(), available, c.verify), 0u) << c.name;
        // A refused record leaves the map as it was.
        EXPECT_EQ(walkMap.GetWidth(), 1u) << c.name;
        EXPECT_EQ(walkMap.GetCellSize(), 3.0f) << c.name;
    }
    // Without verification a foreign magic is taken as it is.
    std::vector<uint8_t> foreign = good;
    foreign[0] ^= 0xFF;
    WalkMap walkMap;
    EXPECT_EQ(walkMap.Read(foreign.data(), uint32_t(foreign.size()), false), 36u + 16u);
}

class WalkMapObstacleTest : public SceneTest {};

TEST_F(WalkMapObstacleTest, ObstaclesMarkTheWalkableCellsTheyCoverAndDeadOnesDrop)
{
    WalkMap walkMap;
    walkMap.Create(10, 10, Vector(0, 0, 0, 1), 1.0f);
    walkMap.SetCellFlags(3, 3, 0);  // not walkable: never marked
    Entity* rock = Make(nullptr, "Rock");
    rock->SetLocalBoundingBox(BoundingBox4(Vector(-1.5f, 0, -1.5f, 1), Vector(1.5f, 2, 1.5f, 1)));
    rock->SetLocalPosition(Vector(3, 0, 3, 1));
    Entity* ghost = Make(nullptr, "Ghost");
    ghost->SetLocalPosition(Vector(8, 0, 8, 1));
    ghost->GhostModeOn();
    walkMap.AddObstacle(rock);
    walkMap.AddObstacle(ghost);
    walkMap.MarkDirty();
    walkMap.Update();
    EXPECT_FALSE(walkMap.IsDirty());
    // Cell corners 2..4 on both axes lie within 1.5 of (3, 3).
    for (uint32_t z = 0; z < 10; ++z) {
        for (uint32_t x = 0; x < 10; ++x) {
            const bool covered = x >= 2 && x <= 4 && z >= 2 && z <= 4 && !(x == 3 && z == 3);
            EXPECT_EQ((walkMap.GetCellFlags(x, z) & WALKMAPCELL_OBSTACLE) != 0, covered) << x << ", " << z;
        }
    }
    rock->Destroy();
    walkMap.MarkDirty();
    walkMap.Update();
    // The update dropped the destroyed rock; the ghost stays registered although it marked no
    // cell.
    EXPECT_EQ(walkMap.GetObstacleCount(), 1);
    // Exact equality shows the old obstacle bit was cleared and the walkable bit survived.
    EXPECT_EQ(walkMap.GetCellFlags(2, 2), WALKMAPCELL_WALKABLE);
}

}  // namespace
