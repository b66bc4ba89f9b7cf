#pragma once
// MeshHierarchy: the subobjects of a mesh (transforms with a rest-pose matrix
// relative to their parent), the bones that skin its vertices, and the named
// animation nodes that group subobjects into subtrees. Owned by the mesh
// template, built from its binary data, read-only while entities use it.
//
// Node 0 is the root of the node tree; nodes are stored in depth-first
// pre-order, so the i-th node the evaluation visits is node i. A node covers
// the subobjects [first, first + count), which contain its children's ranges.
//
// Binary form (part of the mesh template's class data), little-endian:
// | field            | size         | meaning                                            |
// |------------------|--------------|----------------------------------------------------|
// | S, B             | 4 + 4        | subobject count (at most 255), bone count           |
// | rest matrices    | S x 64       | local matrix of subobject i relative to its parent |
// | subobjects       | S x (4+L+2)  | name (u32 length L, L characters), parent u8 (255: |
// |                  |              | none), bone s8 (-1: not a bone)                     |
// | inverse binds    | B x 64       | model space to the rest space of bone k             |
// | N                | 4            | node count (present from data version 9 on)        |
// | nodes            | N x (4+L+20) | name, then i32 first, count, unused index, first   |
// |                  |              | child, next sibling (-1: none)                      |
//
// Reading checks every size against the bytes present and refuses (one
// console line, hierarchy left empty) what the evaluation could not run
// safely: more than 255 subobjects (the evaluation keeps 256 matrices, the
// last one the identity parent), parents and bones outside their arrays,
// node ranges outside the subobjects, and node trees that are not in
// depth-first pre-order (a node reached twice would overrun the per-node
// track lists).
//
// Threads: built on the loading thread, then read by the application thread.

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/text/NameString.h"

#include <cstdint>

class FileReader;
class FileWriter;

struct MeshSubobject {
    NameString name;
    uint8_t parent = 255;  // 255: hangs directly in the entity's model space
    int8_t bone = -1;      // palette index, -1: not a bone
};

struct MeshNode {
    NameString name;
    int32_t first = 0;
    int32_t count = 0;
    int32_t unusedIndex = -1;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
};

class MeshHierarchy {
public:
    // The evaluation's matrix buffer has 256 entries; the last is the
    // identity parent of top-level subobjects.
    static constexpr uint32_t kMaxSubobjects = 255;
    static constexpr uint8_t kNoParent = 255;
    // The first data version with the node part.
    static constexpr uint32_t kNodesVersion = 9;
    // Node trees deeper than this are refused (the evaluation recurses).
    static constexpr uint32_t kMaxNodes = 4096;

    MeshHierarchy() = default;
    ~MeshHierarchy() = default;
    MeshHierarchy(const MeshHierarchy&) = default;
    MeshHierarchy& operator=(const MeshHierarchy&) = default;

    // --- building ---------------------------------------------------------------------
    // Frees everything, then makes S identity rest matrices, B identity
    // inverse bind matrices and S unnamed subobjects. False (and empty) for
    // more than 255 subobjects.
    bool Resize(uint32_t subobjectCount, uint32_t boneCount);
    void Clear();
    void SetNodes(const DynArray<MeshNode>& nodes) { nodes_ = nodes; }
    void ClearNodes() { nodes_.Release(); }
    // Whether the arrays describe a hierarchy the evaluation can run: the
    // checks of Read. On false, why names the first fault.
    bool Validate(const char*& why) const;

    // --- file form ----------------------------------------------------------------------
    // False (logged, hierarchy empty) when the data is cut or refused.
    bool Read(FileReader& reader, uint32_t version);
    bool Write(FileWriter& writer) const;

    // --- queries ---------------------------------------------------------------------------
    uint32_t GetSubobjectCount() const { return uint32_t(subobjects_.Count()); }
    uint32_t GetBoneCount() const { return boneCount_; }
    uint32_t GetNodeCount() const { return uint32_t(nodes_.Count()); }
    // Linear searches by interned-name identity; -1 when absent.
    int FindSubobject(const NameString& name) const;
    int FindNode(const NameString& name) const;
    // Empties the list, then appends every non-empty subobject name in order.
    void ListSubobjectNames(DynArray<const char*>& list) const;

    const Matrix& GetRestMatrix(uint32_t i) const { return matrices_[int(i)]; }
    Matrix& RestMatrix(uint32_t i) { return matrices_[int(i)]; }
    const Matrix& GetInverseBindMatrix(uint32_t k) const { return matrices_[int(GetSubobjectCount() + k)]; }
    Matrix& InverseBindMatrix(uint32_t k) { return matrices_[int(GetSubobjectCount() + k)]; }
    const MeshSubobject& GetSubobject(uint32_t i) const { return subobjects_[int(i)]; }
    MeshSubobject& Subobject(uint32_t i) { return subobjects_[int(i)]; }
    const MeshNode& GetNode(uint32_t n) const { return nodes_[int(n)]; }
    const DynArray<MeshNode>& GetNodes() const { return nodes_; }

    bool operator==(const MeshHierarchy& other) const;

private:
    // Rest matrices first, inverse bind matrices after them.
    DynArray<Matrix> matrices_;
    DynArray<MeshSubobject> subobjects_;
    uint32_t boneCount_ = 0;
    DynArray<MeshNode> nodes_;
};
