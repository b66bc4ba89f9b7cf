/*
 * Orders triangle records by ascending float key through qsort.
 */
#include "render/TriangleSort.h"

#include <cstdlib>

int CompareTriangleSortKeys(const void* first, const void* second)
{
    const float a = static_cast<const TriangleSortRecord*>(first)->sortKey;
    const float b = static_cast<const TriangleSortRecord*>(second)->sortKey;
    // A difference cast to int would turn 0.25 against 0.5 into a tie; comparing gives -1.
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

void SortTriangles(TriangleSortRecord* records, size_t count)
{
    if (records && count > 1)
        std::qsort(records, count, sizeof(TriangleSortRecord), &CompareTriangleSortKeys);
}
