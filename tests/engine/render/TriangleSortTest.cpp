// The draw-order sort of triangles: its key comparison (qsort's form, no
// tie-break, NaN compares equal) and the order qsort leaves.

#include "render/TriangleSort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The two records differ in their indices as well as in their key, so the rows expecting 0 also
// show that the indices take no part in the comparison.
int Compare(float a, float b)
{
    const TriangleSortRecord first{{0, 1, 2}, a};
    const TriangleSortRecord second{{3, 4, 5}, b};
    return CompareTriangleSortKeys(&first, &second);
}

TEST(TriangleSortTest, KeysCompareByValueOnly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        int expected;
    };
    // The zero rows hold because IEEE -0 equals +0.
    const Case cases[] = {
        {1.0f, 2.0f, -1}, {2.0f, 1.0f, 1}, {3.0f, 3.0f, 0}, {-0.0f, 0.0f, 0},  {0.0f, -0.0f, 0},
        {nan, 1.0f, 0},   {1.0f, nan, 0},  {nan, nan, 0},   {-5.0f, 5.0f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.a << " against " << c.b;
}

TEST(TriangleSortTest, NearestVertexComesFirst)
{
    // Keys 4, 1, 9 must become 1, 4, 9; the record keyed 1 carried indices 3, 4, 5, so index 3 has
    // to lead afterwards.
    TriangleSortRecord records[] = {{{0, 1, 2}, 4.0f}, {{3, 4, 5}, 1.0f}, {{6, 7, 8}, 9.0f}};
    SortTriangles(records, 3);
    EXPECT_EQ(records[0].sortKey, 1.0f);
    EXPECT_EQ(records[1].sortKey, 4.0f);
    EXPECT_EQ(records[2].sortKey, 9.0f);
    EXPECT_EQ(records[0].indices[0], 3) << "the indices travel with their key";
    EXPECT_EQ(records[2].indices[2], 8);
}

}  // namespace
