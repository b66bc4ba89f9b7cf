// Mesh render data without a renderer: the geometry block's file form, its
// refusals, the collision vertices, the local box and the preset lookups.

#include "MeshGeometryBuilder.h"

#include "AssetTestSupport.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace meshrendertest;

namespace {

// Writes the geometry block to memory and returns a copy of its bytes. The copy is taken while the
// writer is still in scope, so the result does not depend on how long the stream lives.
std::vector<uint8_t> Bytes(const MeshRenderData& data)
{
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    // EXPECT rather than ASSERT: gtest's fatal assertions can stand only in functions that return
    // void.
    EXPECT_TRUE(data.WriteGeometry(writer));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// Counts a read as good only when the block is accepted at the current version and used up to its
// last byte, so a reader that stops early fails here too.
bool Read(const std::vector<uint8_t>& bytes, MeshRenderData& out)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return out.ReadGeometry(reader, MeshRenderData::kGeometryVersion, false) && reader.GetRemaining() == 0;
}

// A skinned strip of two quads: vertices 0-3 on bone 0, 4-5 shared half and half.
void BuildStrip(MeshRenderData& data)
{
    std::vector<SkinnedVertex> vertices;
    for (int i = 0; i < 6; ++i) {
        SkinnedVertex v{};
        // The vertices run in rows of two: 0 is at (0, 0), 1 at (1, 0) and 5 at (1, 2). The raw
        // box is therefore x 0..1, y 0..2, z 0, which the local box test builds on.
        v.position[0] = float(i % 2);
        v.position[1] = float(i / 2);
        v.bones[0] = 0;
        v.bones[1] = 1;
        // Both weight pairs add up to 255: 255 + 0 for the first four vertices, 128 + 127 for the
        // last two.
        v.weights[0] = i < 4 ? 255 : 128;
        v.weights[1] = i < 4 ? 0 : 127;
        v.normal[2] = -1;
        vertices.push_back(v);
    }
    // The triangles 0-2-1, 1-2-3, 2-4-3 and 3-4-5 have twelve edges. The edges 1-2, 2-3 and 3-4
    // are each met twice, so nine different lines remain.
    const uint16_t indices[12] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5};
    const std::vector<VertexElement> declaration = SkinnedDeclaration();
    // A failing ASSERT leaves this helper only; the calling test goes on with whatever was built.
    ASSERT_TRUE(data.SetGeometry(declaration.data(), uint32_t(declaration.size()), 6, sizeof(SkinnedVertex),
                                 vertices.data(), indices, 12));
    // Comes after SetGeometry because the lines are made from the triangle indices.
    data.BuildLineIndices();
    MeshPreset& first = data.Presets().AddDefault();
    first.name = "Default";
    first.materials.Add(SolidMaterial(0, 2, "SKINNING"));
    MeshMaterial outlined = SolidMaterial(2, 2, "SKINNING DIFFUSE_TEXTURE");
    // This layer gives preset 0 its mask bit, 1 << 2. The preset's other material keeps the layer
    // it was made with and adds no bit.
    outlined.renderLayer = 2;
    outlined.slots.AddDefault().name = "Units/Tank";
    first.materials.Add(outlined);
    MeshPreset& second = data.Presets().AddDefault();
    second.name = "iPad2";
    second.materials.Add(SolidMaterial(0, 4));
    // The masks are derived from the materials' layers, so this has to follow the last change to a
    // preset.
    data.ComputeGroupMasks();
    data.SetFlagByte(MESHFLAGBYTE_RENDER_OBJECT, 1);
    // Offset (1, 2, 3) and scale 2. It is set after the vertices, and the local box is expected to
    // follow it all the same.
    data.SetDecodingBox(Vector(1, 2, 3, 0), Vector(2, 2, 2, 1));
}

// Comparing the bytes of a second write covers the whole block at once. It would miss a value that
// is dropped while writing, since both blocks would then lack it, so the getters are checked
// against what BuildStrip set.
TEST(MeshRenderDataTest, GeometryBlockRoundTrips)
{
    MeshRenderData written;
    BuildStrip(written);
    const std::vector<uint8_t> bytes = Bytes(written);
    MeshRenderData read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(Bytes(read), bytes);  // what is read writes the same block again
    EXPECT_EQ(read.GetVertexCount(), 6u);
    EXPECT_EQ(read.GetTriangleCount(), 4u);
    EXPECT_EQ(read.GetLineCount(), 9u);  // four triangles sharing three edges
    ASSERT_EQ(read.GetPresetCount(), 2);
    EXPECT_EQ(read.GetPreset(0).materials.Count(), 2);
    EXPECT_STREQ(read.GetPreset(0).materials[1].slots[0].name.c_str(), "Units/Tank");
    // Bit 2 comes from the outlined material's render layer.
    EXPECT_EQ(read.GetPresetMask(0), 1u << 2);
    // Index 2 is one past the two presets, and the answer there is an empty mask.
    EXPECT_EQ(read.GetPresetMask(2), 0u);
    EXPECT_EQ(read.GetFlagByte(MESHFLAGBYTE_RENDER_OBJECT), 1);
    EXPECT_EQ(read.GetDecodingOffset(), Vector(1, 2, 3, 0));
    EXPECT_TRUE(read.IsCreated());
    EXPECT_TRUE(read.IsSkinned());
}

// Cuts the block after every possible number of bytes, from none to one short of the whole, so
// that the end of the data falls inside each field in turn. A refused read must also leave the
// object without presets and not created, rather than half filled.
TEST(MeshRenderDataTest, EveryTruncationIsRefused)
{
    LogCapture log;
    MeshRenderData written;
    BuildStrip(written);
    const std::vector<uint8_t> bytes = Bytes(written);
    for (size_t length = 0; length < bytes.size(); length += 1) {
        // A fresh object for each length, so nothing from an earlier attempt can hide what this
        // one leaves behind.
        MeshRenderData read;
        EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), read)) << length;
        EXPECT_EQ(read.GetPresetCount(), 0) << length;
        EXPECT_FALSE(read.IsCreated());
    }
}

// Each case builds data that contradicts itself, writes it and expects the reader to refuse it
// with its own log line. Writing does not check for this: Bytes expects WriteGeometry to succeed
// on the same data.
TEST(MeshRenderDataTest, InconsistentGeometryIsRefused)
{
    LogCapture log;
    struct Case {
        const char* what;
        // Part of the log line that must appear, which shows that the read failed for the intended
        // reason.
        const char* message;
        std::function<void(MeshRenderData&)> build;
    };
    const std::vector<Case> cases = {
        {"a triangle index beyond the vertices", "triangle index beyond its vertices",
         [](MeshRenderData& data) {
             const std::vector<VertexElement> declaration = PlainDeclaration();
             const PlainVertex vertices[3] = {};
             // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
             const uint16_t indices[3] = {0, 1, 3};
             // SetGeometry refuses it too, but keeps what it was given to write.
             data.SetGeometry(declaration.data(), 3, 3, sizeof(PlainVertex), vertices, indices, 3);
         }},
        {"a material beyond the triangles", "material whose triangles are beyond",
         [](MeshRenderData& data) {
             BuildQuad(data);
             // Changed after the quad is complete, so the geometry itself stays valid and just the
             // material's range is wrong.
             data.Presets()[0].materials[0].triangleCount = 3;
         }},
        {"elements beyond the stride", "vertex elements beyond its vertex stride",
         [](MeshRenderData& data) {
             const std::vector<VertexElement> declaration = PlainDeclaration();
             // Three vertices of 16 bytes, while the declaration describes the larger PlainVertex,
             // so its elements reach past the stride.
             const uint8_t vertices[3 * 16] = {};
             const uint16_t indices[3] = {0, 1, 2};
             data.SetGeometry(declaration.data(), 3, 3, 16, vertices, indices, 3);
         }},
    };
    for (const Case& c : cases) {
        MeshRenderData built;
        c.build(built);
        MeshRenderData read;
        EXPECT_FALSE(Read(Bytes(built), read)) << c.what;
        // The log gathers the lines of all cases, so each case looks for its own text.
        EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.Matching("MeshRenderData");
    }
}

TEST(MeshRenderDataTest, CollisionVerticesCarryPositionsAndSkinning)
{
    MeshRenderData strip;
    BuildStrip(strip);
    ASSERT_NE(strip.GetCollisionVertices(), nullptr);
    EXPECT_EQ(strip.GetCollisionFormat(), uint32_t(COLLISIONFORMAT_FLOAT | COLLISIONFORMAT_SKINNED));
    // 20 bytes a vertex: three floats for the position (12), four bone indices (4) and four
    // weights (4).
    EXPECT_EQ(strip.GetCollisionStride(), 20u);
    // Vertex 4 starts at byte 80. It is the first one shared by two bones, so its second index and
    // weight are not zero.
    const uint8_t* fifth = strip.GetCollisionVertices() + 4 * 20;
    float position[3];
    // Copied out because a byte pointer gives no promise of float alignment.
    std::memcpy(position, fifth, sizeof(position));
    EXPECT_EQ(position[0], 0.0f);
    // The position is the one given to SetGeometry, before the decoding box: y is 4 / 2 = 2, where
    // decoding would make it 2 * 2 + 2 = 6.
    EXPECT_EQ(position[1], 2.0f);
    EXPECT_EQ(fifth[12 + 1], 1);    // second bone index
    EXPECT_EQ(fifth[16 + 1], 127);  // its weight

    MeshRenderData quad;
    BuildQuad(quad);
    // The quad's vertices have no bones, so the 12 bytes of the position are all that is kept.
    EXPECT_EQ(quad.GetCollisionFormat(), uint32_t(COLLISIONFORMAT_FLOAT));
    EXPECT_EQ(quad.GetCollisionStride(), 12u);

    // The setting is static and holds for every object built afterwards, so it has to be switched
    // back on before the test ends. The check in between is an EXPECT, which lets the test reach
    // that line even when it fails.
    MeshRenderData::SetKeepCollisionVertices(false);
    MeshRenderData without;
    BuildQuad(without);
    EXPECT_EQ(without.GetCollisionVertices(), nullptr);
    MeshRenderData::SetKeepCollisionVertices(true);
}

// A triangle of packed positions (s16 normalised, x, y, z, w).
void BuildPackedTriangle(MeshRenderData& data)
{
    // The x values decode to about 14, 10 and 8: 1 * 4 + 10, 0 * 4 + 10 and -0.5 * 4 + 10. That
    // gives the expected x range of 8..14.
    const int16_t vertices[3][4] = {{32767, -32768, 0, 0}, {0, 32767, 16384, 0}, {-16384, 0, -32768, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    const VertexElement declaration[2] = {{0, 0, VERTEXTYPE_SHORT4N, 0, VERTEXUSAGE_POSITION, 0},
                                          {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0}};
    // The count of 2 includes the end marker, and the stride of 8 is four 16-bit values.
    ASSERT_TRUE(data.SetGeometry(declaration, 2, 3, 8, vertices, indices, 3));
    data.SetDecodingBox(Vector(10, 0, 0, 0), Vector(4, 4, 4, 1));
}

// The box of the decoded positions, as the vertex shader places them: float
// positions too go through the decoding box.
TEST(MeshRenderDataTest, TheLocalBoxHoldsTheDecodedPositions)
{
    struct Case {
        const char* what;
        std::function<void(MeshRenderData&)> build;
        BoundingBox4 expected;
    };
    const Case cases[] = {
        {"floats, identity box", [](MeshRenderData& data) { BuildQuad(data); },
         BoundingBox4(Vector(-1, -1, 0, 1), Vector(1, 1, 0, 1))},
        // x 0..1, y 0..2 scaled by 2 and moved by (1, 2, 3).
        {"floats through the decoding box", [](MeshRenderData& data) { BuildStrip(data); },
         BoundingBox4(Vector(1, 2, 3, 1), Vector(3, 6, 3, 1))},
        // 32767 and -32768 are +-1, 16384 about a half: times 4, x moved by 10.
        {"packed through the decoding box", [](MeshRenderData& data) { BuildPackedTriangle(data); },
         BoundingBox4(Vector(8, -4, -4, 1), Vector(14, 4, 2, 1))},
        {"no vertices", [](MeshRenderData&) {}, BoundingBox4::ZERO4},
    };
    for (const Case& c : cases) {
        MeshRenderData built;
        c.build(built);
        // Compares x, y and z and leaves w out. The indexing relies on the lanes lying one after
        // another in memory from x on.
        for (int lane = 0; lane < 3; ++lane) {
            // The tolerance is needed for the packed case: 16384 / 32767 is slightly more than a
            // half, so z comes to about 2.00006 instead of 2.
            EXPECT_NEAR((&built.GetLocalBox().Min.x)[lane], (&c.expected.Min.x)[lane], 1e-3f) << c.what;
            EXPECT_NEAR((&built.GetLocalBox().Max.x)[lane], (&c.expected.Max.x)[lane], 1e-3f) << c.what;
        }
        // The empty object is done here; the read-back below is for cases with vertices.
        if (built.GetVertexCount() == 0)
            continue;
        // Read back from the file form, the box is the same.
        MeshRenderData read;
        ASSERT_TRUE(Read(Bytes(built), read)) << c.what;
        // Compared exactly, because reading the same vertices and decoding box must arrive at the
        // same floats.
        EXPECT_EQ(read.GetLocalBox().Min, built.GetLocalBox().Min) << c.what;
        EXPECT_EQ(read.GetLocalBox().Max, built.GetLocalBox().Max) << c.what;
    }
}

// Text is matched without regard to case, so "IPAD2" finds "iPad2" at index 1. An unknown name, a
// null pointer and a default NameString all give -1.
TEST(MeshRenderDataTest, PresetsAreFoundByTextOrByInternedName)
{
    MeshRenderData strip;
    BuildStrip(strip);
    EXPECT_EQ(strip.FindPreset("IPAD2"), 1);
    EXPECT_EQ(strip.FindPreset("Missing"), -1);
    EXPECT_EQ(strip.FindPreset(nullptr), -1);
    EXPECT_EQ(strip.FindPresetById(NameString("iPad2")), 1);
    EXPECT_EQ(strip.FindPresetById(NameString()), -1);
}

TEST(MeshRenderDataTest, RegistryCountsLiveObjects)
{
    // Counted from the present value, as other objects may be alive when the test starts. One
    // object on the stack and one on the heap must both register, and both leave at the end of the
    // block.
    const int before = MeshRenderData::GetRegistryCount();
    {
        MeshRenderData a;
        auto b = std::make_unique<MeshRenderData>();
        EXPECT_EQ(MeshRenderData::GetRegistryCount(), before + 2);
    }
    EXPECT_EQ(MeshRenderData::GetRegistryCount(), before);
}

// A geometry block of an older data version, without vertices: the presets
// are what differs.
class OldBlock {
public:
    // Writes everything that comes before the presets, so a test appends from the preset count on
    // and then calls Finish. The version changes none of these bytes; the tests pass the same
    // number to ReadGeometry.
    explicit OldBlock(uint32_t version) : version_(version)
    {
        U32(0);                      // geometry flags
        // Six vectors of four floats, two for each box.
        for (int i = 0; i < 6; ++i)  // three boxes
            F32(0).F32(0).F32(0).F32(1);
        U32(0).U32(0);  // two empty declarations
        U32(0).U32(0);  // vertex count and stride
        Zeros(24);      // vertex buffer description, no data
        U32(0);
        Zeros(20);  // index buffer description
        U32(0);
        Zeros(20);  // line indices
        U32(0);
        Zeros(24);  // second vertex buffer
        U32(0);
    }
    // The writers return the block so that calls can be chained in file order. Values are copied
    // as they lie in memory, in the host's byte order.
    OldBlock& U32(uint32_t v) { return Raw(&v, 4); }
    OldBlock& U8(uint8_t v) { return Raw(&v, 1); }
    OldBlock& F32(float v) { return Raw(&v, 4); }
    // A 32-bit length and then the characters without a terminating zero: "MeshSolid" takes 4 + 9
    // bytes, an empty text just the 4 of its length.
    OldBlock& Text(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        return Raw(text, std::strlen(text));
    }
    OldBlock& Zeros(size_t n)
    {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    // To be called once, after the last preset, since each call appends six more bytes. The
    // reference points into the block, which must outlive its use.
    const std::vector<uint8_t>& Finish()
    {
        Zeros(6);  // flag bytes
        return bytes_;
    }
    uint32_t Version() const { return version_; }

private:
    OldBlock& Raw(const void* data, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
        return *this;
    }
    uint32_t version_;
    std::vector<uint8_t> bytes_;
};

TEST(MeshRenderDataTest, AVersionElevenPresetHasNoName)
{
    OldBlock block(11);
    block.U32(1);                                                           // one preset, no name
    // The material count follows the preset count directly. In the version 33 block below, the
    // preset's name stands between them.
    block.U32(1);                                                           // one material (v 11)
    block.U32(0).U32(0).Text("").Text("MeshSolid").Text("").U32(0).U32(0);  // no triangles
    const std::vector<uint8_t>& bytes = block.Finish();
    MeshRenderData read;
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(read.ReadGeometry(reader, 11, false));
    // Nothing may be left over: a field read with the wrong size would shift the rest and show
    // here.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_EQ(read.GetPresetCount(), 1);
    EXPECT_TRUE(read.GetPreset(0).name.IsEmpty());
    EXPECT_STREQ(read.GetPreset(0).materials[0].family.c_str(), "MeshSolid");
}

TEST(MeshRenderDataTest, AVersionThirtyThreePresetComputesItsGroupMask)
{
    OldBlock block(33);
    block.U32(1).Text("Default").U32(2);
    // Two materials that differ in their layer alone, so the mask can be traced to the layers.
    for (uint8_t layer : {uint8_t(1), uint8_t(5)}) {
        block.U32(0).U32(0).U32(0).U32(0);  // ranges, values, slots, carried word
        block.Text("MeshSolid").Text("");
        block.U32(0).U32(0).U32(0).U32(0).U32(0);  // four state words and the flags
        block.U32(0).U32(0);                       // no triangles
        block.U8(layer).U8(255).F32(0).F32(0);     // layer, attachment bone, desaturation
        for (int i = 0; i < 3; ++i)
            block.F32(1).F32(1).F32(1).F32(1);  // mapping scale, offset, drift
    }
    const std::vector<uint8_t>& bytes = block.Finish();
    MeshRenderData read;
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(read.ReadGeometry(reader, 33, false));
    EXPECT_EQ(reader.GetRemaining(), 0u);
    // The block carries no mask, so it has to come from the layers 1 and 5. The result is 2;
    // counting layer 5 as well would give 34.
    EXPECT_EQ(read.GetPresetMask(0), 1u << 1);  // group 5 does not count
}

}  // namespace
