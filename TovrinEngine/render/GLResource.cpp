/*
 * Creates and deletes the GL buffers and textures behind the wrappers and applies vertex layouts
 * to GL. A new object starts with one reference, which belongs to its creator, and the last
 * Release deletes it, so that its destructor frees the GL name. A layout is first filled with
 * AddElement and later applied at bind time, where PointStream turns the records into attribute
 * pointers.
 */
#include "render/GLResource.h"

#include "render/GLApi.h"

#include "core/base/Check.h"
#include "core/base/GameConsole.h"

GLResource::~GLResource() = default;

void GLResource::Release()
{
    if (referenceCount_ == 0) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GLResource: Release of an object without references (name %u)", name_);
        return;
    }
    // The object may be gone after this, so a caller must not touch it again unless it holds
    // another reference.
    if (--referenceCount_ == 0)
        delete this;
}

GLVertexBuffer::GLVertexBuffer() : GLResource(KIND_VERTEX_BUFFER)
{
    gGL.GenBuffers(1, &name_);
}

GLVertexBuffer::~GLVertexBuffer()
{
    if (name_)
        gGL.DeleteBuffers(1, &name_);
}

GLIndexBuffer::GLIndexBuffer() : GLResource(KIND_INDEX_BUFFER)
{
    gGL.GenBuffers(1, &name_);
}

GLIndexBuffer::~GLIndexBuffer()
{
    if (name_)
        gGL.DeleteBuffers(1, &name_);
}

GLTexture::GLTexture(bool cubeMap, bool hasMipmaps)
    : GLResource(KIND_TEXTURE), cubeMap_(cubeMap), hasMipmaps_(hasMipmaps)
{
    gGL.GenTextures(1, &name_);
}

GLTexture::~GLTexture()
{
    DeleteName();
}

void GLTexture::DeleteName()
{
    if (name_)
        gGL.DeleteTextures(1, &name_);
    // With the name at 0 the destructor does not delete it a second time, and RegenerateName knows
    // that a new one is needed.
    name_ = 0;
}

void GLTexture::RegenerateName()
{
    if (name_ == 0)
        gGL.GenTextures(1, &name_);
}

GLVertexLayout::GLVertexLayout() : GLResource(KIND_VERTEX_LAYOUT)
{
}

GLVertexLayout::~GLVertexLayout() = default;

bool GLVertexLayout::AddElement(GLuint index, GLint components, GLenum type, GLboolean normalised, uint32_t offset,
                                uint32_t stream)
{
    if (!TOVRIN_CHECK(stream < uint32_t(kStreams), CHANNEL_ENGINE,
                      "GLVertexLayout: stream %u of attribute %u is not supported", stream, index))
        return false;
    // The count is also the next free slot: with 8 records in slots 0 to 7, a ninth is refused.
    if (!TOVRIN_CHECK(counts_[stream] < kMaxAttributesPerStream, CHANNEL_ENGINE,
                      "GLVertexLayout: stream %u already has %d attributes; attribute %u dropped", stream,
                      kMaxAttributesPerStream, index))
        return false;
    attributes_[stream][counts_[stream]++] = Attribute{index, components, type, normalised, offset};
    return true;
}

void GLVertexLayout::PointStream(int stream, uint32_t stride, uintptr_t base) const
{
    for (int i = 0; i < counts_[stream]; ++i) {
        const Attribute& a = attributes_[stream][i];
        // GL ties the pointer to the array buffer bound at this moment, so callers bind first. A
        // base of 64 and an offset of 12 give byte 76.
        gGL.VertexAttribPointer(a.index, a.components, a.type, a.normalised, GLsizei(stride),
                                reinterpret_cast<const void*>(base + a.offset));
        gGL.EnableVertexAttribArray(a.index);
    }
}

void GLVertexLayout::BindBuffers(const GLVertexBuffer* stream0, uint32_t stride0, uint32_t baseOffset,
                                 const GLVertexBuffer* stream1, uint32_t stride1) const
{
    // With a buffer bound, the "pointer" is a byte offset into it.
    if (stream0) {
        gGL.BindBuffer(GL_ARRAY_BUFFER, stream0->GetName());
        PointStream(0, stride0, baseOffset);
    }
    if (stream1) {
        gGL.BindBuffer(GL_ARRAY_BUFFER, stream1->GetName());
        PointStream(1, stride1, baseOffset);
    }
}

void GLVertexLayout::BindClientArray(const void* vertices, uint32_t stride) const
{
    // With no buffer bound GL takes the pointer as an address and reads from it at the draw, so
    // the vertices must live until then.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    PointStream(0, stride, reinterpret_cast<uintptr_t>(vertices));
}

void GLVertexLayout::DisableStream0() const
{
    for (int i = 0; i < counts_[0]; ++i)
        gGL.DisableVertexAttribArray(attributes_[0][i].index);
}

void GLVertexLayout::Unbind() const
{
    for (int stream = 0; stream < kStreams; ++stream)
        for (int i = 0; i < counts_[stream]; ++i)
            gGL.DisableVertexAttribArray(attributes_[stream][i].index);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}
