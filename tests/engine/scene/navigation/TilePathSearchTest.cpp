// The tile path search on small text maps: shortest paths against a
// Dijkstra reference, unreachable goals with and without the strict option,
// goals in blocked regions, start failures, slicing, and the open list's cap.

#include "TextWalkMap.h"

#include "engine/scene/SceneTestSupport.h"
#include "scene/navigation/TilePathSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace navtest {
namespace {

constexpr float kDiagonal = 1.41421f;

// The cost of the cheapest 8-connected path between two cells (Dijkstra).
float ReferenceCost(const WalkMapCells& map, uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ)
{
    const int w = int(map.GetWidth());
    const int h = int(map.GetHeight());
    std::vector<float> cost(size_t(w * h), std::numeric_limits<float>::infinity());
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    cost[size_t(fromZ * uint32_t(w) + fromX)] = 0.0f;
    queue.push({0.0f, int(fromZ) * w + int(fromX)});
    while (!queue.empty()) {
        const auto [c, index] = queue.top();
        queue.pop();
        if (c > cost[size_t(index)])
            continue;
        const int x = index % w;
        const int z = index / w;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int nz = z + dz;
                if ((dx == 0 && dz == 0) || nx < 0 || nz < 0 || nx >= w || nz >= h)
                    continue;
                if ((map.GetCellFlags(uint32_t(nx), uint32_t(nz)) & 3) != 1)
                    continue;
                const float step = (dx != 0 && dz != 0) ? kDiagonal : 1.0f;
                const int next = nz * w + nx;
                if (c + step < cost[size_t(next)]) {
                    cost[size_t(next)] = c + step;
                    queue.push({c + step, next});
                }
            }
    }
    return cost[size_t(toZ * uint32_t(w) + toX)];
}

// The path's cost over its cells (the first point is the start position,
// on the start cell).
float PathCost(const DynArray<TilePathPoint>& path)
{
    float cost = 0.0f;
    for (int i = 1; i < path.Count(); ++i) {
        const int dx = std::abs(int(path[i].cellX) - int(path[i - 1].cellX));
        const int dz = std::abs(int(path[i].cellZ) - int(path[i - 1].cellZ));
        EXPECT_LE(dx, 1);
        EXPECT_LE(dz, 1);
        cost += (dx && dz) ? kDiagonal : 1.0f;
    }
    return cost;
}

// Runs a whole search; answers the path (empty without a result).
DynArray<TilePathPoint> Search(TilePathSearch& search, const WalkMapCells& map, const Vector& from, const Vector& to,
                               uint32_t options = 0, float maxCost = 400.0f)
{
    DynArray<TilePathPoint> path;
    if (!search.Start(&map, from, to, options, maxCost))
        return path;
    while (search.Step(2048) == 1) {}
    search.GetPath(path);
    return path;
}

TEST(TilePathSearchTest, FindsTheShortestPathThroughAMaze)
{
    const TextWalkMap map({
        "..........",
        ".########.",
        ".#......#.",
        ".#.####.#.",
        ".#.#..#.#.",
        ".#.#.##.#.",
        ".#.#....#.",
        ".#.######.",
        ".#........",
        "..........",
    });
    struct Case {
        Vector from;
        Vector to;
    };
    const Case cases[] = {
        {Vector(0, 0, 0, 1), Vector(9, 0, 9, 1)},
        {Vector(4, 0, 4, 1), Vector(0, 0, 9, 1)},  // out of the spiral's heart
        {Vector(2, 0, 2, 1), Vector(7, 0, 6, 1)},
        {Vector(9, 0, 0, 1), Vector(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.ToString());
        TilePathSearch search;
        const DynArray<TilePathPoint> path = Search(search, map, c.from, c.to);
        ASSERT_GE(path.Count(), 2);
        // From the start position to the goal's cell.
        EXPECT_EQ(path[0].ToVector(), c.from);
        EXPECT_EQ(path[path.Count() - 1].cellX, uint16_t(c.to.x));
        EXPECT_EQ(path[path.Count() - 1].cellZ, uint16_t(c.to.z));
        for (int i = 1; i < path.Count(); ++i)
            EXPECT_EQ(map.GetCellFlags(path[i].cellX, path[i].cellZ), 1);
        const float best =
            ReferenceCost(map, uint32_t(c.from.x), uint32_t(c.from.z), uint32_t(c.to.x), uint32_t(c.to.z));
        EXPECT_NEAR(PathCost(path), best, 1e-3f);
    }
}

TEST(TilePathSearchTest, PathPointsAreCellCornersAfterTheStartPosition)
{
    const TextWalkMap map = OpenMap(6, 3);
    TilePathSearch search;
    const DynArray<TilePathPoint> path = Search(search, map, Vector(0.8f, 0.5f, 1.1f, 1), Vector(4, 0, 1, 1));
    ASSERT_EQ(path.Count(), 4);  // start position, cells 2, 3, 4 of row 1
    EXPECT_EQ(path[0].x, 0.8f);
    EXPECT_EQ(path[0].y, 0.5f);
    EXPECT_EQ(path[0].cellX, 1);
    EXPECT_EQ(path[1].ToVector(), Vector(2, 0, 1, 1));
    EXPECT_EQ(path[3].ToVector(), Vector(4, 0, 1, 1));
}

// A walled-off goal: the path ends at the reached cell nearest the goal, or,
// strict, there is none.
TEST(TilePathSearchTest, UnreachableGoalSettlesForTheNearestReachedCellUnlessStrict)
{
    const TextWalkMap map({
        "........",
        "....####",
        "....#...",
        "....#...",
        "....####",
        "........",
    });
    TilePathSearch search;
    DynArray<TilePathPoint> path = Search(search, map, Vector(0, 0, 0, 1), Vector(6, 0, 2, 1));
    ASSERT_FALSE(path.IsEmpty());
    // Of the reached cells, (6, 0) is nearest the goal (distance 2).
    EXPECT_EQ(path[path.Count() - 1].cellX, 6);
    EXPECT_EQ(path[path.Count() - 1].cellZ, 0);

    path = Search(search, map, Vector(0, 0, 0, 1), Vector(6, 0, 2, 1), TILEPATH_STRICT_GOAL);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(search.HasResult());
}

// A goal inside a blocked region: its walkable border cells become goals and
// the nearest to the goal position wins; strict refuses to start.
TEST(TilePathSearchTest, GoalInABlockedRegionLeadsToItsNearestBorderCell)
{
    scenetest::ConsoleCapture console;
    const TextWalkMap map({
        "..........",
        "..........",
        "...####...",
        "...####...",
        "...####...",
        "..........",
        "..........",
    });
    TilePathSearch search;
    const DynArray<TilePathPoint> path = Search(search, map, Vector(0, 0, 6, 1), Vector(5.2f, 0, 3, 1));
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(path[path.Count() - 1].cellX, 7);
    EXPECT_EQ(path[path.Count() - 1].cellZ, 3);

    EXPECT_FALSE(search.Start(&map, Vector(0, 0, 6, 1), Vector(5.2f, 0, 3, 1), TILEPATH_STRICT_GOAL, 400.0f));
    EXPECT_TRUE(
        console.Contains("Cannot find path. Destination tile cannot be found at position 5.200000,0.000000,3.000000"));
    EXPECT_FALSE(search.HasResult());
}

TEST(TilePathSearchTest, StartMustLieOnTheMapAndNearAPassableCell)
{
    scenetest::ConsoleCapture console;
    const TextWalkMap map({
        "#######..",
        "#######..",
        "#######..",
    });
    TilePathSearch search;
    // Just off the map: no start, even with passable cells close by.
    EXPECT_FALSE(search.Start(&map, Vector(9.6f, 0, 1, 1), Vector(8, 0, 0, 1), 0, 400.0f));
    EXPECT_TRUE(
        console.Contains("Cannot find path. Source tile cannot be found at position 9.600000,0.000000,1.000000"));
    // On a blocked cell: the nearest passable cell within 5 is the start.
    ASSERT_TRUE(search.Start(&map, Vector(3, 0, 1, 1), Vector(8, 0, 2, 1), 0, 400.0f));
    EXPECT_EQ(search.GetStartCell(), TileCellId(7, 1));
    // Further than 5 cells from any passable cell: none.
    EXPECT_FALSE(search.Start(&map, Vector(0, 0, 1, 1), Vector(8, 0, 2, 1), 0, 400.0f));
    // Obstacle-covered cells are not passable.
    TextWalkMap covered = OpenMap(3, 1);
    covered.Set(1, 0, 'o');
    covered.Set(2, 0, 'o');
    covered.Set(0, 0, 'o');
    EXPECT_FALSE(search.Start(&covered, Vector(1, 0, 0, 1), Vector(2, 0, 0, 1), 0, 400.0f));
    EXPECT_FALSE(search.Start(nullptr, Vector(1, 0, 0, 1), Vector(2, 0, 0, 1), 0, 400.0f));
}

TEST(TilePathSearchTest, SameStartAndGoalCellGivesTheStartPositionAlone)
{
    const TextWalkMap map = OpenMap(4, 4);
    TilePathSearch search;
    const DynArray<TilePathPoint> path = Search(search, map, Vector(1.2f, 0, 1.1f, 1), Vector(0.9f, 0, 1.3f, 1));
    ASSERT_EQ(path.Count(), 1);
    EXPECT_EQ(path[0].ToVector(), Vector(1.2f, 0, 1.1f, 1));
}

// Maximum cost 0: only the start cell is taken.
TEST(TilePathSearchTest, ZeroMaximumCostTakesOnlyTheStartCell)
{
    const TextWalkMap map = OpenMap(8, 8);
    TilePathSearch search;
    DynArray<TilePathPoint> path = Search(search, map, Vector(1, 0, 1, 1), Vector(6, 0, 6, 1), 0, 0.0f);
    ASSERT_EQ(path.Count(), 1);
    EXPECT_EQ(search.GetResultCell(), TileCellId(1, 1));
    EXPECT_EQ(search.GetInsertionCount(), 1u);
    path = Search(search, map, Vector(1, 0, 1, 1), Vector(6, 0, 6, 1), TILEPATH_STRICT_GOAL, 0.0f);
    EXPECT_TRUE(path.IsEmpty());
}

// Slices of one cell give the same path as one long step.
TEST(TilePathSearchTest, SlicedSearchMatchesAWholeSearch)
{
    const TextWalkMap map({
        "............",
        ".##########.",
        "...........#",
        "#########..#",
        "............",
    });
    TilePathSearch whole;
    const DynArray<TilePathPoint> expected = Search(whole, map, Vector(0, 0, 0, 1), Vector(0, 0, 4, 1));

    TilePathSearch sliced;
    ASSERT_TRUE(sliced.Start(&map, Vector(0, 0, 0, 1), Vector(0, 0, 4, 1), 0, 400.0f));
    int slices = 0;
    while (sliced.Step(0) == 1)
        ++slices;
    EXPECT_GT(slices, 10);
    DynArray<TilePathPoint> path;
    ASSERT_TRUE(sliced.GetPath(path));
    ASSERT_EQ(path.Count(), expected.Count());
    for (int i = 0; i < path.Count(); ++i)
        EXPECT_EQ(path[i].ToVector(), expected[i].ToVector());
}

// A wide map whose goal is sealed off: the flood overflows the open list,
// which keeps its 1022 cheapest cells and says that it dropped some.
TEST(TilePathSearchTest, OpenListCapDropsTheCostliestAndReportsIt)
{
    scenetest::ConsoleCapture console;
    // From the middle, the searched region grows as a disc whose rim soon
    // holds more than 1022 cells.
    TextWalkMap map = OpenMap(480, 480);
    for (uint32_t i = 455; i <= 459; ++i) {
        map.Set(i, 455, '#');
        map.Set(i, 459, '#');
        map.Set(455, i, '#');
        map.Set(459, i, '#');
    }
    TilePathSearch search;
    ASSERT_TRUE(search.Start(&map, Vector(240, 0, 240, 1), Vector(457, 0, 457, 1), TILEPATH_STRICT_GOAL, 1e9f));
    int maxOpen = 0;
    while (search.Step(500) == 1)
        maxOpen = std::max(maxOpen, search.GetOpenCount());
    EXPECT_TRUE(search.WasTruncated());
    EXPECT_LE(maxOpen, TilePathSearch::kMaxOpenCells);
    EXPECT_FALSE(search.HasResult());
    EXPECT_EQ(console.Count("TilePathSearch: open list full"), 1);

    // Without the seal the same map still gives the best path.
    TextWalkMap open = OpenMap(300, 300);
    const DynArray<TilePathPoint> path = Search(search, open, Vector(0, 0, 0, 1), Vector(290, 0, 150, 1), 0, 1e9f);
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_NEAR(PathCost(path), ReferenceCost(open, 0, 0, 290, 150), 1e-2f);
}

}  // namespace
}  // namespace navtest
