// The material's record and fields; its drawing resources are counted
// through the installed MeshMaterialResourceCounting.

#include "render/mesh/MeshMaterial.h"
#include "render/mesh/MeshFileVectors.h"

#include "core/files/FileReader.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Null until SetResourceCounting stores a table. The release store there pairs with the acquire
// loads in CopyFrom and Release, so a thread that sees the pointer also sees the object behind it
// fully built. Both load it only after HasResources returned true, so the counting must be
// installed before any material gets its first resource.
std::atomic<const MeshMaterialResourceCounting*> gCounting{nullptr};

}  // namespace

MeshMaterial::~MeshMaterial()
{
    Release();
}

MeshMaterial::MeshMaterial(const MeshMaterial& other)
{
    CopyFrom(other);
}

MeshMaterial& MeshMaterial::operator=(const MeshMaterial& other)
{
    // Self-assignment has to be left out: Release would drop the resources and clear the pointers
    // that CopyFrom is about to read.
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

// Expects this material to hold no resources, since the pointers are overwritten without being
// released; the assignment operator therefore calls Release first, and the copy constructor starts
// from null pointers.
void MeshMaterial::CopyFrom(const MeshMaterial& other)
{
    // Brings the texture pointers inside the slots along, still uncounted until the end of this
    // method.
    slots = other.slots;
    parameters = other.parameters;
    ranges = other.ranges;
    mappingScale = other.mappingScale;
    mappingOffset = other.mappingOffset;
    mappingDrift = other.mappingDrift;
    family = other.family;
    options = other.options;
    carriedWord = other.carriedWord;
    std::memcpy(stateWords, other.stateWords, sizeof(stateWords));
    flags = other.flags;
    unstoredTwo = other.unstoredTwo;
    firstTriangle = other.firstTriangle;
    triangleCount = other.triangleCount;
    firstBone = other.firstBone;
    lastBone = other.lastBone;
    lineQuadCount = other.lineQuadCount;
    firstLineQuad = other.firstLineQuad;
    lineWidth = other.lineWidth;
    lineSoftness = other.lineSoftness;
    renderLayer = other.renderLayer;
    attachmentBone = other.attachmentBone;
    desaturationPower = other.desaturationPower;
    battleDesaturationPower = other.battleDesaturationPower;
    for (int i = 0; i < MESHSOURCE_COUNT; ++i)
        sources_[i] = other.sources_[i];
    program_ = other.program_;
    // Must stay last: AddReferences works on this object's own pointers, so slots, sources and
    // program all have to be in place before it counts them.
    if (HasResources())
        gCounting.load(std::memory_order_acquire)->AddReferences(*this);
}

void MeshMaterial::SetResourceCounting(const MeshMaterialResourceCounting* counting)
{
    gCounting.store(counting, std::memory_order_release);
}

// One non-null pointer is enough, so a partly loaded material counts as well. A material fresh
// from Read holds only names and gives false.
bool MeshMaterial::HasResources() const
{
    if (program_)
        return true;
    for (const ShaderSource* source : sources_)
        if (source)
            return true;
    for (const MeshTextureSlot& slot : slots)
        if (slot.texture)
            return true;
    return false;
}

void MeshMaterial::Release()
{
    if (HasResources())
        gCounting.load(std::memory_order_acquire)->Release(*this);
}

// Once a step fails, ok stays false and the later reads are skipped, which leaves the fields
// partly filled. Fields that the version lacks keep their present value, so a fresh material ends
// up with the defaults from the class. A version 12 record, for example, is one ignored word,
// another ignored word and string, family, options and the triangle range.
bool MeshMaterial::Read(FileReader& reader, uint32_t v)
{
    uint32_t ignored = 0;
    bool ok = true;
    bool skipFamily = false;
    bool readCarried = false;
    if (v <= 13) {
        ok = reader.ReadValue(ignored);
    } else {
        uint32_t count = 0;
        // The product is taken in 64 bits because a count of 0x20000000 times 8 would wrap to 0 in
        // 32 bits and pass. Checking before Resize keeps a damaged count from causing a huge
        // allocation.
        ok = reader.ReadValue(count) && uint64_t(count) * 8 <= reader.GetRemaining();
        if (ok) {
            ranges.Resize(int(count));
            for (MeshParameterRange& range : ranges)
                ok = ok && reader.ReadValue(range.firstRegister) && reader.ReadValue(range.count);
        }
        ok = ok && reader.ReadValue(count) && uint64_t(count) * 16 <= reader.GetRemaining();
        if (ok) {
            parameters.Resize(int(count));
            for (Vector& value : parameters)
                ok = ok && ReadMeshFileVector(reader, value);
        }
        // 12 bytes is the smallest possible slot: a zero name length, the kind and the sampler
        // flags. Longer names are left to the reads in the loop to check.
        ok = ok && reader.ReadValue(count) && uint64_t(count) * 12 <= reader.GetRemaining();
        if (ok) {
            slots.Resize(int(count));
            for (MeshTextureSlot& slot : slots)
                ok = ok && slot.name.Read(reader) && reader.ReadValue(slot.kind) && reader.ReadValue(slot.samplerFlags);
        }
        readCarried = v >= 16;
    }
    if (ok && readCarried)
        ok = reader.ReadValue(carriedWord);
    if (ok && v <= 14) {
        NameString ignoredText;
        ok = reader.ReadValue(ignored) && ignoredText.Read(reader);
        if (v < 5) {
            family = "MeshSolid";
            options = NameString();
            skipFamily = true;
        }
    }
    if (ok && !skipFamily)
        ok = family.Read(reader) && options.Read(reader);
    // Words that are not stored keep their defaults: version 37 fills the first five and leaves
    // the depth-read word at 1, so the depth test stays on.
    if (ok && v >= 17) {
        if (v >= 18)
            ok = reader.ReadValue(stateWords[0]) && reader.ReadValue(stateWords[1]) && reader.ReadValue(stateWords[2]);
        if (ok && v >= 19)
            ok = reader.ReadValue(stateWords[3]);
        if (ok && v >= 37)
            ok = reader.ReadValue(stateWords[4]);
        if (ok && v >= 38)
            ok = reader.ReadValue(stateWords[5]);
        ok = ok && reader.ReadValue(flags);
    }
    ok = ok && reader.ReadValue(firstTriangle) && reader.ReadValue(triangleCount);
    if (ok && v >= 37) {
        ok = reader.ReadValue(firstBone) && reader.ReadValue(lastBone);
        if (ok && v >= 39)
            ok = reader.ReadValue(lineQuadCount);
        if (ok && v >= 40)
            ok = reader.ReadValue(firstLineQuad);
        if (ok && v >= 41)
            ok = reader.ReadValue(lineWidth) && reader.ReadValue(lineSoftness);
    }
    if (ok && (v == 13 || v == 14)) {
        uint8_t skipped[16];
        ok = reader.Read(skipped, sizeof(skipped));
    }
    if (ok && v >= 22)
        ok = reader.ReadValue(renderLayer);
    // Tested before the version 29 fields because the order follows the record, not the version
    // numbers: from version 30 on this byte lies between the render layer and the two powers.
    if (ok && v >= 30)
        ok = reader.ReadValue(attachmentBone);
    if (ok && v >= 29)
        ok = reader.ReadValue(desaturationPower) && reader.ReadValue(battleDesaturationPower);
    if (ok && v >= 21)
        ok = ReadMeshFileVector(reader, mappingScale) && ReadMeshFileVector(reader, mappingOffset) &&
             ReadMeshFileVector(reader, mappingDrift);
    return ok;
}

// Field order and widths must match what Read takes for version 42, with no version tests here; a
// change to one needs the same change in the other. unstoredTwo is not written.
bool MeshMaterial::Write(FileWriter& writer) const
{
    bool ok = writer.WriteValue(uint32_t(ranges.Count()));
    for (const MeshParameterRange& range : ranges)
        ok = ok && writer.WriteValue(range.firstRegister) && writer.WriteValue(range.count);
    ok = ok && writer.WriteValue(uint32_t(parameters.Count()));
    for (const Vector& value : parameters)
        ok = ok && WriteMeshFileVector(writer, value);
    ok = ok && writer.WriteValue(uint32_t(slots.Count()));
    for (const MeshTextureSlot& slot : slots)
        ok = ok && slot.name.Write(writer) && writer.WriteValue(slot.kind) && writer.WriteValue(slot.samplerFlags);
    ok = ok && writer.WriteValue(carriedWord) && family.Write(writer) && options.Write(writer);
    for (uint32_t word : stateWords)
        ok = ok && writer.WriteValue(word);
    ok = ok && writer.WriteValue(flags) && writer.WriteValue(firstTriangle) && writer.WriteValue(triangleCount);
    ok = ok && writer.WriteValue(firstBone) && writer.WriteValue(lastBone) && writer.WriteValue(lineQuadCount) &&
         writer.WriteValue(firstLineQuad) && writer.WriteValue(lineWidth) && writer.WriteValue(lineSoftness);
    ok = ok && writer.WriteValue(renderLayer) && writer.WriteValue(attachmentBone) &&
         writer.WriteValue(desaturationPower) && writer.WriteValue(battleDesaturationPower);
    return ok && WriteMeshFileVector(writer, mappingScale) && WriteMeshFileVector(writer, mappingOffset) &&
           WriteMeshFileVector(writer, mappingDrift);
}

Vector MeshMaterial::GetMappingTransform(const Vector& meshOffset, const Vector& meshScale, float seconds) const
{
    Vector offset = mappingOffset;
    Vector scale = mappingScale;
    // The mesh part's mapping is applied first and the material's on top. With material scale 2
    // and offset 0.1, mesh scale 3 and offset 0.25, the result is scale 6 and offset 0.1 + 2 *
    // 0.25 = 0.6. With the own-mapping flag the mesh values are ignored.
    if (!(flags & MESHMATERIAL_OWN_MAPPING)) {
        offset = mappingOffset + mappingScale * meshOffset;
        scale = mappingScale * meshScale;
    }
    if (flags & MESHMATERIAL_ANIMATED_MAPPING) {
        offset += mappingDrift * seconds;
        // Dropping whole units keeps the offset small as the time grows, and a repeating texture
        // looks the same. fmod keeps the sign, so 2.75 becomes 0.75 and -1.25 becomes -0.25.
        offset.x = std::fmod(offset.x, 1.0f);
        offset.y = std::fmod(offset.y, 1.0f);
    }
    return Vector(scale.x, scale.y, offset.x, offset.y);
}
