/*
 * Filters GL state requests against cached members and wraps the clears and draws that depend on
 * that state. A cached setter compares, stores the new value, counts a state change and calls gGL;
 * stencil operations and functions have no cached value and reach GL on every call. Draws and
 * clears settle the view's owed clear first, since its pixels must lie beneath theirs. That step
 * sets GL directly and then restores it from the members, so the setters' comparisons stay right.
 * The scissor test is not cached, so GL is asked for it.
 */
#include "render/GLStateCache.h"

#include "render/GLApi.h"
#include "render/RenderProgramInterface.h"

#include "core/base/GameConsole.h"

namespace {

// Indexed by BlendMode, so the rows must keep the order of the enum. GL ignores the factors of row
// 8, since a minimum takes the plain source and destination values.
const BlendTableEntry kBlendTable[BLENDMODE_COUNT] = {
    {false, GL_FUNC_ADD, GL_ONE, GL_ZERO},                      // 0 opaque
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // 1 alpha blending
    {true, GL_FUNC_ADD, GL_ONE, GL_ONE},                        // 2 additive
    {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},                  // 3 additive with alpha
    {true, GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},  // 4 inverse alpha
    {true, GL_FUNC_SUBTRACT, GL_ONE, GL_ONE},                   // 5 subtractive
    {true, GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO},                 // 6 multiply
    {true, GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},       // 7 inverse multiply
    {true, GL_MIN_EXT, GL_ONE, GL_ONE},                         // 8 minimum
    {false, GL_FUNC_ADD, GL_ZERO, GL_ZERO},                     // 9 reset marker
};

// After a reset no unit's binding is known; this tag differs from every real
// texture and from null, so the next SetTexture always binds. Never dereferenced.
const char kUnknownTextureTag = 0;
const GLTexture* const kUnknownTexture = reinterpret_cast<const GLTexture*>(&kUnknownTextureTag);

constexpr uint32_t kWrapBits = SAMPLER_CLAMP_U | SAMPLER_CLAMP_V;

}  // namespace

const BlendTableEntry& GLStateCache::GetBlendTableEntry(uint32_t mode)
{
    return kBlendTable[mode < BLENDMODE_COUNT ? mode : BLENDMODE_NONE];
}

void GLStateCache::Reset()
{
    // The marker differs from modes 0 to 8, so the next request for one of them reaches GL.
    blendMode_ = BLENDMODE_RESET_MARKER;
    // No value of the CullMode or DepthFunction enums is -1, so the first request for one gets
    // through.
    cullMode_ = -1;
    depthFunction_ = -1;
    depthWrite_ = true;
    gGL.DepthMask(GL_TRUE);
    // A first request for no bias, (0, 0), differs from this pair and so turns polygon offset off
    // in GL.
    depthBias_ = -1.0f;
    slopeBias_ = -1.0f;
    program_ = nullptr;
    ForgetTextureBindings();
    stencilOn_ = false;
    gGL.Disable(GL_STENCIL_TEST);
    stencilWriteMask_ = 0;
    gGL.StencilMask(0);
    colorMask_ = 0xF;
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL.Disable(GL_DITHER);
}

void GLStateCache::SetBlendMode(uint32_t mode)
{
    if (mode >= BLENDMODE_COUNT) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: blend mode %u does not exist; opaque used", mode);
        mode = BLENDMODE_NONE;
    }
    if (mode == blendMode_)
        return;
    blendMode_ = mode;
    ++frame_.stateChanges;
    const BlendTableEntry& entry = kBlendTable[mode];
    if (entry.enabled)
        gGL.Enable(GL_BLEND);
    else
        gGL.Disable(GL_BLEND);
    gGL.BlendEquation(entry.equation);
    gGL.BlendFunc(entry.source, entry.destination);
}

bool GLStateCache::BlendLeavesTargetAsIs(uint32_t mode, bool allChannelsZero, bool alphaZero)
{
    // The answers follow from the blend factors with a zero put in. Inverse alpha is left out
    // because alpha 0 there gives source * 1 + destination * 0, which replaces the target; a
    // minimum or a multiply with zero makes it zero.
    switch (mode) {
    case BLENDMODE_ALPHA:      // source * alpha + destination * (1 - alpha)
    case BLENDMODE_ADD_ALPHA:  // source * alpha + destination
        return alphaZero;
    case BLENDMODE_ADD:           // source + destination
    case BLENDMODE_MODULATE_INV:  // destination * (1 - source)
        return allChannelsZero;
    default: return false;
    }
}

void GLStateCache::SetCullMode(uint32_t mode)
{
    if (int32_t(mode) == cullMode_)
        return;
    cullMode_ = int32_t(mode);
    ++frame_.stateChanges;
    if (mode == 0) {
        gGL.Disable(GL_CULL_FACE);
        return;
    }
    gGL.Enable(GL_CULL_FACE);
    gGL.CullFace(mode);
}

void GLStateCache::SetDepthState(uint32_t function, bool write, float bias, float slopeBias)
{
    if (int32_t(function) != depthFunction_) {
        depthFunction_ = int32_t(function);
        ++frame_.stateChanges;
        // For colour, a test that passes everything equals no test, but GL also stops draws from
        // writing depth while the test is off, whatever the depth mask says. The mask still
        // governs glClear.
        if (function == GL_ALWAYS) {
            gGL.Disable(GL_DEPTH_TEST);
        } else {
            gGL.Enable(GL_DEPTH_TEST);
            gGL.DepthFunc(function);
        }
    }
    if (write != depthWrite_) {
        depthWrite_ = write;
        ++frame_.stateChanges;
        gGL.DepthMask(write ? GL_TRUE : GL_FALSE);
    }
    // The two biases share one GL call, so a change of either sends both. A slope bias of 0.0001
    // and a bias of 0.001 become a factor of 6.5536 and 8.192 units.
    if (bias != depthBias_ || slopeBias != slopeBias_) {
        depthBias_ = bias;
        slopeBias_ = slopeBias;
        ++frame_.stateChanges;
        if (bias != 0.0f || slopeBias != 0.0f) {
            gGL.Enable(GL_POLYGON_OFFSET_FILL);
            gGL.PolygonOffset(slopeBias * 65536.0f, bias * 8192.0f);
        } else {
            gGL.Disable(GL_POLYGON_OFFSET_FILL);
        }
    }
}

void GLStateCache::UseProgram(const RenderProgramInterface* program)
{
    if (program == program_)
        return;
    program_ = program;
    ++frame_.stateChanges;
    gGL.UseProgram(program ? program->GetProgramName() : 0);
}

void GLStateCache::SetTexture(uint32_t unit, const GLTexture* texture, uint32_t samplerFlags)
{
    if (unit >= kTextureUnits) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "TovrinRenderer: texture unit %u does not exist", unit);
        return;
    }
    TextureUnit& cached = units_[unit];
    // The comparison is by object, not by GL name: after RegenerateName the same object counts as
    // unchanged until ForgetTextureBindings is called.
    const bool textureChanged = cached.texture != texture;
    const bool flagsChanged = cached.flags != samplerFlags;
    if (!textureChanged && !flagsChanged)
        return;
    // The XOR leaves the bits that differ: going from flags 2 to 6 gives 4, a wrap change, while 2
    // to 10 gives 8, a filter change only. After a reset the cached flags say nothing about GL, so
    // the wrap modes count as changed.
    const bool wrapChanged = ((cached.flags ^ samplerFlags) & kWrapBits) != 0 || cached.texture == kUnknownTexture;
    cached.texture = texture;
    cached.flags = samplerFlags;
    ++frame_.stateChanges;

    // The unit must be made active first, because the bind and the parameter calls act on the
    // active unit's texture.
    gGL.ActiveTexture(GL_TEXTURE0 + unit);
    if (textureChanged)
        gGL.BindTexture(texture ? texture->GetTarget() : GL_TEXTURE_2D, texture ? texture->GetName() : 0);
    if (!texture)
        return;
    const GLenum target = texture->GetTarget();
    // Wrap modes live in the texture object, not in the unit: a newly bound
    // texture gets them too, or it would keep whatever it had before.
    if ((wrapChanged || textureChanged) && !texture->IsCubeMap()) {
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, (samplerFlags & SAMPLER_CLAMP_U) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, (samplerFlags & SAMPLER_CLAMP_V) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    }
    GLint minification;
    GLint magnification;
    // A mipmap filter on a texture without mipmaps would leave it incomplete, and ES 2 samples an
    // incomplete texture as black. The trilinear flag therefore has no effect on such a texture.
    if (texture->HasMipmaps()) {
        if (samplerFlags & SAMPLER_POINT) {
            minification = GL_NEAREST_MIPMAP_NEAREST;
            magnification = GL_NEAREST;
        } else if (samplerFlags & SAMPLER_TRILINEAR) {
            minification = GL_LINEAR_MIPMAP_LINEAR;
            magnification = GL_LINEAR;
        } else {
            minification = GL_LINEAR_MIPMAP_NEAREST;
            magnification = GL_LINEAR;
        }
    } else if (samplerFlags & SAMPLER_POINT) {
        minification = magnification = GL_NEAREST;
    } else {
        minification = magnification = GL_LINEAR;
    }
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);
    gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
}

void GLStateCache::UnbindAllTextures()
{
    for (uint32_t unit = 0; unit < kTextureUnits; ++unit)
        SetTexture(unit, nullptr, 0);
}

void GLStateCache::ForgetTextureBindings()
{
    for (TextureUnit& unit : units_)
        unit = TextureUnit{kUnknownTexture, 0};
}

void GLStateCache::SetStencilWriteMask(uint8_t mask)
{
    if (mask == stencilWriteMask_)
        return;
    stencilWriteMask_ = mask;
    ++frame_.stateChanges;
    gGL.StencilMask(mask);
}

void GLStateCache::SetStencilOp(GLenum pass, GLenum fail, GLenum depthFail)
{
    if (!stencilOn_) {
        stencilOn_ = true;
        gGL.Enable(GL_STENCIL_TEST);
    }
    ++frame_.stateChanges;
    // GL takes the operations in another order than this method does: stencil fail, depth fail,
    // pass.
    gGL.StencilOp(fail, depthFail, pass);
}

void GLStateCache::SetStencilFunc(GLenum function, GLint reference, GLuint readMask, uint8_t writeMask)
{
    ++frame_.stateChanges;
    gGL.StencilFunc(function, reference, readMask);
    SetStencilWriteMask(writeMask);
}

void GLStateCache::DisableStencil()
{
    stencilOn_ = false;
    ++frame_.stateChanges;
    gGL.Disable(GL_STENCIL_TEST);
    // The stencil mask applies to glClear even with the test off, so a 0 here keeps the stencil
    // buffer from being changed by a clear that does not open the mask itself.
    SetStencilWriteMask(0);
}

void GLStateCache::SetColorMask(uint8_t bits)
{
    bits &= 0xF;
    if (bits == colorMask_)
        return;
    colorMask_ = bits;
    ++frame_.stateChanges;
    gGL.ColorMask((bits & 1) ? GL_TRUE : GL_FALSE, (bits & 2) ? GL_TRUE : GL_FALSE, (bits & 4) ? GL_TRUE : GL_FALSE,
                  (bits & 8) ? GL_TRUE : GL_FALSE);
}

void GLStateCache::ClearTarget(GLbitfield mask, const float color[4], float depth, uint32_t stencil)
{
    if (deferredClear_.mask && viewFramebufferBound_) {
        if (gGL.IsEnabled(GL_SCISSOR_TEST)) {
            // A clear under a scissor is partial: what is owed comes first.
            ResolveDeferredViewClear();
        } else {
            // This clear overwrites the buffers it names; the owed clear of
            // the others joins it when it would write the same values.
            const DeferredClear& owed = deferredClear_;
            // Say colour, depth and stencil are owed and mask names colour alone: rest is depth
            // and stencil. If their owed values equal the depth and stencil passed in, one glClear
            // does all three; if not, rest is cleared by itself first.
            const GLbitfield rest = owed.mask & ~mask;
            const bool sameColor =
                !(rest & GL_COLOR_BUFFER_BIT) || (owed.color[0] == color[0] && owed.color[1] == color[1] &&
                                                  owed.color[2] == color[2] && owed.color[3] == color[3]);
            const bool sameDepth = !(rest & GL_DEPTH_BUFFER_BIT) || owed.depth == depth;
            const bool sameStencil = !(rest & GL_STENCIL_BUFFER_BIT) || owed.stencil == stencil;
            deferredClear_.mask = rest;
            if (sameColor && sameDepth && sameStencil) {
                mask |= rest;
                deferredClear_.mask = 0;
            } else {
                ResolveDeferredViewClear();
            }
        }
    }
    // Must come after the resolving above, which sets GL's clear values to the owed ones.
    OpenWritesForClear(color, depth, stencil);
    gGL.Clear(mask);
    if (mask & GL_COLOR_BUFFER_BIT)
        CountColorClear(viewportPixels_);
    // The mask was opened without telling the cache, so the member still holds the value to go
    // back to. The depth state and colour mask went through their setters and stay as the clear
    // left them.
    gGL.StencilMask(stencilWriteMask_);
}

// The clear values, and every write open (colour, depth, stencil) with the
// depth test passing everything; the caller puts the stencil mask back.
void GLStateCache::OpenWritesForClear(const float color[4], float depth, uint32_t stencil)
{
    gGL.ClearColor(color[0], color[1], color[2], color[3]);
    gGL.ClearDepthf(depth);
    gGL.ClearStencil(GLint(stencil));
    SetDepthState(DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    gGL.StencilMask(0xFF);
    SetColorMask(0xF);
}

void GLStateCache::ClearRectangles(GLbitfield mask, const float color[4], float depth, uint32_t stencil,
                                   const PixelRectangle* rectangles, uint32_t count)
{
    if (count == 0)
        return;
    // The owed clear covers the whole view, so it must land before the rectangles are written.
    ResolveBeforeDraw();
    OpenWritesForClear(color, depth, stencil);
    gGL.Enable(GL_SCISSOR_TEST);
    uint64_t pixels = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PixelRectangle& r = rectangles[i];
        // GL rejects a negative scissor size and keeps the previous rectangle, which the clear
        // would then hit again.
        if (r.width <= 0 || r.height <= 0)
            continue;
        gGL.Scissor(r.x, r.y, r.width, r.height);
        gGL.Clear(mask);
        // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
        pixels += uint64_t(r.width) * uint64_t(r.height);
    }
    gGL.Disable(GL_SCISSOR_TEST);
    if (mask & GL_COLOR_BUFFER_BIT)
        CountColorClear(pixels);
    gGL.StencilMask(stencilWriteMask_);
}

void GLStateCache::CountColorClear(uint64_t pixels)
{
    ++frame_.colorClears;
    ++frame_.fullTargetPasses;
    frame_.fullTargetPixels += pixels;
}

void GLStateCache::CountFullTargetPass()
{
    ++frame_.fullTargetPasses;
    frame_.fullTargetPixels += viewportPixels_;
}

// --- the view framebuffer's deferred clear ------------------------------------------------------

void GLStateCache::DeferViewClear(GLbitfield mask, const float color[4], float depth, uint32_t stencil, uint64_t pixels)
{
    // Only the three buffer bits are kept, so a nonzero mask means there is something to clear.
    deferredClear_.mask = mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (int i = 0; i < 4; ++i)
        deferredClear_.color[i] = color[i];
    deferredClear_.depth = depth;
    deferredClear_.stencil = stencil;
    deferredClear_.pixels = pixels;
}

void GLStateCache::DropDeferredViewClear(GLbitfield mask)
{
    // Under a scissor the caller would write only part of the view, and the rest would still need
    // the owed clear.
    if (!deferredClear_.mask || !viewFramebufferBound_ || gGL.IsEnabled(GL_SCISSOR_TEST))
        return;
    deferredClear_.mask &= ~mask;
}

void GLStateCache::ResolveDeferredViewClear()
{
    // A copy, because the member's mask is zeroed at once to mark the clear as settled while the
    // old mask steers the steps below.
    const DeferredClear owed = deferredClear_;
    deferredClear_.mask = 0;
    if (!owed.mask)
        return;
    // Done with the writes open and no scissor, whatever the draw that
    // brought it about has set up; the cached state is put back after.
    gGL.ClearColor(owed.color[0], owed.color[1], owed.color[2], owed.color[3]);
    gGL.ClearDepthf(owed.depth);
    gGL.ClearStencil(GLint(owed.stencil));
    const bool scissor = gGL.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor)
        gGL.Disable(GL_SCISSOR_TEST);
    // Only the masks of the buffers being cleared are opened. These calls bypass the setters, so
    // the members keep the values for the restore below and no state change is counted.
    if (owed.mask & GL_COLOR_BUFFER_BIT)
        gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (owed.mask & GL_DEPTH_BUFFER_BIT)
        gGL.DepthMask(GL_TRUE);
    if (owed.mask & GL_STENCIL_BUFFER_BIT)
        gGL.StencilMask(0xFF);
    gGL.Clear(owed.mask);
    if (owed.mask & GL_COLOR_BUFFER_BIT)
        gGL.ColorMask((colorMask_ & 1) ? GL_TRUE : GL_FALSE, (colorMask_ & 2) ? GL_TRUE : GL_FALSE,
                      (colorMask_ & 4) ? GL_TRUE : GL_FALSE, (colorMask_ & 8) ? GL_TRUE : GL_FALSE);
    if (owed.mask & GL_DEPTH_BUFFER_BIT)
        gGL.DepthMask(depthWrite_ ? GL_TRUE : GL_FALSE);
    if (owed.mask & GL_STENCIL_BUFFER_BIT)
        gGL.StencilMask(stencilWriteMask_);
    if (scissor)
        gGL.Enable(GL_SCISSOR_TEST);
    // The pixel count is the one given when the clear was deferred, as the viewport may have
    // changed since.
    if (owed.mask & GL_COLOR_BUFFER_BIT)
        CountColorClear(owed.pixels);
}

namespace {

bool IsTriangleType(GLenum primitiveType)
{
    return primitiveType == GL_TRIANGLES || primitiveType == GL_TRIANGLE_STRIP || primitiveType == GL_TRIANGLE_FAN;
}

}  // namespace

uint32_t GLStateCache::VertexCountOf(GLenum primitiveType, uint32_t primitiveCount)
{
    // Strips and fans share vertices: 4 triangles take 12 vertices as a list but 6 as a strip. An
    // unlisted type gives 0, so the draw wrappers then ask GL for no vertices.
    switch (primitiveType) {
    case GL_POINTS: return primitiveCount;
    case GL_LINES: return primitiveCount * 2;
    case GL_LINE_STRIP: return primitiveCount + 1;
    case GL_TRIANGLES: return primitiveCount * 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return primitiveCount + 2;
    default: return 0;
    }
}

void GLStateCache::DrawPrimitives(GLenum primitiveType, uint32_t first, uint32_t primitiveCount)
{
    ResolveBeforeDraw();
    gGL.DrawArrays(primitiveType, GLint(first), GLsizei(VertexCountOf(primitiveType, primitiveCount)));
    ++statistics_.drawCalls;
    statistics_.primitives += primitiveCount;
    ++frame_.drawCalls;
    if (IsTriangleType(primitiveType))
        frame_.triangles += primitiveCount;
}

void GLStateCache::DrawIndexedPrimitives(GLenum primitiveType, uint32_t firstIndex, uint32_t primitiveCount)
{
    ResolveBeforeDraw();
    // With an index buffer bound GL reads the pointer as a byte offset: a first index of 6 starts
    // at byte 12.
    const uintptr_t offset = uintptr_t(firstIndex) * sizeof(uint16_t);
    gGL.DrawElements(primitiveType, GLsizei(VertexCountOf(primitiveType, primitiveCount)), GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(offset));
    ++statistics_.drawCalls;
    statistics_.primitives += primitiveCount;
    ++frame_.drawCalls;
    if (IsTriangleType(primitiveType))
        frame_.triangles += primitiveCount;
}

void GLStateCache::DrawIndexedPrimitivesClient(GLenum primitiveType, const uint16_t* indices, uint32_t primitiveCount)
{
    ResolveBeforeDraw();
    // No index buffer may be bound here, or GL would take the address as an offset into that
    // buffer.
    gGL.DrawElements(primitiveType, GLsizei(VertexCountOf(primitiveType, primitiveCount)), GL_UNSIGNED_SHORT, indices);
    ++statistics_.drawCalls;
    statistics_.primitives += primitiveCount;
    ++frame_.drawCalls;
    if (IsTriangleType(primitiveType))
        frame_.triangles += primitiveCount;
}
