#include "render/mesh/MeshMaterial.h"

#include "render/TovrinRenderer.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include "core/files/FileReader.h"
#include "core/resources/ResourceManager.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kOptionBytes = 1024;

// Replaces the first occurrence of word by blanks.
void BlankFirst(char* text, const char* word)
{
    if (char* found = std::strstr(text, word))
        std::memset(found, ' ', std::strlen(word));
}

void Append(char* text, const char* suffix)
{
    const size_t used = std::strlen(text);
    const size_t room = kOptionBytes - 1 - used;
    std::strncat(text, suffix, room);
}

bool ReadVector(FileReader& reader, Vector& out)
{
    float lanes[4];
    if (!reader.Read(lanes, sizeof(lanes)))
        return false;
    out = Vector(lanes[0], lanes[1], lanes[2], lanes[3]);
    return true;
}

bool WriteVector(FileWriter& writer, const Vector& v)
{
    const float lanes[4] = {v.x, v.y, v.z, v.w};
    return writer.Write(lanes, sizeof(lanes));
}

uint32_t CurrentQualityLevel()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    return renderer ? renderer->GetSettings().gfxQualityLevel : 3;
}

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
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

void MeshMaterial::CopyFrom(const MeshMaterial& other)
{
    slots = other.slots;
    for (MeshTextureSlot& slot : slots)
        if (slot.texture)
            slot.texture->AddRef();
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
    for (int i = 0; i < MESHSOURCE_COUNT; ++i) {
        sources_[i] = other.sources_[i];
        if (sources_[i])
            sources_[i]->AddRef();
    }
    program_ = other.program_;
    if (program_)
        gShaderManager.AddProgramRef(program_);
}

bool MeshMaterial::Read(FileReader& reader, uint32_t v, bool loadResources)
{
    uint32_t ignored = 0;
    bool ok = true;
    bool skipFamily = false;
    bool readCarried = false;
    if (v <= 13) {
        ok = reader.ReadValue(ignored);
    } else {
        uint32_t count = 0;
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
                ok = ok && ReadVector(reader, value);
        }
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
    if (ok && v >= 30)
        ok = reader.ReadValue(attachmentBone);
    if (ok && v >= 29)
        ok = reader.ReadValue(desaturationPower) && reader.ReadValue(battleDesaturationPower);
    if (ok && v >= 21)
        ok = ReadVector(reader, mappingScale) && ReadVector(reader, mappingOffset) && ReadVector(reader, mappingDrift);
    if (!ok)
        return false;
    if (loadResources) {
        LoadTextures();
        SelectShaders(0);
    }
    return true;
}

bool MeshMaterial::Write(FileWriter& writer) const
{
    bool ok = writer.WriteValue(uint32_t(ranges.Count()));
    for (const MeshParameterRange& range : ranges)
        ok = ok && writer.WriteValue(range.firstRegister) && writer.WriteValue(range.count);
    ok = ok && writer.WriteValue(uint32_t(parameters.Count()));
    for (const Vector& value : parameters)
        ok = ok && WriteVector(writer, value);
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
    return ok && WriteVector(writer, mappingScale) && WriteVector(writer, mappingOffset) &&
           WriteVector(writer, mappingDrift);
}

void MeshMaterial::LoadTextures()
{
    if (!gResourceManager.IsStarted())
        return;
    for (MeshTextureSlot& slot : slots) {
        if (slot.texture || slot.name.IsEmpty())
            continue;
        const uint32_t resourceFlags = (slot.samplerFlags & 1) ? 0 : 20;
        Resource* record = gResourceManager.GetResource(RESOURCE_TEXTURE, slot.name.c_str(), 0, true, resourceFlags);
        slot.texture = static_cast<TextureResource*>(record);
        if (slot.texture)
            slot.texture->Load(RESOURCELOAD_NOW);
    }
}

void MeshMaterial::StripOptionsForQuality(char* text, uint32_t qualityLevel)
{
    if (qualityLevel < 2) {
        BlankFirst(text, "NORMAL_MAP_TEXTURE");
        BlankFirst(text, "SOFTNESS");
    }
    if (qualityLevel == 0) {
        BlankFirst(text, "ENV_MAP");
        BlankFirst(text, "DESATURATION");
    }
}

void MeshMaterial::SelectShaders(int loadMode)
{
    ReleaseShaders();
    if (!gShaderManager.IsLoaded() || family.IsEmpty())
        return;
    char text[kOptionBytes] = {};
    std::strncpy(text, options.c_str(), kOptionBytes - 1);
    StripOptionsForQuality(text, CurrentQualityLevel());
    if (flags & MESHMATERIAL_TWO_SIDED)
        Append(text, " TWO_SIDED");
    const size_t base = std::strlen(text);
    ShaderSource* vertex = nullptr;
    ShaderSource* pixel = nullptr;
    if (!gShaderManager.LoadShader(family.c_str(), text, sources_[MESHSOURCE_SOLID_VERTEX],
                                   sources_[MESHSOURCE_SOLID_PIXEL], loadMode, 1, 0))
        return;

    Append(text, " INSTANCING");
    if (gShaderManager.LoadShader(family.c_str(), text, vertex, pixel, loadMode, 0, 0)) {
        sources_[MESHSOURCE_INSTANCED_VERTEX] = vertex;
        if (pixel)
            pixel->Release();
    }
    text[base] = 0;
    if (flags & MESHMATERIAL_DEFERRED) {
        Append(text, " DEFERRED");
        gShaderManager.LoadShader(family.c_str(), text, sources_[MESHSOURCE_DEFERRED_VERTEX],
                                  sources_[MESHSOURCE_DEFERRED_PIXEL], loadMode, 0, 0);
        Append(text, " INSTANCING");
        vertex = pixel = nullptr;
        if (gShaderManager.LoadShader(family.c_str(), text, vertex, pixel, loadMode, 0, 0)) {
            sources_[MESHSOURCE_DEFERRED_INSTANCED_VERTEX] = vertex;
            if (pixel)
                pixel->Release();
        }
    } else if (flags & MESHMATERIAL_REFRACTION) {
        Append(text, " REFRACTION");
        vertex = pixel = nullptr;
        if (gShaderManager.LoadShader(family.c_str(), text, vertex, pixel, loadMode, 0, 0)) {
            sources_[MESHSOURCE_REFRACTION_PIXEL] = pixel;
            if (vertex)
                vertex->Release();
        }
    }
    for (int i = MESHSOURCE_DEFERRED_VERTEX; i < MESHSOURCE_COUNT; ++i)
        if (sources_[i])
            sources_[i]->Load(loadMode);
    ShaderSource* solidVertex = sources_[MESHSOURCE_SOLID_VERTEX];
    ShaderSource* solidPixel = sources_[MESHSOURCE_SOLID_PIXEL];
    if (solidVertex && solidPixel)
        program_ = gShaderManager.GetProgram(solidVertex->GetVertexShader(), solidPixel->GetFragmentShader(), false);
}

void MeshMaterial::ReleaseShaders()
{
    if (program_) {
        gShaderManager.ReleaseProgram(program_);
        program_ = nullptr;
    }
    for (ShaderSource*& source : sources_) {
        if (source)
            source->Release();
        source = nullptr;
    }
}

void MeshMaterial::Release()
{
    ReleaseShaders();
    for (MeshTextureSlot& slot : slots) {
        if (slot.texture)
            slot.texture->Release();
        slot.texture = nullptr;
    }
}

void MeshMaterial::SetResourceFlags(uint32_t resourceFlags)
{
    for (ShaderSource* source : sources_)
        if (source)
            gResourceManager.SetResourceFlags(source, resourceFlags);
    for (const MeshTextureSlot& slot : slots)
        if (slot.texture)
            gResourceManager.SetResourceFlags(slot.texture, resourceFlags);
}

Vector MeshMaterial::GetMappingTransform(const Vector& meshOffset, const Vector& meshScale, float seconds) const
{
    Vector offset = mappingOffset;
    Vector scale = mappingScale;
    if (!(flags & MESHMATERIAL_OWN_MAPPING)) {
        offset = mappingOffset + mappingScale * meshOffset;
        scale = mappingScale * meshScale;
    }
    if (flags & MESHMATERIAL_ANIMATED_MAPPING) {
        offset += mappingDrift * seconds;
        offset.x = std::fmod(offset.x, 1.0f);
        offset.y = std::fmod(offset.y, 1.0f);
    }
    return Vector(scale.x, scale.y, offset.x, offset.y);
}
