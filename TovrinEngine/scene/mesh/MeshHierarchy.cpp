/*
 * Loads, checks, saves, searches and compares a mesh's hierarchy: subobjects, palette bones and a
 * tree of animation nodes. One matrix array serves both kinds, subobject matrices first and bone
 * matrices after them, so its length is always tied to the two counts. Reading sizes the arrays
 * from counts checked against the bytes left, fills them and then validates every index, so a
 * failed read leaves an empty hierarchy. Writing produces the same field order but does not
 * validate.
 */
#include "scene/mesh/MeshHierarchy.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"

namespace {

constexpr int kDataChannel = CHANNEL_DATA;
// Sixteen 4-byte floats, the size ReadMatrices takes for one matrix; the size check in Read relies
// on the two agreeing.
constexpr uint32_t kMatrixBytes = 64;
// Name length word and the parent and bone bytes.
constexpr uint32_t kMinimumSubobjectBytes = 4 + 2;
// Name length word and five i32.
constexpr uint32_t kMinimumNodeBytes = 4 + 20;

// Fills the matrices in order and stops at the first short read, leaving the earlier ones already
// overwritten; Read clears the hierarchy in that case. With a count of 0 the pointer is not
// touched.
bool ReadMatrices(FileReader& reader, Matrix* matrices, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        float elements[16];
        if (!reader.Read(elements, sizeof(elements)))
            return false;
        for (int row = 0; row < 4; ++row)
            matrices[i].v[row] =
                Vector(elements[row * 4], elements[row * 4 + 1], elements[row * 4 + 2], elements[row * 4 + 3]);
    }
    return true;
}

// Row by row, x to w, the order in which ReadMatrices takes the sixteen floats back.
bool WriteMatrix(FileWriter& writer, const Matrix& m)
{
    for (const Vector& row : m.v) {
        const float elements[4] = {row.x, row.y, row.z, row.w};
        if (!writer.Write(elements, sizeof(elements)))
            return false;
    }
    return true;
}

}  // namespace

// Drops all former content, nodes included, so nodes must be filled in after this call. When the
// subobject count is over the limit the hierarchy stays empty.
bool MeshHierarchy::Resize(uint32_t subobjectCount, uint32_t boneCount)
{
    Clear();
    if (subobjectCount > kMaxSubobjects)
        return false;
    // Bones without subobjects still get their matrices: the file form carries
    // them, and a reader must never write past what was allocated.
    matrices_.Resize(int(subobjectCount + boneCount));
    for (Matrix& m : matrices_)
        m = Matrix::ONE;
    subobjects_.Resize(int(subobjectCount));
    boneCount_ = boneCount;
    return true;
}

void MeshHierarchy::Clear()
{
    matrices_.Release();
    subobjects_.Release();
    nodes_.Release();
    boneCount_ = 0;
}

// Stops at the first broken rule and points why at a phrase that completes "the hierarchy data
// ..." in Read's message. On success why is left as it was.
bool MeshHierarchy::Validate(const char*& why) const
{
    const uint32_t s = GetSubobjectCount();
    if (s > kMaxSubobjects) {
        why = "has more than 255 subobjects";
        return false;
    }
    for (const MeshSubobject& subobject : subobjects_) {
        if (subobject.parent != kNoParent && subobject.parent >= s) {
            why = "has a subobject whose parent is not a subobject";
            return false;
        }
        // Only a bone index of 0 or more is checked; a negative one passes as it is.
        if (subobject.bone >= 0 && uint32_t(subobject.bone) >= boneCount_) {
            why = "has a subobject whose bone is not in the palette";
            return false;
        }
    }
    const int n = nodes_.Count();
    if (uint32_t(n) > kMaxNodes) {
        why = "has more animation nodes than an evaluation can visit";
        return false;
    }
    for (const MeshNode& node : nodes_) {
        // The sum is made in 64 bits so that a large first and count cannot wrap to a small value.
        // With 5 subobjects, first 3 and count 2 pass (3 + 2 = 5), while count 3 fails.
        if (node.first < 0 || node.count < 0 || int64_t(node.first) + node.count > int64_t(s)) {
            why = "has an animation node whose subobjects are outside the hierarchy";
            return false;
        }
        // -1 ends a child or sibling list. This range check must come before the walk below, which
        // indexes nodes_ with these links.
        if (node.firstChild < -1 || node.firstChild >= n || node.nextSibling < -1 || node.nextSibling >= n) {
            why = "has an animation node that links outside the node list";
            return false;
        }
    }
    if (n == 0)
        return true;
    // Walk the tree as the evaluation does (node 0, then each node's children
    // through their sibling links): the k-th node reached must be node k.
    DynArray<int32_t> pending;  // the next child to enter, per open node
    int32_t visited = 1;
    pending.Add(nodes_[0].firstChild);
    while (!pending.IsEmpty()) {
        const int32_t child = pending[pending.Count() - 1];
        if (child < 0) {
            pending.RemoveAt(pending.Count() - 1);
            continue;
        }
        // Also what ends the walk on cyclic links: a link back to a node already entered is lower
        // than visited and fails here. For example, if node 1 names node 1 as its next sibling,
        // visited is already 2 when that link is reached.
        if (child != visited) {
            why = "has animation nodes that are not in depth-first order";
            return false;
        }
        ++visited;
        // The open entry moves on to the sibling before the child's own list goes on top, so the
        // whole subtree is walked first. If node 0 has children 1 and 3 and node 1 has child 2,
        // the order is 1, 2, 3.
        pending[pending.Count() - 1] = nodes_[child].nextSibling;
        pending.Add(nodes_[child].firstChild);
    }
    return true;
}

bool MeshHierarchy::Read(FileReader& reader, uint32_t version)
{
    Clear();
    uint32_t s = 0;
    uint32_t b = 0;
    // The reason reported for any failed read; the checks below replace it with a more exact one.
    const char* why = "is cut";
    bool ok = reader.ReadValue(s) && reader.ReadValue(b);
    if (ok && s > kMaxSubobjects) {
        ok = false;
        why = "has more than 255 subobjects";
    }
    // Computed in 64 bits so that a huge bone count cannot wrap and slip past the check. With 2
    // subobjects and 3 bones, 5 x 64 + 2 x 6 = 332 bytes must remain before anything is allocated.
    const uint64_t matrixBytes = (uint64_t(s) + b) * kMatrixBytes;
    if (ok && matrixBytes + uint64_t(s) * kMinimumSubobjectBytes > reader.GetRemaining()) {
        ok = false;
        why = "claims more matrices than it holds";
    }
    ok = ok && Resize(s, b);
    ok = ok && ReadMatrices(reader, matrices_.Data(), s);
    for (uint32_t i = 0; ok && i < s; ++i) {
        MeshSubobject& subobject = subobjects_[int(i)];
        ok = subobject.name.Read(reader) && reader.ReadValue(subobject.parent) && reader.ReadValue(subobject.bone);
    }
    // In the data the bone matrices follow the subobject records, but in memory they go straight
    // after the s subobject matrices.
    ok = ok && ReadMatrices(reader, matrices_.Data() + s, b);
    // Data of an earlier version ends here and leaves the node list empty, which Validate accepts.
    if (ok && version >= kNodesVersion) {
        uint32_t n = 0;
        ok = reader.ReadValue(n);
        if (ok && uint64_t(n) * kMinimumNodeBytes > reader.GetRemaining()) {
            ok = false;
            why = "claims more animation nodes than it holds";
        }
        if (ok)
            nodes_.Resize(int(n));
        for (uint32_t i = 0; ok && i < n; ++i) {
            MeshNode& node = nodes_[int(i)];
            ok = node.name.Read(reader) && reader.ReadValue(node.first) && reader.ReadValue(node.count) &&
                 reader.ReadValue(node.unusedIndex) && reader.ReadValue(node.firstChild) &&
                 reader.ReadValue(node.nextSibling);
        }
    }
    // Runs only on completely read data, since it replaces why and would hide the reason of an
    // earlier failure.
    if (ok)
        ok = Validate(why);
    if (!ok) {
        gConsole.PrintErrorf(kDataChannel, "MeshHierarchy: the hierarchy data %s", why);
        Clear();
    }
    return ok;
}

// The node section is always written, even when empty, and no version is stored here, so the data
// must be read back with a version of at least kNodesVersion. After the first failed write nothing
// more is written.
bool MeshHierarchy::Write(FileWriter& writer) const
{
    const uint32_t s = GetSubobjectCount();
    bool ok = writer.WriteValue(s) && writer.WriteValue(boneCount_);
    for (uint32_t i = 0; ok && i < s; ++i)
        ok = WriteMatrix(writer, matrices_[int(i)]);
    for (const MeshSubobject& subobject : subobjects_)
        ok = ok && subobject.name.Write(writer) && writer.WriteValue(subobject.parent) &&
             writer.WriteValue(subobject.bone);
    for (uint32_t k = 0; ok && k < boneCount_; ++k)
        ok = WriteMatrix(writer, matrices_[int(s + k)]);
    ok = ok && writer.WriteValue(uint32_t(nodes_.Count()));
    for (const MeshNode& node : nodes_)
        ok = ok && node.name.Write(writer) && writer.WriteValue(node.first) && writer.WriteValue(node.count) &&
             writer.WriteValue(node.unusedIndex) && writer.WriteValue(node.firstChild) &&
             writer.WriteValue(node.nextSibling);
    return ok;
}

// A linear search; of subobjects with equal names the lowest index wins, and -1 means none
// matches.
int MeshHierarchy::FindSubobject(const NameString& name) const
{
    for (int i = 0; i < subobjects_.Count(); ++i)
        if (subobjects_[i].name == name)
            return i;
    return -1;
}

int MeshHierarchy::FindNode(const NameString& name) const
{
    for (int i = 0; i < nodes_.Count(); ++i)
        if (nodes_[i].name == name)
            return i;
    return -1;
}

// Unnamed subobjects are skipped, so a position in the list is not a subobject index: for the
// names "a", "" and "b", "b" is at 1 in the list but is subobject 2. FindSubobject gives the real
// index.
void MeshHierarchy::ListSubobjectNames(DynArray<const char*>& list) const
{
    list.Clear();
    for (const MeshSubobject& subobject : subobjects_)
        if (!subobject.name.IsEmpty())
            list.Add(subobject.name.Get());
}

bool MeshHierarchy::operator==(const MeshHierarchy& other) const
{
    // The counts come first because the loops below index both hierarchies by this one's sizes.
    // Equal subobject and bone counts also mean equally long matrix arrays, as Resize derives that
    // length from them.
    if (boneCount_ != other.boneCount_ || subobjects_.Count() != other.subobjects_.Count() ||
        nodes_.Count() != other.nodes_.Count())
        return false;
    for (int i = 0; i < matrices_.Count(); ++i)
        if (matrices_[i] != other.matrices_[i])
            return false;
    for (int i = 0; i < subobjects_.Count(); ++i) {
        const MeshSubobject& a = subobjects_[i];
        const MeshSubobject& b = other.subobjects_[i];
        if (a.name != b.name || a.parent != b.parent || a.bone != b.bone)
            return false;
    }
    for (int i = 0; i < nodes_.Count(); ++i) {
        const MeshNode& a = nodes_[i];
        const MeshNode& b = other.nodes_[i];
        // unusedIndex takes part because it is read and written too, so hierarchies that differ
        // only there are unequal.
        if (a.name != b.name || a.first != b.first || a.count != b.count || a.unusedIndex != b.unusedIndex ||
            a.firstChild != b.firstChild || a.nextSibling != b.nextSibling)
            return false;
    }
    return true;
}
