#pragma once
// Texture and buffer upload jobs: textures, fonts and meshes load on the
// resource thread, but their GL objects may only be made on the render
// thread. Each upload is a render job (RenderJob.h) that owns or borrows a
// copy of the data; the render thread runs it in its time slices at cost
// 1000.
//
// Texture formats (TextureFormat.h) are uploaded as:
//
//   code  meaning     upload (internal, external, type)
//   20    R8G8B8      RGB, RGB, UNSIGNED_BYTE
//   21    A8R8G8B8    RGBA, RGBA, UNSIGNED_BYTE after swapping B and R
//   23    R5G6B5      RGB, RGB, UNSIGNED_SHORT_5_6_5
//   26    A4R4G4B4    RGBA, RGBA, UNSIGNED_SHORT_4_4_4_4
//   28    A8          ALPHA, ALPHA, UNSIGNED_BYTE
//   32    A8B8G8R8    RGBA, RGBA, UNSIGNED_BYTE
//   50    L8          LUMINANCE, LUMINANCE, UNSIGNED_BYTE
//   51    A8L8        LUMINANCE_ALPHA, LUMINANCE_ALPHA, UNSIGNED_BYTE
//   512   PVRTC 2bpp  compressed, when the GL has IMG_texture_compression_pvrtc
//   513   PVRTC 4bpp  likewise
//
// A8R8G8B8 is stored B, G, R, A in memory; GL ES has no BGRA upload without
// an extension whose internal format must then be BGRA too, so the texels
// are swapped to R, G, B, A on the CPU. A GL without PVRTC (Mesa) skips
// those levels, logged once per run; the content tools never make them.
// Any other code logs "Unsupported texture format: %u" and counts 0 bytes.
//
// Every job checks the level sizes against its payload before uploading a
// single level: a payload too short for its levels uploads nothing.

#include "render/RenderJob.h"
#include "render/textures/TextureFormat.h"

#include <GLES2/gl2.h>

#include <cstdint>

class GLIndexBuffer;
class GLTexture;
class GLVertexBuffer;
class GLVertexLayout;
struct VertexElement;

// Upload flags of the texture jobs (the sampler flag values for the wraps).
enum TextureUploadFlags : uint32_t {
    TEXTUREUPLOAD_DEFAULT = 0x1,
    TEXTUREUPLOAD_CLAMP_U = 0x2,
    TEXTUREUPLOAD_CLAMP_V = 0x4,
    TEXTUREUPLOAD_SKIP_LARGEST = 0x200,  // TextureUploadJob: leave the largest level out
};

// Buffer upload usage: stream draw with this bit, else static draw.
constexpr uint32_t kBufferUsageStream = 0x200;

// Render thread. Uploads one level (nothing with null data) and answers its
// byte size; 0 (logged) for an unknown format.
uint32_t UploadTextureLevel(uint32_t format, GLenum target, int level, uint32_t width, uint32_t height,
                            const void* data);

// Any thread: drops a reference to a texture on the render thread, after
// every unit of the state cache has let go of it (the cache compares texture
// pointers, so a deleted texture must not stay cached as bound).
void ReleaseTextureOnRenderThread(GLTexture* texture);

// All levels of one texture from a raw payload: levels largest first, faces
// one after another (face f of a cube map starts at f x length / 6).
class TextureUploadJob final : public PayloadRenderJob {
public:
    // height -1: a cube map of width x width faces. texture: the object to
    // upload into (it keeps its cube and mipmap bytes), or null for a new one.
    TextureUploadJob(bool inFrame, int32_t width, int32_t height, uint32_t levelCount, uint32_t format, uint32_t flags,
                     GLTexture* texture, const void* data, uint32_t length, bool borrow);
    uint32_t Execute() override;
    // The texture (after the job completed); one reference belongs to the
    // creator of the job.
    GLTexture* GetTexture() const { return texture_; }

private:
    int32_t width_;
    int32_t height_;
    uint32_t levelCount_;
    uint32_t format_;
    uint32_t flags_;
    GLTexture* texture_;
};

// All levels of a texture file's image (TextureFile.h): smallest level first
// in the payload, faces one after another within a level.
class ImageUploadJob final : public PayloadRenderJob {
public:
    ImageUploadJob(bool inFrame, const TextureImageRecord& image, uint32_t flags, GLTexture* texture, const void* data,
                   uint32_t length, bool borrow);
    uint32_t Execute() override;
    GLTexture* GetTexture() const { return texture_; }

private:
    TextureImageRecord image_;
    uint32_t flags_;
    GLTexture* texture_;
};

class VertexBufferUploadJob final : public PayloadRenderJob {
public:
    VertexBufferUploadJob(bool inFrame, uint32_t usageFlags, const void* data, uint32_t length, bool borrow);
    uint32_t Execute() override;
    GLVertexBuffer* GetBuffer() const { return buffer_; }

private:
    uint32_t usageFlags_;
    GLVertexBuffer* buffer_ = nullptr;
};

class IndexBufferUploadJob final : public PayloadRenderJob {
public:
    IndexBufferUploadJob(bool inFrame, uint32_t usageFlags, const void* data, uint32_t length, bool borrow);
    uint32_t Execute() override;
    GLIndexBuffer* GetBuffer() const { return buffer_; }

private:
    uint32_t usageFlags_;
    GLIndexBuffer* buffer_ = nullptr;
};

// The vertex layout of elementCount 8-byte vertex elements (the payload).
class VertexLayoutJob final : public PayloadRenderJob {
public:
    VertexLayoutJob(bool inFrame, uint32_t elementCount, const VertexElement* elements, bool borrow);
    uint32_t Execute() override;
    GLVertexLayout* GetLayout() const { return layout_; }

private:
    uint32_t elementCount_;
    GLVertexLayout* layout_ = nullptr;
};
