#pragma once
// The draw-order sort of triangles: one record per triangle, keyed by the
// smallest squared distance from the sort's reference point to one of its
// vertices, sorted with the C library's qsort so the triangle with the
// nearest vertex comes first. Equal keys keep whatever order qsort leaves
// them in (there is no tie-break). Any thread.

#include <cstddef>
#include <cstdint>

struct TriangleSortRecord {
    uint16_t indices[3];  // the triangle's vertices, as in the mesh's index list
    float sortKey;
};

// The comparator of qsort over TriangleSortRecords: -1 when the first key is
// less than the second, +1 when it is greater, 0 otherwise (equal keys, -0.0
// against +0.0, and any comparison with a NaN key).
int CompareTriangleSortKeys(const void* first, const void* second);

// Sorts count records by ascending key.
void SortTriangles(TriangleSortRecord* records, size_t count);
