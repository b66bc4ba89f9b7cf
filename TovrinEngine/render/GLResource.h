#pragma once
// Reference-counted wrappers of the GL objects the renderer creates, so that
// render objects, resources and jobs can share one buffer, texture or vertex
// layout and the GL object goes away when the last holder lets go.
//
// Everything here runs on the render thread: creation, binding, AddRef and
// Release. The counts are plain integers for that reason. Other threads hold
// references through the render-thread jobs (TovrinRenderer::AddRefOnRenderThread,
// TovrinRenderer::ReleaseOnRenderThread).
//
// GL object creation is not checked: a name of 0 means no object, and
// deletion is then skipped.

#include <GLES2/gl2.h>

#include <cstdint>

class GLResource {
public:
    enum Kind : uint8_t {
        KIND_VERTEX_BUFFER,
        KIND_INDEX_BUFFER,
        KIND_TEXTURE,
        KIND_VERTEX_LAYOUT,
    };

    virtual ~GLResource();
    GLResource(const GLResource&) = delete;
    GLResource& operator=(const GLResource&) = delete;

    void AddRef() { ++referenceCount_; }
    // At 0 the object deletes itself and its GL object.
    void Release();

    Kind GetKind() const { return kind_; }
    GLuint GetName() const { return name_; }
    uint32_t GetReferenceCount() const { return referenceCount_; }

protected:
    explicit GLResource(Kind kind) : kind_(kind) {}

    uint32_t referenceCount_ = 1;
    GLuint name_ = 0;
    Kind kind_;
};

// A vertex (array) buffer: glGenBuffers at construction.
class GLVertexBuffer final : public GLResource {
public:
    GLVertexBuffer();
    ~GLVertexBuffer() override;
};

// An index (element array) buffer of 16-bit indices.
class GLIndexBuffer final : public GLResource {
public:
    GLIndexBuffer();
    ~GLIndexBuffer() override;
};

class GLTexture final : public GLResource {
public:
    GLTexture(bool cubeMap, bool hasMipmaps);
    ~GLTexture() override;

    bool IsCubeMap() const { return cubeMap_; }
    bool HasMipmaps() const { return hasMipmaps_; }
    GLenum GetTarget() const { return cubeMap_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    // Deletes the GL texture and sets the name to 0; the object stays (pause).
    void DeleteName();
    // A new GL name when the name is 0 (texture recreation after a pause).
    void RegenerateName();

    // Texture coordinates (u0, v0) to (u1, v1) inside which every sample of
    // level 0 (width x height texels), nearest or bilinear, has alpha exactly
    // 0; empty (u0 >= u1) when the upload found none. Smaller levels are not
    // looked at: a draw relies on it only where it samples level 0 alone.
    // Render thread.
    struct ClearRectangle {
        uint32_t width = 0;
        uint32_t height = 0;
        float u0 = 0.0f;
        float v0 = 0.0f;
        float u1 = 0.0f;
        float v1 = 0.0f;
    };
    const ClearRectangle& GetClearCentre() const { return clearCentre_; }
    void SetClearCentre(const ClearRectangle& clear) { clearCentre_ = clear; }

private:
    bool cubeMap_;
    bool hasMipmaps_;
    ClearRectangle clearCentre_;
};

// Which vertex attributes come from where: per stream (two streams) a list of
// attribute records. No GL object: the records are applied at bind time.
class GLVertexLayout final : public GLResource {
public:
    static constexpr int kStreams = 2;
    static constexpr int kMaxAttributesPerStream = 8;

    struct Attribute {
        GLuint index;  // GL attribute index
        GLint components;
        GLenum type;
        GLboolean normalised;
        uint32_t offset;  // bytes into the vertex
    };

    GLVertexLayout();
    ~GLVertexLayout() override;

    // Appends a record to the stream's list. False (logged) for a stream
    // other than 0 and 1 or a full list.
    bool AddElement(GLuint index, GLint components, GLenum type, GLboolean normalised, uint32_t offset,
                    uint32_t stream);
    int GetAttributeCount(int stream) const { return counts_[stream]; }
    const Attribute& GetAttribute(int stream, int i) const { return attributes_[stream][i]; }

    // For each stream whose buffer is given: binds it as the array buffer and
    // points that stream's attributes into it (stride, baseOffset + offset),
    // enabling each attribute array.
    void BindBuffers(const GLVertexBuffer* stream0, uint32_t stride0, uint32_t baseOffset,
                     const GLVertexBuffer* stream1, uint32_t stride1) const;
    // Unbinds any array buffer and points stream 0's attributes at client
    // memory (pointer + offset).
    void BindClientArray(const void* vertices, uint32_t stride) const;
    void DisableStream0() const;
    // Disables every attribute of both streams and unbinds the array buffer.
    void Unbind() const;

private:
    void PointStream(int stream, uint32_t stride, uintptr_t base) const;

    uint8_t counts_[kStreams] = {};
    Attribute attributes_[kStreams][kMaxAttributesPerStream] = {};
};
