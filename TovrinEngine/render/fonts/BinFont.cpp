#include "render/fonts/BinFont.h"

#include "render/FeatureTask.h"
#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/GLStateCache.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureUpload.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"
#include "core/text/TextUtils.h"

#include <cstdlib>
#include <cstring>

namespace {

// Position (pixels), UV0 (texels), colour (signed normalised).
const VertexElement kTextVertexElements[4] = {
    {0, 0, VERTEXTYPE_SHORT2, 0, VERTEXUSAGE_POSITION, 0},
    {0, 4, VERTEXTYPE_SHORT2, 0, VERTEXUSAGE_TEXCOORD, 0},
    {0, 8, VERTEXTYPE_SHORT4N, 0, VERTEXUSAGE_COLOR, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

struct TextVertex {
    int16_t x, y, u, v;
    int16_t color[4];
};
static_assert(sizeof(TextVertex) == BinFont::kVertexBytes, "text vertices are 16 bytes");

GLVertexLayout* gTextLayout = nullptr;
TextVertex gTextVertices[BinFont::kMaxGlyphsPerDraw * 4];

class BinFontContainer final : public ResourceContainer {
public:
    explicit BinFontContainer(int type) : ResourceContainer(type) {}
    Resource* Create(const char* name, uint32_t) override { return new BinFont(name); }
};

int16_t ToSignedNormalised(float value)
{
    if (value > 1.0f)
        value = 1.0f;
    if (value < -1.0f)
        value = -1.0f;
    return int16_t(value >= 0.0f ? value * 32767.0f : value * 32768.0f);
}

void StoreColor(int16_t out[4], const Vector& color, float alphaScale)
{
    out[0] = ToSignedNormalised(color.x);
    out[1] = ToSignedNormalised(color.y);
    out[2] = ToSignedNormalised(color.z);
    out[3] = ToSignedNormalised(color.w * alphaScale);
}

// Reads a decimal number; false when none is there.
// 8-bit text widened the way the engine widens it: sign-extended bytes.
void Widen(const char* text, size_t length, char16_t* out)
{
    for (size_t i = 0; i < length; ++i)
        out[i] = char16_t(int16_t(int8_t(text[i])));
    out[length] = 0;
}

}  // namespace

ResourceContainer* CreateBinFontContainer(int type)
{
    return new BinFontContainer(type);
}

BinFont::BinFont(const char* name) : Resource(name)
{
    ParseName(GetName(), baseName_, sizeof(baseName_), requestedSize_, outlineWidth_);
    outlined_ = outlineWidth_ != 0 ? 1 : 0;
}

BinFont::~BinFont()
{
    Clear();
}

void BinFont::Clear()
{
    for (uint8_t* texels : pageTexels_)
        MemoryFree(texels);
    pageTexels_.Release();
    for (GLTexture* texture : pageTextures_)
        ReleaseTextureOnRenderThread(texture);
    pageTextures_.Release();
    pageHeights_.Release();
    glyphs_.Release();
    lineHeight_ = 0;
}

bool BinFont::Read(FileReader& reader)
{
    Clear();
    BinFontFile file;
    if (!file.Read(reader, GetName()))
        return false;
    outlined_ = file.IsOutlined() ? 1 : 0;
    lineHeight_ = file.GetLineHeight();
    pageHeights_.Swap(file.PageHeights());
    pageTexels_.Swap(file.PageTexels());
    glyphs_.Swap(file.Glyphs());
    return true;
}

bool BinFont::LoadData()
{
    Clear();
    FileReader reader(GetName(), "BinFont", "Common/Fonts", FILEFLAG_MOUNTED_ONLY);
    if (reader.IsOpen())
        gResourceManager.FinishPendingResource();
    if (!reader.IsOpen() || !Read(reader)) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES,
                        "Unable to load binary font file. Reading the source TTF (%s)", baseName_);
        Clear();
        return false;
    }
    reader.Close();

    const uint32_t format = outlined_ ? TEXTUREFORMAT_A8L8 : TEXTUREFORMAT_A8;
    for (int page = 0; page < pageTexels_.Count(); ++page) {
        const uint32_t height = pageHeights_[page];
        const uint32_t bytes = GetTextureLevelBytes(format, kPageWidth, height);
        TextureUploadJob job(false, int32_t(kPageWidth), int32_t(height), 1, format,
                             TEXTUREUPLOAD_CLAMP_U | TEXTUREUPLOAD_CLAMP_V, nullptr, pageTexels_[page], bytes, true);
        job.Submit(true);
        pageTextures_.Add(job.GetTexture());
    }
    for (uint8_t* texels : pageTexels_)
        MemoryFree(texels);
    pageTexels_.Release();
    return true;
}

const BinFontGlyph* BinFont::FindGlyph(uint16_t code) const
{
    int low = 0;
    int high = glyphs_.Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const uint16_t found = glyphs_[middle].code;
        if (found == code)
            return &glyphs_[middle];
        if (found < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

GLTexture* BinFont::GetPageTexture(uint32_t page) const
{
    return page < uint32_t(pageTextures_.Count()) ? pageTextures_[int(page)] : nullptr;
}

// --- measuring -------------------------------------------------------------------------------------

Vector BinFont::MeasureTextW(const char16_t* text, float spacing, int maxChars, bool noTrim) const
{
    float width = 0.0f;
    if (text && *text && maxChars != 0 && !glyphs_.IsEmpty()) {
        const BinFontGlyph* last = nullptr;
        int left = maxChars;
        for (const char16_t* c = text; *c; ++c) {
            last = FindGlyph(uint16_t(*c));
            if (last)
                width += spacing + float(last->advance);
            if (left > 0 && --left == 0)
                break;
        }
        if (!noTrim && last)
            width = width - spacing + float(last->right - last->left) - float(last->advance);
    }
    return Vector(width, float(lineHeight_), 0.0f, 0.0f);
}

Vector BinFont::MeasureText(const char* text, float spacing, int maxChars, bool noTrim) const
{
    char16_t wide[kMaxNarrowCharacters + 1];
    const size_t length = text ? strnlen(text, kMaxNarrowCharacters) : 0;
    Widen(text ? text : "", length, wide);
    return MeasureTextW(wide, spacing, maxChars, noTrim);
}

// --- drawing ---------------------------------------------------------------------------------------

void BinFont::CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData(renderer);
    gTextLayout = renderer.GetVertexLayout(kTextVertexElements, 4);
    std::memset(static_cast<void*>(gTextVertices), 0, sizeof(gTextVertices));
}

void BinFont::ReleaseDeviceData(TovrinRenderer&)
{
    TovrinRenderer::ReleaseBuffer(gTextLayout);
}

void BinFont::FlushGlyphs(TovrinRenderer& renderer, uint32_t& pending)
{
    if (pending == 0)
        return;
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, pending * 4, 0, pending * 2);
    pending = 0;
}

void BinFont::DrawTextW(TovrinRenderer& renderer, const char16_t* text, const Matrix& matrix, const Vector& colorTop,
                        const Vector& colorBottom, const Vector& outlineColor, float spacing, uint32_t blendMode,
                        bool flip, uint32_t depthFunction, int maxChars, float* width, const TextFade* fade,
                        float gradientStep, float gradientOffset)
{
    float pen = 0.0f;
    const LinkedShaderProgram* program =
        gShaderManager.GetBuiltInProgram(outlined_ ? BUILTINPROGRAM_FONT_OUTLINED : BUILTINPROGRAM_FONT);
    const GLIndexBuffer* quadIndices = renderer.GetSharedQuadIndexBuffer();
    if (!text || !program || !gTextLayout || !quadIndices || glyphs_.IsEmpty()) {
        if (width)
            *width = pen;
        return;
    }

    renderer.SetBlendMode(blendMode);
    // Glyph quads wind clockwise with y up: they face away from a camera
    // that does not mirror them.
    renderer.SetCullMode(renderer.IsMirrored() != flip ? CULLMODE_BACK : CULLMODE_FRONT);
    renderer.SetDepthState(depthFunction ? depthFunction : uint32_t(DEPTHFUNC_ALWAYS), false, 0.0f, 0.0f);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices->GetName());

    renderer.UseProgram(program);
    program->SetTransform(renderer, matrix, 1);
    program->SetUniform(SHADERUNIFORM_MAPPING_OFFSET, Vector(0.0f, 0.0f, 0.0f, 0.0f));
    program->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, outlineColor);
    gTextLayout->BindClientArray(gTextVertices, kVertexBytes);

    uint32_t pending = 0;
    int currentPage = -1;
    int index = 0;
    for (const char16_t* c = text; *c && (maxChars < 0 || index < maxChars); ++c, ++index) {
        const BinFontGlyph* glyph = FindGlyph(uint16_t(*c));
        if (!glyph)
            continue;
        float t = float(index) * gradientStep + gradientOffset;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);

        if (int(glyph->page) != currentPage) {
            FlushGlyphs(renderer, pending);
            renderer.SetTexture(0, GetPageTexture(glyph->page), SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
            const float pageHeight = float(pageHeights_[glyph->page]);
            program->SetUniform(
                SHADERUNIFORM_MAPPING_SCALE,
                Vector(1.0f / 1023.0f, pageHeight > 1.0f ? 1.0f / (pageHeight - 1.0f) : 1.0f, 1.0f, 1.0f));
            currentPage = glyph->page;
        } else if (pending == kMaxGlyphsPerDraw) {
            FlushGlyphs(renderer, pending);
        }

        const int x0 = int(pen) + glyph->xOffset;
        const int x1 = x0 + (glyph->right - glyph->left);
        const int topY = (glyph->top - glyph->bottom) - glyph->yOffset;
        const int bottomY = -glyph->yOffset;
        TextVertex* quad = &gTextVertices[pending * 4];
        quad[0] = {int16_t(x0), int16_t(topY), int16_t(glyph->left), int16_t(glyph->top), {}};
        quad[1] = {int16_t(x1), int16_t(topY), int16_t(glyph->right), int16_t(glyph->top), {}};
        quad[2] = {int16_t(x1), int16_t(bottomY), int16_t(glyph->right), int16_t(glyph->bottom), {}};
        quad[3] = {int16_t(x0), int16_t(bottomY), int16_t(glyph->left), int16_t(glyph->bottom), {}};
        StoreColor(quad[0].color, colorTop, t);
        StoreColor(quad[1].color, colorTop, t);
        StoreColor(quad[2].color, colorBottom, t);
        StoreColor(quad[3].color, colorBottom, t);
        if (fade) {
            for (int corner = 0; corner < 4; ++corner) {
                Vector point(float(quad[corner].x), float(quad[corner].y), 0.0f, 1.0f);
                point.TransformPoint(matrix);
                const float factor = fade->FactorAt(point);
                quad[corner].color[3] = int16_t(float(quad[corner].color[3]) * (factor < 0.0f ? 0.0f : factor));
            }
        }
        ++pending;
        pen += float(glyph->advance) + spacing;
    }
    FlushGlyphs(renderer, pending);
    gTextLayout->Unbind();
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (width)
        *width = pen;
}

void BinFont::DrawText(TovrinRenderer& renderer, const char* text, uint32_t length, const Matrix& matrix,
                       const Vector& colorTop, const Vector& colorBottom, const Vector& outlineColor, float spacing,
                       uint32_t blendMode, bool flip, uint32_t depthFunction)
{
    char16_t wide[kMaxNarrowCharacters + 1];
    size_t count = text ? strnlen(text, length) : 0;
    if (count > size_t(kMaxNarrowCharacters))
        count = kMaxNarrowCharacters;
    Widen(text ? text : "", count, wide);
    DrawTextW(renderer, wide, matrix, colorTop, colorBottom, outlineColor, spacing, blendMode, flip, depthFunction, -1,
              nullptr, nullptr, 0.0f, 1.0f);
}

void BinFont::DrawTextTask(TovrinRenderer& renderer, const TextTaskPayload& payload)
{
    if (!payload.font)
        return;
    payload.font->DrawText(renderer, payload.text, payload.length, payload.matrix, payload.color, payload.color,
                           Vector(0.0f, 0.0f, 0.0f, 1.0f), 0.0f, payload.blendMode, payload.flip != 0,
                           payload.depthFunction);
}
