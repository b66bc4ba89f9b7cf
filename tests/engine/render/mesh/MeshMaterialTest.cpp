// Mesh materials: their record by file version, the quality strips of the
// option string and the texture-mapping transform.

#include "render/mesh/MeshMaterial.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the bytes of a material record by hand. Each call appends its value with no padding or
// alignment and returns the same object, so a chain of calls reads in file order.
class Bytes {
public:
    Bytes& U32(uint32_t value) { return Raw(&value, 4); }
    Bytes& U16(uint16_t value) { return Raw(&value, 2); }
    Bytes& U8(uint8_t value) { return Raw(&value, 1); }
    Bytes& F32(float value) { return Raw(&value, 4); }
    // A string is a 32-bit byte count followed by its characters, with no terminator: "Tank" takes
    // 4 + 4 bytes.
    Bytes& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        return Raw(text.data(), text.size());
    }
    Bytes& Vec(float x, float y, float z, float w) { return F32(x).F32(y).F32(z).F32(w); }
    const std::vector<uint8_t>& Get() const { return bytes_; }

private:
    // Copies the value as it lies in memory, so numbers get the byte order of the machine running
    // the test.
    Bytes& Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// Parses one record from memory. The count of unread bytes goes to left even when the read fails,
// and the tests use it to check that a record is consumed to its last byte.
bool Read(const std::vector<uint8_t>& bytes, uint32_t version, MeshMaterial& out, uint32_t* left = nullptr)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    const bool ok = out.Read(reader, version);
    if (left)
        *left = reader.GetRemaining();
    return ok;
}

TEST(MeshMaterialTest, AVersionFourMaterialIsMeshSolidWithoutOptions)
{
    // The first three fields have to be consumed though none shows up in the checks; only 3 and 5
    // land in the material, as its triangle range.
    const Bytes bytes = Bytes().U32(7).U32(9).Text("Ignored").U32(3).U32(5);
    MeshMaterial material;
    // Starts at 1 so that the zero expected below can only come from the reader.
    uint32_t left = 1;
    ASSERT_TRUE(Read(bytes.Get(), 4, material, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_STREQ(material.family.c_str(), "MeshSolid");
    EXPECT_TRUE(material.options.IsEmpty());
    EXPECT_EQ(material.firstTriangle, 3u);
    EXPECT_EQ(material.triangleCount, 5u);
    EXPECT_EQ(material.flags, 0u);
}

TEST(MeshMaterialTest, AVersionTwentyMaterialReadsItsFieldsInOrder)
{
    // v 20: ranges, values, slots, carried word, family, options, three state
    // words, a fourth, flags, first and count, layer (v >= 22? no), mapping (v >= 21? no).
    const Bytes bytes = Bytes()
                            .U32(1)
                            .U32(4)
                            .U32(2)  // one range: register 4, 2 vectors
                            .U32(1)
                            .Vec(1, 2, 3, 4)  // one value
                            .U32(1)
                            .Text("Tank")
                            .U32(0)
                            .U32(6)   // one slot
                            .U32(77)  // carried
                            .Text("MeshSolid")
                            .Text("DIFFUSE_TEXTURE")
                            .U32(0)
                            .U32(0)
                            .U32(1)
                            .U32(2)     // state words 0-3
                            .U32(0x14)  // flags
                            .U32(10)
                            .U32(20);
    MeshMaterial material;
    uint32_t left = 1;
    ASSERT_TRUE(Read(bytes.Get(), 20, material, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(material.ranges[0].firstRegister, 4u);
    EXPECT_EQ(material.parameters[0], Vector(1, 2, 3, 4));
    EXPECT_STREQ(material.slots[0].name.c_str(), "Tank");
    EXPECT_EQ(material.slots[0].samplerFlags, 6u);
    EXPECT_EQ(material.carriedWord, 77u);
    EXPECT_EQ(material.stateWords[MESHSTATE_BLEND_MODE], 1u);
    EXPECT_EQ(material.stateWords[MESHSTATE_DEPTH_BIAS], 2u);
    EXPECT_EQ(material.stateWords[MESHSTATE_DEPTH_READ], 1u);  // not in v 20: its default
    EXPECT_EQ(material.flags, 0x14u);
    // The last word of the record; a field skipped or read twice earlier would shift it.
    EXPECT_EQ(material.triangleCount, 20u);
}

TEST(MeshMaterialTest, VersionFortyTwoRecordRoundTripsAndCutsAreRefused)
{
    MeshMaterial written;
    written.family = "MeshSolid";
    written.options = "SKINNING";
    written.slots.AddDefault().name = "Units/Tank";
    written.parameters.Add(Vector(0.5f, 0, 0, 1));
    written.ranges.Add(MeshParameterRange{3, 1});
    written.flags = MESHMATERIAL_TWO_SIDED;
    written.firstTriangle = 2;
    written.triangleCount = 8;
    written.lastBone = 5;
    written.renderLayer = 1;
    written.attachmentBone = 3;
    written.mappingDrift = Vector(0.5f, 0, 0, 0);
    // The pointer is kept because the written bytes are fetched from the stream after the writer
    // has filled it.
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    ASSERT_TRUE(written.Write(writer));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    MeshMaterial read;
    uint32_t left = 1;
    ASSERT_TRUE(Read(bytes, MeshMaterial::kWriteVersion, read, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(read.options, written.options);
    EXPECT_EQ(read.lastBone, 5);
    EXPECT_EQ(read.attachmentBone, 3);
    EXPECT_EQ(read.mappingDrift, written.mappingDrift);
    EXPECT_EQ(read.stateWords[MESHSTATE_DEPTH_READ], 1u);
    // Tries every proper prefix, from no bytes to one short of the whole, and each must be
    // refused. The literal 42 has to stay equal to kWriteVersion, since another version would
    // parse these bytes by a different layout.
    for (size_t length = 0; length < bytes.size(); ++length) {
        MeshMaterial cut;
        EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)), 42, cut)) << length;
    }
}

// Stripped options are overwritten with spaces in place, so the string keeps its length and later
// options their position. At level 1 the blanks are 18 + 1 + 8 + 1 = 28; at level 0 ENV_MAP goes
// too, giving 7 + 1 + 12 + 1 = 21. Level 2 leaves the normal map alone.
TEST(MeshMaterialTest, LowQualityStripsDetailOptions)
{
    char options[128] = "NORMAL_MAP_TEXTURE SOFTNESS ENV_MAP";
    MeshMaterial::StripOptionsForQuality(options, 1);
    EXPECT_EQ(std::string(options), std::string(28, ' ') + "ENV_MAP");
    char lowest[128] = "ENV_MAP DESATURATION SKINNING";
    MeshMaterial::StripOptionsForQuality(lowest, 0);
    EXPECT_EQ(std::string(lowest), std::string(21, ' ') + "SKINNING");
    char high[128] = "NORMAL_MAP_TEXTURE";
    MeshMaterial::StripOptionsForQuality(high, 2);
    EXPECT_STREQ(high, "NORMAL_MAP_TEXTURE");
}

TEST(MeshMaterialTest, MappingDriftWrapsTheOffsetKeepingItsSign)
{
    MeshMaterial material;
    material.flags = MESHMATERIAL_ANIMATED_MAPPING | MESHMATERIAL_OWN_MAPPING;
    material.mappingDrift = Vector(0.5f, 0, 0, 0);
    material.mappingOffset = Vector(0, 0, 0, 0);
    // Drift times time is 0.5 * 3 = 1.5, which wraps to 0.5. The result holds the scale in x and y
    // and the offset in z and w.
    EXPECT_FLOAT_EQ(material.GetMappingTransform(Vector(), Vector(1, 1, 1, 1), 3.0f).z, 0.5f);
    material.mappingOffset = Vector(-2.0f, 0, 0, 0);
    // The offset is added before wrapping: -2 + 1.5 = -0.5. Rounding down instead of towards zero
    // would give 0.5 here.
    EXPECT_FLOAT_EQ(material.GetMappingTransform(Vector(), Vector(1, 1, 1, 1), 3.0f).z, -0.5f);
    // Without its own mapping the mesh part's mapping comes first.
    MeshMaterial combined;
    combined.mappingScale = Vector(2, 2, 1, 1);
    combined.mappingOffset = Vector(0.25f, 0, 0, 0);
    // The material's mapping is applied to the part's result, so its scale also multiplies the
    // part's offset: scale 3 * 2 = 6 and 4 * 2 = 8, offset 1 * 2 + 0.25 = 2.25 and 1 * 2 + 0 = 2.
    const Vector transform = combined.GetMappingTransform(Vector(1, 1, 0, 0), Vector(3, 4, 1, 1), 0.0f);
    EXPECT_EQ(transform, Vector(6, 8, 2.25f, 2));
}

}  // namespace
