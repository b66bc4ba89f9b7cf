/*
 * Moves texture levels, vertex and index data and vertex layouts into GL from render jobs. The two
 * texture jobs share one path: prepare the texture object, check the levels against the payload,
 * bind, upload level by level, record the transparent centre of the base level and warm the
 * texture up. They differ in payload order: TextureUploadJob takes whole faces with the largest
 * level first, ImageUploadJob takes levels smallest first with their faces together. Each Execute
 * needs the GL context of the render thread, and results stay in the job for its submitter to
 * collect.
 */
#include "render/textures/TextureUpload.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/shaders/ShaderManager.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#ifndef GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG
// Both names are defined together, on the assumption that a header lacking the first lacks the
// second.
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif

namespace {

constexpr int kMaxJobLevels = 16;
// Set by the first PVRTC level that cannot be uploaded, so that the warning appears once per run
// and not for each level.
std::atomic<bool> gPvrtcReported{false};

// Needs a current GL context, and a null extension string counts as no support.
bool HasPvrtc()
{
    const GLubyte* extensions = gGL.GetString(GL_EXTENSIONS);
    return extensions && HasGLExtension(reinterpret_cast<const char*>(extensions), "GL_IMG_texture_compression_pvrtc");
}

// Here level 0 is the largest, as in GL, while the file's table starts with the smallest. A side
// stops at 1 once halving would reach 0.
uint32_t LevelSize(uint32_t size, uint32_t level)
{
    const uint32_t shifted = level < 32 ? size >> level : 0;
    return shifted ? shifted : 1;
}

// The largest rectangle of texels with alpha 0 grown side by side from the
// level's centre texel, as texture coordinates shrunk so that a bilinear
// sample anywhere inside reads only those texels, with one texel to spare.
// Empty when the centre is not clear. Alpha is byte alphaByte of each texel.
GLTexture::ClearRectangle FindClearCentre(const uint8_t* texels, uint32_t width, uint32_t height, uint32_t texelBytes,
                                          uint32_t alphaByte)
{
    // Both corners are inclusive, so a single texel is tested with equal corners. The index is
    // computed in 64 bits to keep large levels from wrapping.
    auto clear = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                if (texels[(uint64_t(y) * width + x) * texelBytes + alphaByte] != 0)
                    return false;
        return true;
    };
    GLTexture::ClearRectangle none;
    uint32_t x0 = width / 2, x1 = x0, y0 = height / 2, y1 = y0;
    if (!clear(x0, y0, x1, y1))
        return none;
    // Each pass tries to move each side out by one texel and tests only the new column or row,
    // since the inside is already known to be clear. The loop ends after a pass in which no side
    // moved. The sides are tried in a fixed order, so an irregular clear area can yield a
    // rectangle other than the one of greatest area.
    for (bool grown = true; grown;) {
        grown = false;
        if (x0 > 0 && clear(x0 - 1, y0, x0 - 1, y1))
            grown = true, --x0;
        if (x1 + 1 < width && clear(x1 + 1, y0, x1 + 1, y1))
            grown = true, ++x1;
        if (y0 > 0 && clear(x0, y0 - 1, x1, y0 - 1))
            grown = true, --y0;
        if (y1 + 1 < height && clear(x0, y1 + 1, x1, y1 + 1))
            grown = true, ++y1;
    }
    // A bilinear sample at u reads texels floor(u * width - 0.5) and the next:
    // both lie in x0..x1 for u * width in [x0 + 0.5, x1 + 0.5); one texel less
    // on each side is the margin.
    GLTexture::ClearRectangle rect;
    rect.width = width;
    rect.height = height;
    // For a width of 8 with columns 2 to 5 clear, u0 is 3.5 / 8 = 0.4375 and u1 is 4.5 / 8 =
    // 0.5625.
    rect.u0 = (float(x0) + 1.5f) / float(width);
    rect.u1 = (float(x1) - 0.5f) / float(width);
    rect.v0 = (float(y0) + 1.5f) / float(height);
    rect.v1 = (float(y1) - 0.5f) / float(height);
    // The margins use up small areas: fewer than four clear texels along either axis leave nothing
    // between the edges, and the empty rectangle is returned. Columns 2 to 4, for instance, give
    // 3.5 on both sides.
    return rect.u0 < rect.u1 && rect.v0 < rect.v1 ? rect : none;
}

// The clear centre of a level of a format whose alpha is a byte of each
// texel; none for the others.
GLTexture::ClearRectangle LevelClearCentre(uint32_t format, const uint8_t* texels, uint32_t width, uint32_t height)
{
    if (format == TEXTUREFORMAT_A8)
        return FindClearCentre(texels, width, height, 1, 0);
    // In both formats alpha is the fourth byte of the texel; only red and blue change places.
    if (format == TEXTUREFORMAT_A8R8G8B8 || format == TEXTUREFORMAT_A8B8G8R8)
        return FindClearCentre(texels, width, height, 4, 3);
    return {};
}

// The texture of a job: the given one (a new GL name when it has none) or a new one.
GLTexture* PrepareTexture(GLTexture* texture, bool cubeMap, bool mipmapped)
{
    // Reusing the object keeps pointers to it valid across a reload. The cubeMap and mipmapped
    // arguments take effect only for a new texture, so a given one must already be of the right
    // kind.
    if (texture) {
        texture->RegenerateName();
        return texture;
    }
    return new GLTexture(cubeMap, mipmapped);
}

void BindForUpload(TovrinRenderer& renderer, GLTexture* texture, bool mipmapped, uint32_t flags)
{
    // Unit 0 is emptied through the renderer first, because the direct GL bind that follows does
    // not go through its state cache.
    renderer.SetTexture(0, nullptr, 0);
    gGL.ActiveTexture(GL_TEXTURE0);
    const GLenum target = texture->GetTarget();
    gGL.BindTexture(target, texture->GetName());
    gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter on a texture with only one level would leave it incomplete in GL, unless
    // that level is 1x1, and an incomplete texture samples as black.
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    const bool cube = texture->IsCubeMap();
    // Cube maps ignore the clamp flags and clamp both axes, since repeating would blend in texels
    // from the opposite edge of a face.
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_S,
                      (cube || (flags & TEXTUREUPLOAD_CLAMP_U)) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_T,
                      (cube || (flags & TEXTUREUPLOAD_CLAMP_V)) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    // Rows of small or odd-width levels are not 4-byte aligned.
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Binds the texture through the state cache and draws nothing with the
// textured built-in program, so that the driver finishes the upload now.
void WarmUp(TovrinRenderer& renderer, GLTexture* texture, uint32_t flags)
{
    renderer.SetTexture(0, texture, flags & (TEXTUREUPLOAD_CLAMP_U | TEXTUREUPLOAD_CLAMP_V));
    renderer.UseProgram(gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_TEXTURED));
    gGL.DrawArrays(GL_TRIANGLES, 0, 0);
}

class TextureReleaseJob final : public RenderJob {
public:
    explicit TextureReleaseJob(GLTexture* texture) : RenderJob(false, false, true), texture_(texture) {}
    uint32_t GetCost() const override { return 50; }
    uint32_t Execute() override
    {
        // The bindings are cleared before the reference is dropped, so that the state cache does
        // not go on naming a texture that may be gone.
        if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
            renderer->StateCache().UnbindAllTextures();
        texture_->Release();
        return 1;
    }

private:
    GLTexture* texture_;
};

}  // namespace

// Does not wait for the release, so the caller must give up its pointer at once. Null is accepted.
void ReleaseTextureOnRenderThread(GLTexture* texture)
{
    if (!texture)
        return;
    const TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;  // the GL context and its textures are gone with the render thread
    (new TextureReleaseJob(texture))->Submit(false);
}

// Returns the byte size of the level, which callers use to step through their payload. It stays
// nonzero when the upload itself is skipped, for lack of PVRTC or of memory, so that later levels
// are still read from the right place; 0 means an unsupported format or size.
uint32_t UploadTextureLevel(uint32_t format, GLenum target, int level, uint32_t width, uint32_t height,
                            const void* data)
{
    const uint32_t bytes = GetTextureLevelBytes(format, width, height);
    if (bytes == 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Unsupported texture format: %u", format);
        return 0;
    }
    // Without data the call only reports the size and leaves GL alone.
    if (!data)
        return bytes;
    const GLsizei w = GLsizei(width);
    const GLsizei h = GLsizei(height);
    switch (format) {
    case TEXTUREFORMAT_R8G8B8: gGL.TexImage2D(target, level, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, data); break;
    // Core OpenGL ES 2.0 has no BGRA upload format, so red and blue are exchanged in a copy: the
    // bytes 10, 20, 30, 255 become 30, 20, 10, 255. The caller's data stays unchanged, which
    // matters because it may be borrowed.
    case TEXTUREFORMAT_A8R8G8B8: {
        uint8_t* swapped = static_cast<uint8_t*>(MemoryTryAllocate(bytes));
        if (!swapped) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "UploadTextureLevel: no memory to swap %u bytes of level %d", bytes,
                                 level);
            break;
        }
        const uint8_t* in = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < bytes; i += 4) {
            swapped[i] = in[i + 2];
            swapped[i + 1] = in[i + 1];
            swapped[i + 2] = in[i];
            swapped[i + 3] = in[i + 3];
        }
        gGL.TexImage2D(target, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, swapped);
        // GL has copied the texels by the time TexImage2D returns, so the copy can be freed at
        // once.
        MemoryFree(swapped);
        break;
    }
    case TEXTUREFORMAT_R5G6B5:
        gGL.TexImage2D(target, level, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, data);
        break;
    case TEXTUREFORMAT_A4R4G4B4:
        gGL.TexImage2D(target, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, data);
        break;
    case TEXTUREFORMAT_A8: gGL.TexImage2D(target, level, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, data); break;
    case TEXTUREFORMAT_A8B8G8R8:
        gGL.TexImage2D(target, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        break;
    case TEXTUREFORMAT_L8:
        gGL.TexImage2D(target, level, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
        break;
    case TEXTUREFORMAT_A8L8:
        gGL.TexImage2D(target, level, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, data);
        break;
    case TEXTUREFORMAT_PVRTC2:
    case TEXTUREFORMAT_PVRTC4:
        if (HasPvrtc()) {
            gGL.CompressedTexImage2D(target, level,
                                     format == TEXTUREFORMAT_PVRTC2 ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
                                                                    : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
                                     w, h, 0, GLsizei(bytes), data);
        } else if (!gPvrtcReported.exchange(true)) {
            gConsole.PrintWarningf(CHANNEL_ENGINE,
                                   "UploadTextureLevel: this GL has no PVRTC; PVRTC textures (format %u) are "
                                   "left empty",
                                   format);
        }
        break;
    default: break;
    }
    return bytes;
}

// --- TextureUploadJob --------------------------------------------------------------------------------

TextureUploadJob::TextureUploadJob(bool inFrame, int32_t width, int32_t height, uint32_t levelCount, uint32_t format,
                                   uint32_t flags, GLTexture* texture, const void* data, uint32_t length, bool borrow)
    : PayloadRenderJob(data, length, borrow, inFrame), width_(width), height_(height), levelCount_(levelCount),
      format_(format), flags_(flags), texture_(texture)
{
}

// The texture object is prepared before the payload is checked, so the submitter gets one even
// when the data is refused; it then has no uploaded levels.
uint32_t TextureUploadJob::Execute()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    const uint32_t levels = levelCount_;
    // The last remaining level is never skipped, so a texture of one level ignores the flag.
    const uint32_t skip = ((flags_ & TEXTUREUPLOAD_SKIP_LARGEST) && levels > 1) ? 1 : 0;
    const bool cube = height_ == -1;
    const uint32_t faces = cube ? 6 : 1;
    const uint32_t width = width_ > 0 ? uint32_t(width_) : 0;
    const uint32_t height = cube ? width : (height_ > 0 ? uint32_t(height_) : 0);
    texture_ = PrepareTexture(texture_, cube, levels - skip > 1);
    // The old rectangle describes texels that are about to be replaced, and it must not survive a
    // failed upload.
    texture_->SetClearCentre({});

    // Every level must lie inside the payload before any is uploaded.
    bool fits = width > 0 && height > 0 && levels >= 1 && levels <= uint32_t(kMaxJobLevels);
    uint64_t perFace = 0;
    // The sum includes a level that will be skipped, since its bytes are in the payload all the
    // same. A 64x64 texture of 4-byte texels with 7 levels needs 21844 bytes for each face.
    for (uint32_t j = 0; fits && j < levels; ++j) {
        const uint32_t bytes = GetTextureLevelBytes(format_, LevelSize(width, j), LevelSize(height, j));
        if (bytes == 0) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "Unsupported texture format: %u", format_);
            fits = false;
        }
        perFace += bytes;
    }
    // The payload is split evenly among the faces, so each share must hold a full chain: the cube
    // map of that example needs 6 * 21844 = 131064 bytes.
    if (fits && GetData() && perFace > GetSize() / faces) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "TextureUploadJob: %u bytes hold fewer than the %u levels of a %ux%u texture", GetSize(),
                             levels, width, height);
        fits = false;
    }

    if (renderer && fits && texture_->GetName() && GetData()) {
        BindForUpload(*renderer, texture_, levels - skip > 1, flags_);
        const uint8_t* payload = static_cast<const uint8_t*>(GetData());
        GLTexture::ClearRectangle clearCentre;  // of GL level 0
        for (uint32_t f = 0; f < faces; ++f) {
            // Each face starts at its own share of the payload and not where the previous one
            // ended: with 131064 bytes, face 2 starts at 43688.
            const uint8_t* at = payload + uint64_t(f) * GetSize() / faces;
            const GLenum target = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : GLenum(GL_TEXTURE_2D);
            for (uint32_t j = 0; j < levels; ++j) {
                const uint32_t w = LevelSize(width, j);
                const uint32_t h = LevelSize(height, j);
                // A skipped level is passed over by its size, so that the next one is read from
                // its own start.
                if (j < skip) {
                    at += GetTextureLevelBytes(format_, w, h);
                    continue;
                }
                // Measured on the first level that is uploaded, before the pointer moves past it.
                // Cube maps keep the empty rectangle.
                if (!cube && j == skip)
                    clearCentre = LevelClearCentre(format_, at, w, h);
                // Subtracting skip makes the first uploaded level GL level 0: with one level
                // skipped, level 1 of the payload becomes the base.
                at += UploadTextureLevel(format_, target, int(j - skip), w, h, at);
            }
        }
        texture_->SetClearCentre(clearCentre);
        gGL.BindTexture(texture_->GetTarget(), texture_->GetName());
    }
    if (renderer)
        WarmUp(*renderer, texture_, flags_);
    return 1;
}

// --- ImageUploadJob ------------------------------------------------------------------------------------

ImageUploadJob::ImageUploadJob(bool inFrame, const TextureImageRecord& image, uint32_t flags, GLTexture* texture,
                               const void* data, uint32_t length, bool borrow)
    : PayloadRenderJob(data, length, borrow, inFrame), image_(image), flags_(flags), texture_(texture)
{
}

// As in the other texture job, the object exists afterwards even if the payload was refused.
uint32_t ImageUploadJob::Execute()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    const uint32_t levels = image_.levelCount;
    const uint32_t faces = image_.cubeMap ? 6 : 1;
    texture_ = PrepareTexture(texture_, image_.cubeMap, levels > 1);
    texture_->SetClearCentre({});

    // The level count is tested first, since the loop below indexes the table with it.
    bool fits =
        levels >= 1 && levels <= uint32_t(TextureImageRecord::kMaxLevels) && image_.GetTotalBytes() <= GetSize();
    for (uint32_t i = 0; fits && i < levels; ++i) {
        const TextureImageRecord::Level& level = image_.levels[i];
        // The upload loop steps by faceBytes while GL reads the size implied by the format, so the
        // two must agree or later levels would be read from wrong places.
        if (level.faceBytes == 0 || level.faceBytes != GetTextureLevelBytes(image_.format, level.width, level.height))
            fits = false;
    }
    if (!fits && GetData())
        gConsole.PrintErrorf(CHANNEL_ENGINE, "ImageUploadJob: the %u levels of the image do not match its %u bytes",
                             levels, GetSize());

    if (renderer && fits && texture_->GetName() && GetData()) {
        BindForUpload(*renderer, texture_, levels > 1, flags_);
        // Smallest level first: entry i is GL level levels - 1 - i.
        const uint8_t* at = static_cast<const uint8_t*>(GetData());
        GLTexture::ClearRectangle clearCentre;  // of GL level 0
        // With 7 levels, entry 0 goes to GL level 6 and entry 6 to GL level 0. The faces of one
        // level lie one after another, hence the inner loop over faces.
        for (uint32_t i = 0; i < levels; ++i) {
            const TextureImageRecord::Level& level = image_.levels[i];
            // The last entry is the largest level, the one that becomes GL level 0.
            if (!image_.cubeMap && i + 1 == levels)
                clearCentre = LevelClearCentre(image_.format, at, level.width, level.height);
            for (uint32_t f = 0; f < faces; ++f) {
                const GLenum target =
                    image_.cubeMap ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : GLenum(GL_TEXTURE_2D);
                UploadTextureLevel(image_.format, target, int(levels - 1 - i), level.width, level.height, at);
                at += level.faceBytes;
            }
        }
        texture_->SetClearCentre(clearCentre);
        gGL.BindTexture(texture_->GetTarget(), texture_->GetName());
    }
    if (renderer)
        WarmUp(*renderer, texture_, flags_);
    return 1;
}

// --- buffers and layouts --------------------------------------------------------------------------------

VertexBufferUploadJob::VertexBufferUploadJob(bool inFrame, uint32_t usageFlags, const void* data, uint32_t length,
                                             bool borrow)
    : PayloadRenderJob(data, length, borrow, inFrame), usageFlags_(usageFlags)
{
}

// Without a renderer buffer_ keeps its earlier value, and the job still reports itself as done.
uint32_t VertexBufferUploadJob::Execute()
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        buffer_ = renderer->CreateVertexBuffer(GetSize(), usageFlags_, GetData());
    return 1;
}

IndexBufferUploadJob::IndexBufferUploadJob(bool inFrame, uint32_t usageFlags, const void* data, uint32_t length,
                                           bool borrow)
    : PayloadRenderJob(data, length, borrow, inFrame), usageFlags_(usageFlags)
{
}

// Follows the vertex buffer job step for step, with an index buffer as the result.
uint32_t IndexBufferUploadJob::Execute()
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        buffer_ = renderer->CreateIndexBuffer(GetSize(), usageFlags_, GetData());
    return 1;
}

// The element count is kept beside the payload, whose length is given in bytes.
VertexLayoutJob::VertexLayoutJob(bool inFrame, uint32_t elementCount, const VertexElement* elements, bool borrow)
    : PayloadRenderJob(elements, elementCount * uint32_t(sizeof(VertexElement)), borrow, inFrame),
      elementCount_(elementCount)
{
}

uint32_t VertexLayoutJob::Execute()
{
    const VertexElement* elements = static_cast<const VertexElement*>(GetData());
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    // The pointer and the count are tested before the first element is read. A list that starts
    // with an unused element counts as empty and leaves layout_ as it was.
    if (renderer && elements && elementCount_ && elements[0].type != VERTEXTYPE_UNUSED)
        layout_ = renderer->GetVertexLayout(elements, elementCount_);
    return 1;
}
