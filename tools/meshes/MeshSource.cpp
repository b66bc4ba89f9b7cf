/*
 * Turns a JSON description of boxes and cylinders into mesh geometry, a subobject hierarchy and
 * encoded animations, and hands the result to a mesh template. The sections are read in a fixed
 * order because later ones refer to earlier ones by name: parts look up materials and subobjects,
 * and animation channels look up subobjects. The readers collect into the builder's members, with
 * vertices already placed in mesh space, and the engine's objects are made from those. The first
 * failed check writes one message into the caller's error string and ends the build.
 */
#include "MeshSource.h"

#include "ToolFiles.h"

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "render/mesh/MeshGeometry.h"
#include "scene/mesh/MeshHierarchy.h"
#include "scene/mesh/MeshTemplate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

using Json = nlohmann::ordered_json;

// These are defined here, where MeshGeometry and MeshHierarchy are complete types, because the
// owning pointers need that to delete them.
BuiltMesh::BuiltMesh() = default;
BuiltMesh::~BuiltMesh() = default;
BuiltMesh::BuiltMesh(BuiltMesh&&) noexcept = default;
BuiltMesh& BuiltMesh::operator=(BuiltMesh&&) noexcept = default;

namespace {

constexpr float kPi = 3.14159265358979f;

// first x second: a point goes through first, then second.
Matrix Then(const Matrix& first, const Matrix& second)
{
    Matrix out;
    // Multiply takes the transform that is applied last as its first factor, hence the swapped
    // arguments.
    Matrix::Multiply(out, second, first);
    return out;
}

// One material as the source gives it; the values here stand for keys the source leaves out.
// outlineGroup ends up as the render layer of the built material.
struct SourceMaterial {
    std::string name;
    std::string family = "MeshSolid";
    std::string options;
    bool twoSided = false;
    std::string texture;
    uint8_t outlineGroup = 0;  // 0: none, 1 friendly, 2 hostile, 3 neutral, 4 hero
};

// local is relative to the parent and global to the whole mesh. parent is an index into the same
// list and is lower than the subobject's own, or -1 for a root. boneIndex numbers the bones alone,
// so it differs from the subobject's index as soon as a non-bone comes before it; it is -1 for a
// non-bone.
struct SourceSubobject {
    std::string name;
    int parent = -1;
    bool bone = false;
    Matrix local = Matrix::ONE;
    Matrix global = Matrix::ONE;
    int boneIndex = -1;
};

// Position and normal are in mesh space, after the part's and the subobject's transforms. One bone
// index is enough because a vertex follows a single bone with full weight.
struct Vertex {
    Vector position;
    Vector normal;
    uint8_t bone = 0;
    uint8_t color[4] = {255, 255, 255, 255};
};

// The indices count through the vertices of the whole mesh, not those of one part.
struct Triangle {
    uint32_t v[3];
};

// Serves a single Build: the readers append to the members and nothing clears them. It keeps a
// reference to the caller's error string, which must outlive it.
class Builder {
public:
    Builder(std::string sourceName, std::string& error) : source_(std::move(sourceName)), error_(error) {}

    bool Build(const Json& root, BuiltMesh& out);

private:
    // Returns false so that a check can report and leave in one statement. A message reads like
    // "gun.json: parts[2]: a part needs its "shape"".
    bool Fail(const std::string& where, const std::string& what)
    {
        error_ = source_ + ": " + where + ": " + what;
        return false;
    }
    bool ReadVector3(const Json& value, const std::string& where, Vector& out, float w);
    bool ReadMaterials(const Json& root);
    bool ReadRenderPasses(const Json& root);
    bool ReadSubobjects(const Json& root);
    bool ReadNodes(const Json& list, const std::string& where, DynArray<MeshNode>& nodes);
    bool ReadParts(const Json& root);
    bool ReadAnimations(const Json& root, BuiltMesh& out);
    int FindSubobject(const std::string& name) const;
    void AddQuad(std::vector<Triangle>& triangles, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void AddTriangle(std::vector<Triangle>& triangles, uint32_t a, uint32_t b, uint32_t c, const Vector& outward);
    bool BuildGeometry(BuiltMesh& out);

    std::string source_;
    std::string& error_;
    std::vector<SourceMaterial> materials_;
    std::vector<std::string> presets_;
    uint8_t passBytes_[MESHFLAGBYTE_COUNT] = {};
    std::vector<SourceSubobject> subobjects_;
    bool skinned_ = false;
    std::vector<Vertex> vertices_;
    // Runs parallel to materials_: the list at index m holds the triangles drawn with material m.
    std::vector<std::vector<Triangle>> trianglesByMaterial_;
    // Starts as the invalid box and grows with each vertex added.
    BoundingBox4 bounds_ = BoundingBox4::INVALID;
};

// The caller chooses w: 1 for a point, which a translation moves, and 0 for angles, sizes and key
// values. On failure out may already hold some of the numbers.
bool Builder::ReadVector3(const Json& value, const std::string& where, Vector& out, float w)
{
    if (!value.is_array() || value.size() != 3)
        return Fail(where, "expected three numbers");
    for (size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number())
            return Fail(where, "expected three numbers");
        out[int(i)] = value[i].get<float>();
    }
    out.w = w;
    return true;
}

// While the subobjects are being read, this sees only the entries before the current one. The
// checks for repeated names and for parents listed first rest on that.
int Builder::FindSubobject(const std::string& name) const
{
    for (size_t i = 0; i < subobjects_.size(); ++i)
        if (subobjects_[i].name == name)
            return int(i);
    return -1;
}

// Without a "materials" key there is one material named "Default"; an empty list is an error
// instead, so later steps can count on at least one material. Presets work the same way, with one
// preset "Default" when the key is missing.
bool Builder::ReadMaterials(const Json& root)
{
    if (!root.contains("materials")) {
        materials_.push_back(SourceMaterial{"Default", "MeshSolid", "", false, "", 0});
    } else {
        const Json& list = root["materials"];
        if (!list.is_array() || list.empty())
            return Fail("materials", "expected a list of at least one material");
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& entry = list[i];
            const std::string where = "materials[" + std::to_string(i) + "]";
            if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
                return Fail(where, "a material needs its \"name\"");
            SourceMaterial material;
            material.name = entry["name"].get<std::string>();
            if (entry.contains("family"))
                material.family = entry["family"].get<std::string>();
            if (entry.contains("options"))
                material.options = entry["options"].get<std::string>();
            if (entry.contains("two sided"))
                material.twoSided = entry["two sided"].get<bool>();
            // A texture that is not a string, such as null, counts as no texture.
            if (entry.contains("texture") && entry["texture"].is_string())
                material.texture = entry["texture"].get<std::string>();
            if (entry.contains("outline group")) {
                const Json& group = entry["outline group"];
                // The unsigned test refuses negative numbers and fractions such as 1.0 before the
                // range is checked.
                if (!group.is_number_unsigned() || group.get<unsigned>() > 4)
                    return Fail(where, "\"outline group\" is 0 to 4");
                material.outlineGroup = uint8_t(group.get<unsigned>());
            }
            materials_.push_back(material);
        }
    }
    if (root.contains("presets")) {
        const Json& list = root["presets"];
        if (!list.is_array() || list.empty())
            return Fail("presets", "expected a list of preset names");
        for (const Json& name : list) {
            if (!name.is_string())
                return Fail("presets", "expected preset names");
            presets_.push_back(name.get<std::string>());
        }
    } else {
        presets_.push_back("Default");
    }
    // Sized once the materials are known. ReadParts indexes this list and keeps a reference into
    // it, so it must not grow after this point.
    trianglesByMaterial_.resize(materials_.size());
    return true;
}

// Without the key the geometry's default flag bytes stand. A list replaces the defaults for the
// five named passes: ["forward"] sets forward to 1 and the other four to 0, and an empty list
// turns all five off. A flag byte outside the table keeps its default.
bool Builder::ReadRenderPasses(const Json& root)
{
    std::memcpy(passBytes_, MeshGeometry::kDefaultFlagBytes, sizeof(passBytes_));
    if (!root.contains("render passes"))
        return true;
    static constexpr struct {
        const char* name;
        int byte;
    } kPasses[] = {{"shadow caster", MESHFLAGBYTE_SHADOW_CASTER},
                   {"deferred", MESHFLAGBYTE_DEFERRED},
                   {"forward", MESHFLAGBYTE_FORWARD},
                   {"outline", MESHFLAGBYTE_OUTLINE},
                   {"auxiliary", MESHFLAGBYTE_AUXILIARY}};
    const Json& list = root["render passes"];
    if (!list.is_array())
        return Fail("render passes", "expected a list of pass names");
    for (const auto& pass : kPasses)
        passBytes_[pass.byte] = 0;
    for (const Json& name : list) {
        // An entry that is not a string is treated like an unknown name, so both give the same
        // message.
        const auto* found = name.is_string() ? std::find_if(std::begin(kPasses), std::end(kPasses),
                                                            [&](const auto& pass) { return name == pass.name; })
                                             : std::end(kPasses);
        if (found == std::end(kPasses))
            return Fail("render passes", "expected \"shadow caster\", \"deferred\", \"forward\", \"outline\" or "
                                         "\"auxiliary\", got " +
                                             name.dump());
        passBytes_[found->byte] = 1;
    }
    return true;
}

// Reads the subobjects in one pass, which works because a parent has to come before its children.
// That order also rules out cycles, so walks up the parents come to an end.
bool Builder::ReadSubobjects(const Json& root)
{
    if (!root.contains("subobjects"))
        return true;
    const Json& list = root["subobjects"];
    if (!list.is_array())
        return Fail("subobjects", "expected a list");
    // Parents are stored as one byte in the hierarchy, with one value set apart for "no parent",
    // so the count has to stay within that.
    if (list.size() > MeshHierarchy::kMaxSubobjects)
        return Fail("subobjects", "a mesh has at most 255 subobjects");
    int bones = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        const std::string where = "subobjects[" + std::to_string(i) + "]";
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            return Fail(where, "a subobject needs its \"name\"");
        SourceSubobject subobject;
        subobject.name = entry["name"].get<std::string>();
        if (FindSubobject(subobject.name) >= 0)
            return Fail(where, "the name \"" + subobject.name + "\" is used twice");
        if (entry.contains("parent") && !entry["parent"].is_null()) {
            subobject.parent = FindSubobject(entry["parent"].get<std::string>());
            if (subobject.parent < 0)
                return Fail(where, "the parent must be a subobject listed before");
        }
        Vector translation(0, 0, 0, 1);
        Vector rotation(0, 0, 0, 0);
        if (entry.contains("translation") && !ReadVector3(entry["translation"], where + ".translation", translation, 1))
            return false;
        if (entry.contains("rotation") && !ReadVector3(entry["rotation"], where + ".rotation", rotation, 0))
            return false;
        subobject.local.LoadComplexTransformation(translation, rotation, Vector(1, 1, 1, 1));
        // The parent's global matrix is final by now, so one multiplication is enough: a point
        // goes through this subobject's own transform and then through the parent's.
        subobject.global = subobject.parent < 0 ? subobject.local
                                                : Then(subobject.local, subobjects_[size_t(subobject.parent)].global);
        subobject.bone = entry.contains("bone") && entry["bone"].get<bool>();
        if (subobject.bone) {
            // Bone indices are stored as int8_t with -1 for "no bone". 127 bones use the indices 0
            // to 126, which fit.
            if (bones >= 127)
                return Fail(where, "a mesh has at most 127 bones");
            subobject.boneIndex = bones++;
        }
        subobjects_.push_back(subobject);
    }
    // A single bone makes the whole mesh skinned. This changes the vertex layout and obliges each
    // part to name a subobject with a bone at or above it.
    skinned_ = bones > 0;
    return true;
}

// Flattens the tree into one array, a node before its children, linked by indices. For A with the
// children B and C, followed by D, the order is A 0, B 1, C 2, D 3; A gets firstChild 1 and
// nextSibling 3, and B gets nextSibling 2. The recursion appends to the same array, and previous
// is local to each call, so siblings are linked within their own level only.
bool Builder::ReadNodes(const Json& list, const std::string& where, DynArray<MeshNode>& nodes)
{
    if (!list.is_array())
        return Fail(where, "expected a list of nodes");
    int previous = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!entry.is_object() || !entry.contains("name") || !entry.contains("first") || !entry.contains("count"))
            return Fail(at, "a node needs \"name\", \"first\" and \"count\"");
        MeshNode node;
        node.name = entry["name"].get<std::string>().c_str();
        node.first = FindSubobject(entry["first"].get<std::string>());
        if (node.first < 0)
            return Fail(at, "\"first\" must name a subobject");
        node.count = entry["count"].get<int32_t>();
        // Tested before the node is added. The array is shared by all levels, so -1 goes to the
        // very first node alone and a first child gets 0.
        node.unusedIndex = nodes.IsEmpty() ? -1 : 0;
        const int index = nodes.Count();
        nodes.Add(node);
        // Nodes are reached by index and not through kept references, since adding to the array
        // may move its elements.
        if (previous >= 0)
            nodes[previous].nextSibling = index;
        previous = index;
        if (entry.contains("children")) {
            const int firstChild = nodes.Count();
            if (!ReadNodes(entry["children"], at + ".children", nodes))
                return false;
            // An empty "children" list adds nothing, and then firstChild keeps its initial value
            // instead of pointing at a node that belongs elsewhere.
            if (nodes.Count() > firstChild)
                nodes[index].firstChild = firstChild;
        }
    }
    return true;
}

// Puts the corners in the order that makes the cross product agree with outward. With a (0,0,0), b
// (1,0,0), c (0,0,1) and outward (0,1,0), the cross product is (0,-1,0) and the dot product -1, so
// the triangle is stored as a, c, b. Callers therefore need not care about the order of b and c.
void Builder::AddTriangle(std::vector<Triangle>& triangles, uint32_t a, uint32_t b, uint32_t c, const Vector& outward)
{
    Vector ab = vertices_[b].position - vertices_[a].position;
    Vector ac = vertices_[c].position - vertices_[a].position;
    Vector n;
    n.Cross(ab, ac);
    // The engine's front faces: (b - a) x (c - a) points outwards.
    if (n.Dot3(outward) < 0.0f)
        std::swap(b, c);
    triangles.push_back(Triangle{{a, b, c}});
}

// The corners must go round the face, because the quad is cut along the diagonal from a to c. The
// four share one flat normal, and a's has been through the same placement as the positions, so it
// serves both triangles.
void Builder::AddQuad(std::vector<Triangle>& triangles, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    AddTriangle(triangles, a, b, c, vertices_[a].normal);
    AddTriangle(triangles, a, c, d, vertices_[a].normal);
}

// Turns each part into vertices and triangles in mesh space. Transform, bone, material and colour
// are settled before the shape is looked at, so a new shape only has to call add and file its
// triangles under the chosen material.
bool Builder::ReadParts(const Json& root)
{
    if (!root.contains("parts") || !root["parts"].is_array() || root["parts"].empty())
        return Fail("parts", "a mesh needs a list of at least one part");
    const Json& list = root["parts"];
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& part = list[i];
        const std::string where = "parts[" + std::to_string(i) + "]";
        if (!part.is_object() || !part.contains("shape"))
            return Fail(where, "a part needs its \"shape\"");
        Vector at(0, 0, 0, 1);
        Vector rotation(0, 0, 0, 0);
        if (part.contains("at") && !ReadVector3(part["at"], where + ".at", at, 1))
            return false;
        if (part.contains("rotation") && !ReadVector3(part["rotation"], where + ".rotation", rotation, 0))
            return false;
        Matrix place;
        place.LoadComplexTransformation(at, rotation, Vector(1, 1, 1, 1));
        int subobject = -1;
        if (part.contains("subobject")) {
            subobject = FindSubobject(part["subobject"].get<std::string>());
            if (subobject < 0)
                return Fail(where, "\"subobject\" must name a subobject");
            // The part is placed within its subobject first, and then goes where the subobject's
            // chain of parents puts it.
            place = Then(place, subobjects_[size_t(subobject)].global);
        } else if (skinned_) {
            return Fail(where, "a part of a skinned mesh must name its subobject");
        }
        uint8_t bone = 0;
        if (skinned_) {
            // Finds the nearest bone, starting at the part's own subobject and going up. A part on
            // a plain subobject "muzzle" whose parent is the bone "gun" moves with "gun". Reaching
            // a root without a bone is an error, as a skinned vertex needs one.
            int walk = subobject;
            while (walk >= 0 && !subobjects_[size_t(walk)].bone)
                walk = subobjects_[size_t(walk)].parent;
            if (walk < 0)
                return Fail(where, "the part's subobject has no bone at or above it");
            bone = uint8_t(subobjects_[size_t(walk)].boneIndex);
        }
        size_t material = 0;
        if (part.contains("material")) {
            const std::string name = part["material"].get<std::string>();
            // The list's size stands for "not found". The loop does not stop at a match, so of two
            // materials with the same name the later one is taken.
            material = materials_.size();
            for (size_t m = 0; m < materials_.size(); ++m)
                if (materials_[m].name == name)
                    material = m;
            if (material == materials_.size())
                return Fail(where, "\"material\" must name a material");
        }
        uint8_t color[4] = {255, 255, 255, 255};
        if (part.contains("color")) {
            const Json& c = part["color"];
            if (!c.is_array() || c.size() != 4)
                return Fail(where + ".color", "expected four numbers from 0 to 1");
            // Clamped first and then rounded: 0.5 gives 127.5 and so 128, and 1.5 gives 255.
            // Without the clamp a number outside 0 to 1 would not fit the byte.
            for (int k = 0; k < 4; ++k)
                color[k] = uint8_t(std::lround(std::fmin(std::fmax(c[size_t(k)].get<float>(), 0.0f), 1.0f) * 255.0f));
        }
        // Places one vertex, stamps it with the part's bone and colour, widens the bounds and
        // returns its index. The normal's w is cleared before normalising so that it cannot count
        // towards the length.
        auto add = [&](const Vector& position, const Vector& normal) {
            Vertex vertex;
            vertex.position = position;
            vertex.position.w = 1.0f;
            vertex.position.TransformPoint(place);
            vertex.normal = normal;
            vertex.normal.TransformDirection(place);
            vertex.normal.w = 0.0f;
            vertex.normal.Normalize();
            vertex.normal.w = 0.0f;
            vertex.bone = bone;
            std::memcpy(vertex.color, color, 4);
            bounds_.Expand(vertex.position);
            vertices_.push_back(vertex);
            return uint32_t(vertices_.size() - 1);
        };
        std::vector<Triangle>& triangles = trianglesByMaterial_[material];
        const std::string shape = part["shape"].get<std::string>();
        if (shape == "box") {
            Vector size(1, 1, 1, 0);
            if (part.contains("size") && !ReadVector3(part["size"], where + ".size", size, 0))
                return false;
            // "size" gives full edge lengths and the box is centred on the part's origin. For the
            // size (2,4,6) h is (1,2,3), so the +X face has its centre at (1,0,0) and its corners
            // at (1,±2,±3).
            const Vector h = size * 0.5f;
            const Vector normals[6] = {Vector(1, 0, 0, 0),  Vector(-1, 0, 0, 0), Vector(0, 1, 0, 0),
                                       Vector(0, -1, 0, 0), Vector(0, 0, 1, 0),  Vector(0, 0, -1, 0)};
            // Faces do not share vertices, since each corner needs the normal of its own face. A
            // box therefore has 24 vertices and 12 triangles.
            for (const Vector& n : normals) {
                // Two axes across the face, and the face's centre.
                const Vector u = n.x != 0 ? Vector(0, 1, 0, 0) : Vector(1, 0, 0, 0);
                Vector v;
                // The sign of v does not matter: both dv and -dv are used for the corners, and
                // AddTriangle settles the winding.
                v.Cross(n, u);
                const Vector centre(n.x * h.x, n.y * h.y, n.z * h.z, 1);
                Vector du = u * h;
                du.w = 0.0f;
                Vector dv = v * h;
                dv.w = 0.0f;
                // The order a, b, c, d goes round the face, as AddQuad needs it.
                const uint32_t a = add(centre - du - dv, n);
                const uint32_t b = add(centre + du - dv, n);
                const uint32_t c = add(centre + du + dv, n);
                const uint32_t d = add(centre - du + dv, n);
                AddQuad(triangles, a, b, c, d);
            }
        } else if (shape == "cylinder") {
            const float radius = part.contains("radius") ? part["radius"].get<float>() : 0.5f;
            const float height = part.contains("height") ? part["height"].get<float>() : 1.0f;
            const int segments = part.contains("segments") ? part["segments"].get<int>() : 16;
            // Fewer than three segments would enclose no volume, and the upper limit keeps the
            // vertex count of one part small.
            if (segments < 3 || segments > 256 || radius <= 0 || height <= 0)
                return Fail(where, "a cylinder needs a positive radius and height and 3 to 256 segments");
            const float top = height * 0.5f;
            // Each segment adds its own 10 vertices, four for the side and three for each cap, and
            // 4 triangles. The default of 16 segments makes 160 vertices and 64 triangles.
            for (int s = 0; s < segments; ++s) {
                const float a0 = 2 * kPi * float(s) / float(segments);
                const float a1 = 2 * kPi * float(s + 1) / float(segments);
                // The side normals point straight out from the axis at the segment's two edges.
                // Neighbouring segments have equal normals where they meet, so the side is shaded
                // as a smooth curve.
                const Vector n0(std::cos(a0), 0, std::sin(a0), 0);
                const Vector n1(std::cos(a1), 0, std::sin(a1), 0);
                const uint32_t b0 = add(Vector(n0.x * radius, -top, n0.z * radius, 1), n0);
                const uint32_t b1 = add(Vector(n1.x * radius, -top, n1.z * radius, 1), n1);
                const uint32_t t1 = add(Vector(n1.x * radius, top, n1.z * radius, 1), n1);
                const uint32_t t0 = add(Vector(n0.x * radius, top, n0.z * radius, 1), n0);
                const Vector side(std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2), 0);
                AddTriangle(triangles, b0, b1, t1, side);
                AddTriangle(triangles, b0, t1, t0, side);
                const Vector up(0, 1, 0, 0);
                const Vector down(0, -1, 0, 0);
                // The caps repeat the rim positions with a straight up or down normal. Sharing the
                // side's vertices would smear the shading over the edge.
                const uint32_t capTop = add(Vector(0, top, 0, 1), up);
                const uint32_t capTop0 = add(Vector(n0.x * radius, top, n0.z * radius, 1), up);
                const uint32_t capTop1 = add(Vector(n1.x * radius, top, n1.z * radius, 1), up);
                AddTriangle(triangles, capTop, capTop0, capTop1, up);
                const uint32_t capBottom = add(Vector(0, -top, 0, 1), down);
                const uint32_t capBottom0 = add(Vector(n0.x * radius, -top, n0.z * radius, 1), down);
                const uint32_t capBottom1 = add(Vector(n1.x * radius, -top, n1.z * radius, 1), down);
                AddTriangle(triangles, capBottom, capBottom0, capBottom1, down);
            }
        } else {
            return Fail(where, "unknown shape \"" + shape + "\" (\"box\" or \"cylinder\")");
        }
        // BuildGeometry narrows the indices to 16 bits. With 65535 vertices the highest index is
        // 65534, so the narrowing loses nothing. Checking after each part lets the message name
        // the one that went over.
        if (vertices_.size() > 65535)
            return Fail(where, "a mesh holds at most 65535 vertices");
    }
    return true;
}

// Channels refer to subobjects by name, so this has to run after ReadSubobjects; in a mesh without
// subobjects any channel is refused. Each animation is encoded at once and stored in out with its
// "file" name.
bool Builder::ReadAnimations(const Json& root, BuiltMesh& out)
{
    if (!root.contains("animations"))
        return true;
    const Json& list = root["animations"];
    if (!list.is_array())
        return Fail("animations", "expected a list");
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        const std::string where = "animations[" + std::to_string(i) + "]";
        if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string() || !entry.contains("channels"))
            return Fail(where, "an animation needs its \"file\" and \"channels\"");
        DynArray<AnimationSourceChannel> channels;
        for (size_t c = 0; c < entry["channels"].size(); ++c) {
            const Json& channel = entry["channels"][c];
            const std::string at = where + ".channels[" + std::to_string(c) + "]";
            if (!channel.contains("subobject") || FindSubobject(channel["subobject"].get<std::string>()) < 0)
                return Fail(at, "\"subobject\" must name a subobject");
            AnimationSourceChannel& made = channels.AddDefault();
            made.name = channel["subobject"].get<std::string>().c_str();
            // The position in this list is the key kind that indexes made.keys, so it must agree
            // with the engine's ANIMATIONKEY values. A kind the channel leaves out simply gets no
            // keys.
            const char* kinds[3] = {"rotations", "translations", "scales"};
            for (int kind = 0; kind < 3; ++kind) {
                if (!channel.contains(kinds[kind]))
                    continue;
                for (const Json& key : channel[kinds[kind]]) {
                    if (!key.is_array() || key.size() != 2 || !key[0].is_number())
                        return Fail(at + "." + kinds[kind], "a key is [time, [x, y, z]]");
                    Vector value;
                    if (!ReadVector3(key[1], at + "." + kinds[kind], value, 0))
                        return false;
                    // A rotation key is written as three angles, like a subobject's "rotation".
                    // Going through the same matrix call gives both the same meaning, and the
                    // resulting quaternion fills all four components of value. Translations and
                    // scales keep a w of 0.
                    if (kind == ANIMATIONKEY_ROTATION) {
                        Matrix turn;
                        turn.LoadComplexTransformation(Vector(0, 0, 0, 1), value, Vector(1, 1, 1, 1));
                        Quaternion q;
                        q.LoadMatrix(turn);
                        value = Vector(q.x, q.y, q.z, q.w);
                    }
                    made.keys[kind].Add(AnimationSourceKey{key[0].get<float>(), value});
                }
            }
        }
        AnimationData data;
        if (!EncodeAnimation(channels, data))
            return Fail(where, "too many keys");
        out.animations.emplace_back(entry["file"].get<std::string>(), data);
    }
    return true;
}

// Packs the collected vertices into the engine's byte layout, joins the triangles into one index
// list and describes the materials under each preset. It needs the parts complete and the render
// passes read, because the opaque flag depends on them.
bool Builder::BuildGeometry(BuiltMesh& out)
{
    // The stride is the sum of the fields below: position 12, normal 12 and colour 4 make 28
    // bytes, and a skinned vertex has 4 more for bone indices and 4 for weights. The offsets in
    // the declaration and in the copying loop must change together with it.
    const uint32_t stride = skinned_ ? 36 : 28;
    std::vector<VertexElement> declaration;
    if (skinned_) {
        declaration = {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
                       {0, 12, VERTEXTYPE_UBYTE4, 0, VERTEXUSAGE_BLENDINDICES, 0},
                       {0, 16, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_BLENDWEIGHT, 0},
                       {0, 20, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_NORMAL, 0},
                       {0, 32, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_COLOR, 0}};
    } else {
        declaration = {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
                       {0, 12, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_NORMAL, 0},
                       {0, 24, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_COLOR, 0}};
    }
    // The end marker is part of the declaration, and the element count passed to SetGeometry
    // includes it.
    declaration.push_back({kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0});
    // Zero-filled because the skinned branch writes only the first of the four bone indices and
    // weights.
    std::vector<uint8_t> bytes(vertices_.size() * stride, 0);
    for (size_t i = 0; i < vertices_.size(); ++i) {
        uint8_t* out8 = bytes.data() + i * stride;
        const Vertex& v = vertices_[i];
        const float position[3] = {v.position.x, v.position.y, v.position.z};
        const float normal[3] = {v.normal.x, v.normal.y, v.normal.z};
        std::memcpy(out8, position, 12);
        if (skinned_) {
            // A vertex on bone 5 gets the indices 5, 0, 0, 0 and the weights 255, 0, 0, 0. The
            // weights are normalised bytes, so 255 reads as 1.
            out8[12] = v.bone;
            out8[16] = 255;
            std::memcpy(out8 + 20, normal, 12);
            std::memcpy(out8 + 32, v.color, 4);
        } else {
            std::memcpy(out8 + 12, normal, 12);
            std::memcpy(out8 + 24, v.color, 4);
        }
    }
    std::vector<uint16_t> indices;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // first triangle, count per material
    for (const std::vector<Triangle>& triangles : trianglesByMaterial_) {
        // Triangles are laid out material by material, so a start and a count describe what a
        // material draws. With 12 triangles for the first material and 64 for the second, the
        // ranges are (0, 12) and (12, 64). The start is taken before this material's indices are
        // added.
        ranges.emplace_back(uint32_t(indices.size() / 3), uint32_t(triangles.size()));
        for (const Triangle& t : triangles)
            for (uint32_t v : t.v)
                indices.push_back(uint16_t(v));
    }
    out.geometry = std::make_unique<MeshGeometry>();
    if (!out.geometry->SetGeometry(declaration.data(), uint32_t(declaration.size()), uint32_t(vertices_.size()), stride,
                                   bytes.data(), indices.data(), uint32_t(indices.size())))
        return Fail("parts", "the geometry is inconsistent");
    out.geometry->BuildLineIndices();
    // Every preset gets the same materials; here presets differ in name only.
    for (const std::string& presetName : presets_) {
        MeshPreset& preset = out.geometry->Presets().AddDefault();
        preset.name = presetName.c_str();
        for (size_t m = 0; m < materials_.size(); ++m) {
            // A material that no part uses is left out, so positions in the preset can differ from
            // those in the source. ranges is still indexed by the source position.
            if (ranges[m].second == 0)
                continue;
            MeshMaterial material;
            material.family = materials_[m].family.c_str();
            // Options are words separated by spaces. The source's own come first, followed by
            // those that match the data: the vertex layout has a colour in either case, bones only
            // when skinned, and the texture word goes with the slot that names it.
            std::string options = materials_[m].options + " VERTEX_COLOR";
            if (skinned_)
                options += " SKINNING";
            if (!materials_[m].texture.empty()) {
                options += " DIFFUSE_TEXTURE";
                material.slots.AddDefault().name = materials_[m].texture.c_str();
            }
            material.options = options.c_str();
            material.flags = materials_[m].twoSided ? uint32_t(MESHMATERIAL_TWO_SIDED) : 0u;
            // The opaque pass draws only the parts marked for it; a mesh
            // also drawn forward (by itself or in an effect) keeps its parts
            // for the forward pass.
            if (passBytes_[MESHFLAGBYTE_DEFERRED] && !passBytes_[MESHFLAGBYTE_FORWARD])
                material.flags |= MESHMATERIAL_OPAQUE_PASS;
            material.renderLayer = materials_[m].outlineGroup;
            material.firstTriangle = ranges[m].first;
            material.triangleCount = ranges[m].second;
            preset.materials.Add(material);
        }
    }
    out.geometry->ComputeGroupMasks();
    for (int byte = 0; byte < MESHFLAGBYTE_COUNT; ++byte)
        out.geometry->SetFlagByte(byte, passBytes_[byte]);
    return true;
}

// Runs the readers in the order their lookups need, then builds the hierarchy, the geometry and
// the animations. The hierarchy goes into out before the later steps can fail, so out is to be
// used only when this returns true.
bool Builder::Build(const Json& root, BuiltMesh& out)
{
    if (!root.is_object())
        return Fail("source", "not a JSON object");
    if (!ReadMaterials(root) || !ReadRenderPasses(root) || !ReadSubobjects(root) || !ReadParts(root))
        return false;
    // A mesh without subobjects gets no hierarchy at all; the pointer in out stays null.
    if (!subobjects_.empty()) {
        auto hierarchy = std::make_unique<MeshHierarchy>();
        int boneCount = 0;
        for (const SourceSubobject& s : subobjects_)
            boneCount += s.bone ? 1 : 0;
        hierarchy->Resize(uint32_t(subobjects_.size()), uint32_t(boneCount));
        for (size_t i = 0; i < subobjects_.size(); ++i) {
            const SourceSubobject& s = subobjects_[i];
            MeshSubobject& record = hierarchy->Subobject(uint32_t(i));
            record.name = s.name.c_str();
            record.parent = s.parent < 0 ? MeshHierarchy::kNoParent : uint8_t(s.parent);
            record.bone = int8_t(s.boneIndex);
            // The rest matrix is relative to the parent, unlike the bind matrix below, which
            // starts from the global one.
            hierarchy->RestMatrix(uint32_t(i)) = s.local;
            if (s.boneIndex >= 0) {
                Matrix inverse;
                // The vertices are stored in mesh space, so this matrix takes them into the bone's
                // own space at rest. It is filed under the bone index: when a plain root is
                // followed by a bone, the bone is subobject 1 but its matrix is at 0.
                inverse.Inverse(s.global);
                hierarchy->InverseBindMatrix(uint32_t(s.boneIndex)) = inverse;
            }
        }
        DynArray<MeshNode> nodes;
        if (root.contains("nodes") && !ReadNodes(root["nodes"], "nodes", nodes))
            return false;
        hierarchy->SetNodes(nodes);
        const char* why = nullptr;
        // The reason is worded to follow "the hierarchy ". Checking after SetNodes covers the
        // nodes together with the subobjects.
        if (!hierarchy->Validate(why))
            return Fail("nodes", std::string("the hierarchy ") + why);
        out.hierarchy = std::move(hierarchy);
    } else if (root.contains("nodes")) {
        return Fail("nodes", "nodes need subobjects");
    }
    if (!BuildGeometry(out) || !ReadAnimations(root, out))
        return false;
    out.bounds = bounds_;
    return true;
}

}  // namespace

bool BuildMeshFromSource(const std::string& jsonText, const std::string& sourceName, BuiltMesh& out, std::string& error)
{
    // With exceptions turned off, a syntax error comes back as a discarded value. In that case out
    // is left as it was.
    const Json root = Json::parse(jsonText, nullptr, false);
    if (root.is_discarded()) {
        error = sourceName + ": not valid JSON";
        return false;
    }
    // Clears what an earlier build may have left, since a mesh without subobjects or animations
    // would not overwrite it.
    out = BuiltMesh();
    Builder builder(sourceName, error);
    return builder.Build(root, out);
}

// The path doubles as the source name in messages. The size limit, 64 shifted left by 20, is
// 67108864 bytes.
bool BuildMeshFromFile(const std::string& path, BuiltMesh& out, std::string& error)
{
    // The largest mesh source read.
    constexpr size_t kMaxMeshSourceBytes = size_t(64) << 20;
    std::string text;
    if (!ToolFiles::ReadInput(path, kMaxMeshSourceBytes, text, error))
        return false;
    return BuildMeshFromSource(text, path, out, error);
}

// Uses the mesh up: the template takes over the hierarchy, and the geometry is released once it
// has been copied. A missing hierarchy or geometry is set as null.
void ApplyMeshToTemplate(BuiltMesh& mesh, MeshTemplateSchema& meshTemplate)
{
    meshTemplate.SetHierarchy(mesh.hierarchy.release());
    // The template holds a geometry of its own kind (drawn by a template
    // that draws); the built data is copied into it.
    MeshGeometry* geometry = nullptr;
    if (mesh.geometry) {
        geometry = meshTemplate.CreateGeometry();
        geometry->CopyGeometryFrom(*mesh.geometry);
        mesh.geometry.reset();
    }
    meshTemplate.SetGeometry(geometry);
    BoundingBox4 bounds = mesh.bounds;
    // The corners are points, so their w is set to 1 before the box is handed over as static
    // bounds and collision box.
    bounds.Min.w = bounds.Max.w = 1.0f;
    meshTemplate.SetStaticBoundingBox(bounds);
    meshTemplate.SetCollisionBox(bounds, Vector(1, 1, 1, 1), Vector(0, 0, 0, 0));
}

// Looks for the named mesh source and fills the template from it. The template is changed only
// after the whole mesh has been built, so an error leaves it as it was.
bool BuildMeshTemplateClassData(MeshTemplateSchema& meshTemplate, const std::string& templateSource, std::string& error)
{
    const char* imported = meshTemplate.GetImportedFromFile();
    if (!imported || !*imported)
        return true;  // a template without a mesh source keeps no geometry
    namespace fs = std::filesystem;
    fs::path folder = fs::path(templateSource).parent_path();
    fs::path found;
    // The nearest folder wins. For the template "a/b/t.json" and the mesh "m/x.json",
    // "a/b/m/x.json" is tried first and then "a/m/x.json".
    for (fs::path walk = folder; !walk.empty(); walk = walk.parent_path()) {
        const fs::path candidate = walk / imported;
        // A candidate that cannot be examined counts as absent, and the search goes on one folder
        // up.
        std::error_code ignored;
        if (fs::is_regular_file(candidate, ignored)) {
            found = candidate;
            break;
        }
        // The root of an absolute path is its own parent, so without this test the walk would
        // never end.
        if (walk == walk.parent_path())
            break;
    }
    if (found.empty()) {
        error = std::string("the mesh source \"") + imported + "\" is not found beside the template or above it";
        return false;
    }
    BuiltMesh mesh;
    if (!BuildMeshFromFile(found.string(), mesh, error))
        return false;
    ApplyMeshToTemplate(mesh, meshTemplate);
    return true;
}
