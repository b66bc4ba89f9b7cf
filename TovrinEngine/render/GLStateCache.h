#pragma once
// The renderer's GL state cache. Every drawing routine of the render thread
// changes GL state through it, so that a request for the state GL already has
// never reaches the driver. It is valid only on the render thread and is reset
// (ResetStateCache) whenever GL state may have changed behind its back: at GL
// initialisation, after pause/resume and after foreign code touched GL.
//
// It also owns the counting draw wrappers and two sets of counts: the draw
// statistics of the current pass (reset by each render target's start) and
// the frame counters (reset by the renderer once per frame).
//
// The view framebuffer's clear at a frame's start is deferred rather than
// done: the pass after it nearly always writes the whole view anyway (the
// scene's clear to the sky, the composition's opaque quad), and a clear of a
// full-size target is one screen of pixels written for nothing. The deferred
// clear is merged into the next whole clear of the view, dropped for the
// buffers a caller writes whole (DropDeferredViewClear), and otherwise done
// before the first draw or partial clear that reaches the view and, at the
// latest, before the frame is shown (ResolveDeferredViewClear). What the view
// shows is the same as with the clear done at once.

#include "render/GLResource.h"

#include <GLES2/gl2.h>

#include <cstdint>

class RenderProgramInterface;

// Blend modes: indices into the blend table.
enum BlendMode : uint32_t {
    BLENDMODE_NONE = 0,  // opaque
    BLENDMODE_ALPHA = 1,
    BLENDMODE_ADD = 2,
    BLENDMODE_ADD_ALPHA = 3,
    BLENDMODE_INV_ALPHA = 4,
    BLENDMODE_SUBTRACT = 5,
    BLENDMODE_MODULATE = 6,
    BLENDMODE_MODULATE_INV = 7,
    BLENDMODE_MIN = 8,
    BLENDMODE_RESET_MARKER = 9,  // the cache's value after a reset
    BLENDMODE_COUNT = 10,
};

// Depth functions of SetDepthState (GL's own values); DEPTHFUNC_ALWAYS turns
// the depth test off.
enum DepthFunction : uint32_t {
    DEPTHFUNC_NEVER = GL_NEVER,
    DEPTHFUNC_LESS = GL_LESS,
    DEPTHFUNC_EQUAL = GL_EQUAL,
    DEPTHFUNC_LESS_EQUAL = GL_LEQUAL,
    DEPTHFUNC_GREATER = GL_GREATER,
    DEPTHFUNC_NOT_EQUAL = GL_NOTEQUAL,
    DEPTHFUNC_GREATER_EQUAL = GL_GEQUAL,
    DEPTHFUNC_ALWAYS = GL_ALWAYS,
};

// Cull modes of SetCullMode: off, or the GL face to cull.
enum CullMode : uint32_t {
    CULLMODE_NONE = 0,
    CULLMODE_FRONT = GL_FRONT,
    CULLMODE_BACK = GL_BACK,
};

// Sampler flags of SetTexture.
enum SamplerFlags : uint32_t {
    SAMPLER_CLAMP_U = 2,
    SAMPLER_CLAMP_V = 4,
    SAMPLER_POINT = 8,
    SAMPLER_TRILINEAR = 0x800,
};

struct BlendTableEntry {
    bool enabled;
    GLenum equation;
    GLenum source;
    GLenum destination;
};

// A rectangle of a target's pixels, from its lower left corner.
struct PixelRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct DrawStatistics {
    uint32_t drawCalls = 0;
    uint32_t primitives = 0;
};

// What one frame cost the GL, as the cache saw it go by.
struct FrameCounters {
    uint32_t drawCalls = 0;
    // Triangles of the triangle draws (lists, strips and fans).
    uint32_t triangles = 0;
    // State changes that reached GL: blend, cull, depth, polygon offset,
    // program, texture bindings and sampler changes, stencil, colour mask.
    uint32_t stateChanges = 0;
    // Full-target passes: screen-quad draws (CountFullTargetPass) and clears
    // of colour (a clear of rectangles counts once).
    uint32_t fullTargetPasses = 0;
    // Pixels those passes wrote (the viewport's area each, a clear of
    // rectangles their area): divided by the screen's pixels, the frame's
    // overdraw by full-target work.
    uint64_t fullTargetPixels = 0;
    // Clears of colour among the passes.
    uint32_t colorClears = 0;
};

class GLStateCache {
public:
    static constexpr uint32_t kTextureUnits = 16;

    static const BlendTableEntry& GetBlendTableEntry(uint32_t mode);

    // --- reset -------------------------------------------------------------------
    // Forgets every cached value; issues glDepthMask(1), glStencilMask(0) and
    // disables GL_STENCIL_TEST and GL_DITHER so that GL matches the cache.
    void Reset();

    // --- state setters (each compares with the cache first) -----------------------
    // A BlendMode.
    void SetBlendMode(uint32_t mode);
    // Whether fragments of a colour leave a target as it was under a blend
    // mode (the colour mask open; depth and stencil are the caller's): those
    // of alpha exactly zero under alpha blending and additive with alpha,
    // those exactly zero in all four channels under additive and inverse
    // multiply blending. Never under the other modes, which draw a zero
    // colour.
    static bool BlendLeavesTargetAsIs(uint32_t mode, bool allChannelsZero, bool alphaZero);
    // A CullMode.
    void SetCullMode(uint32_t mode);
    // A DepthFunction; DEPTHFUNC_ALWAYS disables the depth test. A nonzero
    // bias pair turns polygon offset on with (slopeBias * 65536, bias * 8192).
    void SetDepthState(uint32_t function, bool write, float bias, float slopeBias);
    void UseProgram(const RenderProgramInterface* program);
    void SetTexture(uint32_t unit, const GLTexture* texture, uint32_t samplerFlags);
    // Unbinds every texture unit (through the cache).
    void UnbindAllTextures();
    // After texture bindings changed behind the cache's back: every unit's
    // next SetTexture binds.
    void ForgetTextureBindings();
    void SetStencilWriteMask(uint8_t mask);
    void SetStencilOp(GLenum pass, GLenum fail, GLenum depthFail);
    void SetStencilFunc(GLenum function, GLint reference, GLuint readMask, uint8_t writeMask);
    void DisableStencil();
    // Whether a draw now may change the stencil buffer (the test on with a
    // write mask open).
    bool MayWriteStencil() const { return stencilOn_ && stencilWriteMask_ != 0; }
    // bit 0 red, 1 green, 2 blue, 3 alpha (all four after a reset).
    void SetColorMask(uint8_t bits);
    uint8_t GetColorMask() const { return colorMask_; }
    // Clears with depth test off, depth and colour writes on, the stencil mask
    // open; restores the cached stencil write mask afterwards. A deferred
    // clear of the view (below) is merged into it or done first.
    void ClearTarget(GLbitfield mask, const float color[4], float depth, uint32_t stencil);
    // Clears the rectangles of the bound target like ClearTarget, each under
    // a scissor; the scissor test is off before and after. Counted as one
    // pass writing the rectangles' pixels.
    void ClearRectangles(GLbitfield mask, const float color[4], float depth, uint32_t stencil,
                         const PixelRectangle* rectangles, uint32_t count);

    // --- the view framebuffer's deferred clear -----------------------------------------
    // Whether the bound framebuffer is the view's (the renderer keeps it up to date).
    void SetViewFramebufferBound(bool bound) { viewFramebufferBound_ = bound; }
    // Owes a clear of the view framebuffer (of pixels pixels) instead of doing
    // it; replaces one still owed.
    void DeferViewClear(GLbitfield mask, const float color[4], float depth, uint32_t stencil, uint64_t pixels);
    // The caller writes these buffers of the whole view before anything reads
    // them: their part of the deferred clear is dropped. Only while the view
    // is bound and the scissor test is off.
    void DropDeferredViewClear(GLbitfield mask);
    // Does what is owed now; the view framebuffer must be bound.
    void ResolveDeferredViewClear();
    GLbitfield GetDeferredViewClear() const { return deferredClear_.mask; }

    // --- draw calls (counted) ------------------------------------------------------
    // Primitive count -> vertex count by type: POINTS n, LINES 2n, LINE_STRIP
    // n + 1, TRIANGLES 3n, TRIANGLE_STRIP and TRIANGLE_FAN n + 2, else 0.
    static uint32_t VertexCountOf(GLenum primitiveType, uint32_t primitiveCount);
    void DrawPrimitives(GLenum primitiveType, uint32_t first, uint32_t primitiveCount);
    // 16-bit indices from the bound index buffer, starting at firstIndex.
    void DrawIndexedPrimitives(GLenum primitiveType, uint32_t firstIndex, uint32_t primitiveCount);
    // 16-bit indices from client memory.
    void DrawIndexedPrimitivesClient(GLenum primitiveType, const uint16_t* indices, uint32_t primitiveCount);
    DrawStatistics& Statistics() { return statistics_; }
    const DrawStatistics& Statistics() const { return statistics_; }
    void ResetStatistics() { statistics_ = DrawStatistics(); }
    // The viewport's area in pixels, which a full-target pass writes (the
    // renderer keeps it up to date).
    void SetViewportPixels(uint64_t pixels) { viewportPixels_ = pixels; }
    // Counts a draw that covers the whole viewport (the shared screen quad).
    void CountFullTargetPass();
    const FrameCounters& GetFrameCounters() const { return frame_; }
    void ResetFrameCounters() { frame_ = FrameCounters(); }

    // --- queries ---------------------------------------------------------------------
    uint32_t GetBlendMode() const { return blendMode_; }
    int32_t GetCullMode() const { return cullMode_; }
    int32_t GetDepthFunction() const { return depthFunction_; }
    bool GetDepthWrite() const { return depthWrite_; }
    const RenderProgramInterface* GetProgram() const { return program_; }
    uint8_t GetStencilWriteMask() const { return stencilWriteMask_; }

private:
    struct TextureUnit {
        const GLTexture* texture;
        uint32_t flags;
    };
    struct DeferredClear {
        GLbitfield mask = 0;
        float color[4] = {};
        float depth = 1.0f;
        uint32_t stencil = 0;
        uint64_t pixels = 0;
    };

    // Before a draw: a clear still owed by the view is done first.
    void ResolveBeforeDraw()
    {
        if (deferredClear_.mask && viewFramebufferBound_)
            ResolveDeferredViewClear();
    }
    void CountColorClear(uint64_t pixels);
    void OpenWritesForClear(const float color[4], float depth, uint32_t stencil);

    uint32_t blendMode_ = BLENDMODE_RESET_MARKER;
    int32_t cullMode_ = -1;
    int32_t depthFunction_ = -1;
    bool depthWrite_ = true;
    float depthBias_ = -1.0f;
    float slopeBias_ = -1.0f;
    const RenderProgramInterface* program_ = nullptr;
    TextureUnit units_[kTextureUnits] = {};
    bool stencilOn_ = false;
    uint8_t stencilWriteMask_ = 0;
    uint8_t colorMask_ = 0xF;
    bool viewFramebufferBound_ = true;
    DeferredClear deferredClear_;
    DrawStatistics statistics_;
    FrameCounters frame_;
    uint64_t viewportPixels_ = 0;
};
