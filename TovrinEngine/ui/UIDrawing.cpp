/*
 * Walks an element tree and turns it into quads that are gathered in batches or drawn at once. For
 * an element that is shown, Walk runs its actions, derives its matrix, colour and fade from the
 * parent's, lets it render and then goes on to its children with the results. The frame values,
 * the drawn screen and the clip stack are state of the whole file, so one walk runs at a time. The
 * scissor acts when a batch is flushed, not when a quad is added, which is why clipping is
 * bracketed by flushes.
 */
#include "ui/UIDrawing.h"

#include "ui/UIAction.h"
#include "ui/UIScreen.h"

#include "render/GLApi.h"
#include "render/QuadBatch.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"

#include "core/math/Frustum.h"

#include <algorithm>
#include <cmath>

namespace {

UIFrameValues gFrame;
// While null, focusable elements are not registered for selection.
UIScreen* gDrawnScreen = nullptr;
// Each entry is already cut to the one below it, so the last is the clip in force. The components
// are left, top, right and bottom in clip space, with y growing upwards.
DynArray<Vector> gClipRects;

enum AlignmentIndex : int {
    ALIGN_LEFT = 0,
    ALIGN_RIGHT = 1,
    ALIGN_TOP = 2,
    ALIGN_BOTTOM = 3,
};

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// A border-fade factor: the distance to the border over the band width.
float BorderFactor(float distance, float band)
{
    // At 5 units from the border a band of 20 gives 0.25. Without a band the fade is a hard cut: 1
    // up to the border, 0 beyond it.
    if (band > 0.0f)
        return Clamp01(distance / band);
    return distance >= 0.0f ? 1.0f : 0.0f;
}

Vector TransformPoint(const Vector& point, const Matrix& m)
{
    // The translation is in v[3], so a point needs w = 1 to be moved by it. The result is not yet
    // divided by its w.
    return Vector(point.x * m.v[0].x + point.y * m.v[1].x + point.z * m.v[2].x + point.w * m.v[3].x,
                  point.x * m.v[0].y + point.y * m.v[1].y + point.z * m.v[2].y + point.w * m.v[3].y,
                  point.x * m.v[0].z + point.y * m.v[1].z + point.z * m.v[2].z + point.w * m.v[3].z,
                  point.x * m.v[0].w + point.y * m.v[1].w + point.z * m.v[2].w + point.w * m.v[3].w);
}

// Projects the element's rectangle as it was drawn and hands its corners to the drawn screen, with
// the element's id and whether its tap persists.
void RegisterSelectionCandidate(TovrinRenderer& renderer, const UIElement& element, const Matrix& drawing)
{
    UIScreen* screen = gDrawnScreen;
    if (!screen)
        return;
    const Vector& frame = element.GetSelectionFrame();
    const Vector& size = element.GetRenderSize();
    // The frame widens the rectangle to the left and to the top only.
    const Vector local[4] = {Vector(-frame.x, -frame.y, 0.0f, 1.0f), Vector(size.x, -frame.y, 0.0f, 1.0f),
                             Vector(size.x, size.y, 0.0f, 1.0f), Vector(-frame.x, size.y, 0.0f, 1.0f)};
    Matrix viewProjection;
    UIRenderState::GetViewProjection(renderer, viewProjection);
    Matrix toClip;
    toClip.Mul(viewProjection, drawing);
    Vector corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = TransformPoint(local[i], toClip);
    // A first corner at or behind the eye cannot be divided by its w; written as a negation, the
    // test also turns away NaN.
    if (!(corners[0].w > 0.0f))
        return;
    Vector clip;
    const bool clipped = ClipRectStack::Top(clip);
    for (Vector& corner : corners) {
        const float inverse = 1.0f / corner.w;
        corner = Vector(corner.x * inverse, corner.y * inverse, corner.z * inverse, 1.0f);
        // Clamping keeps the part that the clip hides from being selectable; a rectangle wholly
        // outside collapses onto the clip's edge.
        if (clipped) {
            corner.x = std::min(std::max(corner.x, clip.x), clip.z);
            corner.y = std::min(std::max(corner.y, clip.w), clip.y);
        }
    }
    screen->AddSelectionCandidate(corners, element.GetId(), (element.GetRenderFlags() & UIFLAG_PERSISTENTTAP) != 0);
}

}  // namespace

// --- fade parameters -----------------------------------------------------------------------------

Vector UIFadeParameters::VertexData(const Vector& point) const
{
    const float y = point.x * localY.x + point.y * localY.y + point.z * localY.z + localY.w;
    if (!(bandWidth > 0.0f))
        return Vector();  // no band: nothing fades
    // The distance from the middle line, the inverse band and the distance at which the fade
    // starts. For a height of 200 and a band of 20, a point at local y 10 gives -90, 0.05 and 80.
    return Vector(y - height / 2.0f, 1.0f / bandWidth, height / 2.0f - bandWidth, 0.0f);
}

float UIFadeParameters::FactorAt(const Vector& point) const
{
    const Vector data = VertexData(point);
    // Continuing those numbers, 1 - (90 - 80) * 0.05 = 0.5; at the border itself the factor is 0.
    // The zero vector of a fade without a band gives 1.
    return 1.0f - Clamp01((std::fabs(data.x) - data.z) * data.y);
}

UIFadeParameters UIDrawing::MakeFade(const Matrix& world, const Vector& size, float bandWidth)
{
    Matrix inverse;
    inverse.Inverse(world);
    UIFadeParameters fade;
    // Gathers one component from each vector of the inverse, so that a plain dot product with a
    // world point yields its local x or y.
    fade.localX = Vector(inverse.v[0].x, inverse.v[1].x, inverse.v[2].x, inverse.v[3].x);
    fade.localY = Vector(inverse.v[0].y, inverse.v[1].y, inverse.v[2].y, inverse.v[3].y);
    fade.height = size.y;
    fade.bandWidth = bandWidth;
    return fade;
}

// --- per-frame values ------------------------------------------------------------------------------

UIFrameValues& UIRenderState::Frame()
{
    return gFrame;
}

int64_t UIRenderState::ClockFor(uint32_t actionFlags)
{
    // With both clock flags set, or neither, the UI clock is used.
    const uint32_t clockBits = actionFlags & (UIACTIONFLAG_GAMEPLAYTIME | UIACTIONFLAG_SYSTEMTIME);
    if (clockBits == UIACTIONFLAG_GAMEPLAYTIME)
        return gFrame.gameplayTime;
    if (clockBits == UIACTIONFLAG_SYSTEMTIME)
        return gFrame.systemTime;
    return gFrame.uiTime;
}

UIScreen* UIRenderState::GetDrawnScreen()
{
    return gDrawnScreen;
}

void UIRenderState::SetDrawnScreen(UIScreen* screen)
{
    gDrawnScreen = screen;
}

void UIRenderState::GetViewProjection(const TovrinRenderer& renderer, Matrix& viewProjection)
{
    // The right-hand operand is applied to a point first: view, then projection.
    viewProjection.Mul(renderer.GetProjectionMatrix(), renderer.GetViewMatrix());
}

void UIRenderState::GetViewFrustum(const TovrinRenderer& renderer, Vector planes[6])
{
    Matrix viewProjection;
    GetViewProjection(renderer, viewProjection);
    BuildFrustumPlanes(viewProjection, planes);
}

// --- clip rectangles ---------------------------------------------------------------------------------

void ClipRectStack::Push(TovrinRenderer& renderer, const Matrix& world, const Vector& size)
{
    Matrix viewProjection;
    UIRenderState::GetViewProjection(renderer, viewProjection);
    Matrix toClip;
    toClip.Mul(viewProjection, world);
    // All four corners are needed because the world matrix may turn the element; the clip is the
    // upright rectangle around them.
    const Vector local[4] = {Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(size.x, 0.0f, 0.0f, 1.0f),
                             Vector(0.0f, size.y, 0.0f, 1.0f), Vector(size.x, size.y, 0.0f, 1.0f)};
    // Starts inside out, so the first corner sets all four sides.
    Vector rectangle(1e30f, -1e30f, -1e30f, 1e30f);  // left, top, right, bottom
    for (const Vector& corner : local) {
        Vector c = TransformPoint(corner, toClip);
        // A w of zero puts the corner at the centre of the view instead of dividing by zero.
        const float inverse = c.w != 0.0f ? 1.0f / c.w : 0.0f;
        c.x *= inverse;
        c.y *= inverse;
        rectangle.x = std::min(rectangle.x, c.x);
        rectangle.z = std::max(rectangle.z, c.x);
        rectangle.y = std::max(rectangle.y, c.y);
        rectangle.w = std::min(rectangle.w, c.y);
    }
    if (gClipRects.IsEmpty()) {
        if (gClipRects.Capacity() < 8)
            gClipRects.Reserve(8);
        // Enabled by the outermost clip only; nested ones just narrow the rectangle, and the last
        // Pop disables the test.
        gGL.Enable(GL_SCISSOR_TEST);
    } else {
        const Vector& top = gClipRects[gClipRects.Count() - 1];
        // Left and bottom take the larger value, right and top the smaller: a span of 0 to 0.8
        // inside one of -0.5 to 0.5 becomes 0 to 0.5.
        rectangle.x = std::max(rectangle.x, top.x);
        rectangle.y = std::min(rectangle.y, top.y);
        rectangle.z = std::min(rectangle.z, top.z);
        rectangle.w = std::max(rectangle.w, top.w);
    }
    // An empty intersection stays a rectangle of no width or height.
    if (rectangle.z < rectangle.x)
        rectangle.z = rectangle.x;
    if (rectangle.y < rectangle.w)
        rectangle.y = rectangle.w;
    gClipRects.Add(rectangle);
    ApplyScissor(renderer, rectangle);
}

void ClipRectStack::Pop(TovrinRenderer& renderer)
{
    // A Pop on an empty stack changes nothing. The caller flushes first, or quads gathered under
    // this clip would be drawn without it.
    if (gClipRects.IsEmpty())
        return;
    gClipRects.RemoveAt(gClipRects.Count() - 1);
    if (gClipRects.IsEmpty())
        gGL.Disable(GL_SCISSOR_TEST);
    else
        ApplyScissor(renderer, gClipRects[gClipRects.Count() - 1]);
}

bool ClipRectStack::Top(Vector& rectangle)
{
    if (gClipRects.IsEmpty())
        return false;
    rectangle = gClipRects[gClipRects.Count() - 1];
    return true;
}

int ClipRectStack::Depth()
{
    return gClipRects.Count();
}

void ClipRectStack::ApplyScissor(TovrinRenderer& renderer, const Vector& rectangle)
{
    const RenderViewport& viewport = renderer.GetViewport();
    const float width = float(viewport.width);
    const float height = float(viewport.height);
    // Maps -1..1 to pixels. In an 800 by 600 viewport, sides at -0.5 and 0.5 give x 200 and right
    // 600, with the top 150 and the bottom 450 pixels down.
    const int x = int((rectangle.x * 0.5f + 0.5f) * width);
    const int fromTopOfBottom = int((0.5f - rectangle.w * 0.5f) * height);
    const int fromTopOfTop = int((0.5f - rectangle.y * 0.5f) * height);
    // GL counts scissor rows from the bottom of the window, so the lower edge is turned round: 600
    // - 450 = 150.
    const int y = int(viewport.height) - fromTopOfBottom;
    const int right = int((rectangle.z * 0.5f + 0.5f) * width);
    // Sizes are differences of edges already cut to whole pixels (400 by 300 in that case), so two
    // rectangles that share an edge meet without a gap or overlap.
    gGL.Scissor(viewport.x + x, viewport.y + y, std::max(0, right - x), std::max(0, fromTopOfBottom - fromTopOfTop));
}

// --- quads -----------------------------------------------------------------------------------------------

const LinkedShaderProgram* UIDrawing::GetDefaultProgram()
{
    return gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_UI_UNTEXTURED);
}

const LinkedShaderProgram* UIDrawing::GetDefaultTexturedProgram()
{
    return gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_UI_TEXTURED);
}

void UIDrawing::BuildQuadVertices(float out[4 * 13], const Matrix& quadMatrix, const Vector colors[4], bool reverse,
                                  const Vector& shaderParameter, const Vector& mappingScale,
                                  const Vector& mappingOffset, const UIFadeParameters* fade)
{
    static const float kUnit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Reversed: corners 1, 0, 3, 2, the same picture and corner colours.
    static const int kOrder[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
    const Matrix& m = quadMatrix;
    for (int i = 0; i < 4; ++i) {
        const int corner = kOrder[reverse ? 1 : 0][i];
        const float cx = kUnit[corner][0];
        const float cy = kUnit[corner][1];
        float* v = out + i * QuadBatch::kVertexFloats;
        const Vector& c = colors[corner];
        v[0] = c.x;
        v[1] = c.y;
        v[2] = c.z;
        v[3] = c.w;
        // The matrix maps the unit square: v[3] is its origin, v[0] and v[1] its two edges. v[2]
        // plays no part because the square lies at z = 0.
        v[4] = m.v[3].x + cx * m.v[0].x + cy * m.v[1].x;
        v[5] = m.v[3].y + cx * m.v[0].y + cy * m.v[1].y;
        v[6] = m.v[3].z + cx * m.v[0].z + cy * m.v[1].z;
        // Fade data and shader parameter share the same four floats, so a fading quad does not
        // carry the parameter in its vertices. The fade is computed from the transformed corner,
        // which must be in the space MakeFade inverted.
        const Vector extra = fade ? fade->VertexData(Vector(v[4], v[5], v[6], 1.0f)) : shaderParameter;
        v[7] = extra.x;
        v[8] = extra.y;
        v[9] = extra.z;
        v[10] = extra.w;
        // Scale and offset pick a part of the texture: offset 0.5 with scale 0.25 runs from 0.5 to
        // 0.75.
        v[11] = mappingOffset.x + cx * mappingScale.x;
        v[12] = mappingOffset.y + cy * mappingScale.y;
    }
}

void UIDrawing::AddQuad(TovrinRenderer& renderer, uint32_t batch, const Matrix& quadMatrix, const Vector colors[4],
                        bool mirrored, const Vector& shaderParameter, const Vector& mappingScale,
                        const Vector& mappingOffset, const UIFadeParameters* fade)
{
    float vertices[4 * QuadBatch::kVertexFloats];
    // Reversed when exactly one of the element and the renderer is mirrored; two mirrorings cancel
    // out.
    BuildQuadVertices(vertices, quadMatrix, colors, mirrored != renderer.IsMirrored(), shaderParameter, mappingScale,
                      mappingOffset, fade);
    QuadBatch::GetBatch(batch).AddVertices(renderer, vertices, 4);
}

void UIDrawing::DrawQuadNow(TovrinRenderer& renderer, const LinkedShaderProgram* program, const GLTexture* texture,
                            uint32_t samplerFlags, int32_t blendMode, uint32_t depthFunction, const Matrix& quadMatrix,
                            const Vector& color, bool mirrored, const Vector& shaderParameter,
                            const Vector& mappingScale, const Vector& mappingOffset, const UIFadeParameters* fade)
{
    const GLVertexLayout* layout = QuadBatch::GetVertexLayout();
    const GLIndexBuffer* indices = renderer.GetSharedQuadIndexBuffer();
    if (!program || !layout || !indices)
        return;
    // The colour is set on the program below, so the vertices carry plain white.
    static const Vector kWhite[4] = {Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(1, 1, 1, 1)};
    float vertices[4 * QuadBatch::kVertexFloats];
    BuildQuadVertices(vertices, quadMatrix, kWhite, mirrored != renderer.IsMirrored(), shaderParameter, mappingScale,
                      mappingOffset, fade);
    renderer.SetBlendMode(uint32_t(blendMode));
    renderer.SetCullMode(renderer.IsMirrored() ? GL_BACK : GL_FRONT);
    renderer.SetDepthState(depthFunction, false, 0.0f, 0.0f);
    // The vertices are in this function's stack frame, so the draw has to happen before it returns
    // and the layout must not stay bound to them.
    layout->BindClientArray(vertices, QuadBatch::kVertexStride);
    renderer.UseProgram(program);
    program->SetUIMatrices(renderer);
    // The mapping is already in the texture coordinates.
    program->SetColor(color);
    program->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, shaderParameter);
    renderer.SetTexture(0, texture, samplerFlags);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
    renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, 4, 0, 2);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    layout->Unbind();
    // The batches draw with the same programs and set no colour of their own.
    program->SetColor(Vector(1.0f, 1.0f, 1.0f, 1.0f));
}

void UIDrawing::AddSolidQuad(TovrinRenderer& renderer, const Matrix& world, const Vector& size, const Vector& color,
                             int32_t blendMode, bool mirrored, const UIFadeParameters* fade)
{
    QuadBatch& batch = QuadBatch::GetBatch(0);
    batch.SetState(renderer, uint32_t(blendMode), nullptr, 0, GetDefaultProgram());
    Matrix sizeMatrix;
    // Stretches the unit square before the world matrix is applied: for a size of 200 by 50,
    // corner (1, 1) becomes local (200, 50).
    sizeMatrix.LoadScale3(Vector(size.x, size.y, 1.0f, 1.0f));
    Matrix quad;
    quad.Mul(world, sizeMatrix);
    const Vector colors[4] = {color, color, color, color};
    AddQuad(renderer, 0, quad, colors, mirrored, Vector(), Vector(1.0f, 1.0f, 1.0f, 1.0f), Vector(), fade);
}

void UIDrawing::FlushBatches(TovrinRenderer& renderer)
{
    for (uint32_t i = 0; i < QuadBatch::kBatchCount; ++i)
        QuadBatch::GetBatch(i).Flush(renderer);
}

// --- the walk ----------------------------------------------------------------------------------------------

void UIDrawing::DrawTree(TovrinRenderer& renderer, UIElement& element, const Matrix& parentMatrix,
                         const Vector& parentColor)
{
    // The root starts unmirrored and without a fade. The flush afterwards draws what the last
    // elements left in the batches.
    Walk(renderer, element, parentMatrix, parentColor, false, nullptr);
    FlushBatches(renderer);
}

// Depth first, a parent before its children, so children are added over it. Returning early, for a
// hidden or culled element, leaves out its whole subtree.
void UIDrawing::Walk(TovrinRenderer& renderer, UIElement& element, const Matrix& parentMatrix,
                     const Vector& parentColor, bool parentMirrored, const UIFadeParameters* fade)
{
    // Comes before the flags are read, so what an action changes counts in this frame. A hidden
    // element still runs its own actions, but those of its children wait.
    UIAction::RunActions(element);
    const uint32_t flags = element.GetRenderFlags();
    if (flags & UIFLAG_HIDDEN)
        return;
    const bool clipsChildren = (flags & UIFLAG_INTERNAL_CLIPCHILDREN) != 0;
    // Quads gathered so far belong outside the clip, so they are drawn before the scissor changes.
    if ((flags & UIFLAG_DRAWPENDINGUIELEMENTSBEFORE) || clipsChildren)
        FlushBatches(renderer);

    if (flags & UIFLAG_INTERNAL_FOLLOWSTOUCH) {
        float x = 0.0f;
        float y = 0.0f;
        // Without a touch point the element stays where it was. The position has to be set before
        // the local matrix is taken below.
        if (UIScreen::GetTouchPoint(uint32_t(element.GetFollowedTouch()), x, y))
            element.SetRenderPosition(Vector(x * gFrame.touchScaleX + gFrame.alignment[ALIGN_LEFT].v[3].x,
                                             y * gFrame.touchScaleY + gFrame.alignment[ALIGN_TOP].v[3].y, 0.0f, 1.0f));
    }

    Matrix world;
    world.Mul(parentMatrix, element.GetLocalMatrix());
    const int32_t alignment = element.GetWindowAlignment();
    const bool alignLeft = alignment == UIWINDOWALIGNMENT_LEFT || alignment == UIWINDOWALIGNMENT_LEFTTOP ||
                           alignment == UIWINDOWALIGNMENT_LEFTBOTTOM;
    const bool alignRight = alignment == UIWINDOWALIGNMENT_RIGHT || alignment == UIWINDOWALIGNMENT_RIGHTTOP ||
                            alignment == UIWINDOWALIGNMENT_RIGHTBOTTOM;
    const bool alignTop = alignment == UIWINDOWALIGNMENT_TOP || alignment == UIWINDOWALIGNMENT_LEFTTOP ||
                          alignment == UIWINDOWALIGNMENT_RIGHTTOP;
    const bool alignBottom = alignment == UIWINDOWALIGNMENT_BOTTOM || alignment == UIWINDOWALIGNMENT_LEFTBOTTOM ||
                             alignment == UIWINDOWALIGNMENT_RIGHTBOTTOM;
    // Multiplied from the left, these shifts act after all parent transforms, in the root's space.
    // A corner alignment gets two of them, such as left and then top.
    if (alignLeft)
        world.Mul(gFrame.alignment[ALIGN_LEFT], world);
    if (alignRight)
        world.Mul(gFrame.alignment[ALIGN_RIGHT], world);
    if (alignTop)
        world.Mul(gFrame.alignment[ALIGN_TOP], world);
    if (alignBottom)
        world.Mul(gFrame.alignment[ALIGN_BOTTOM], world);

    const Vector& own = element.GetRenderColor();
    Vector color = own;
    switch (element.GetColorMode()) {
    case UICOLOR_STATIC: break;
    case UICOLOR_MULTIPLYBYPARENTCOLOR:
        color = Vector(parentColor.x * own.x, parentColor.y * own.y, parentColor.z * own.z, parentColor.w * own.w);
        break;
    // Keeps the element's own red, green and blue and takes only the parent's alpha: 0.5 over an
    // own alpha of 0.8 gives 0.4.
    default: color.w = parentColor.w * own.w; break;
    }

    UIFadeParameters ownFade;
    if (flags & UIFLAG_FADECHILDREN) {
        // Replaces an inherited fade for this element and its subtree. ownFade lives in this call,
        // which outlasts the children's walks that point to it.
        ownFade = MakeFade(world, element.GetRenderSize(), element.GetExtraParameter().x);
        fade = &ownFade;
    }
    // Tested last, so it also drops the fade this element has just set up.
    if (flags & UIFLAG_DISABLEFADE)
        fade = nullptr;

    if (flags & (UIFLAG_FADEATPARENTBORDERLEFTRIGHT | UIFLAG_FADEATPARENTBORDERUPDOWN)) {
        const UIElement* parent = element.GetRenderParent();
        // In a parent 300 wide, an element 40 wide at x 250 has 10 left on the far side; with a
        // band of 20 its alpha is halved. The reduced alpha is also what the children inherit.
        const Vector parentSize = parent ? parent->GetRenderSize() : Vector();
        const Vector& anchor = element.GetAnchorOffset();
        const Vector& position = element.GetRenderPosition();
        const Vector& size = element.GetRenderSize();
        const float band = element.GetExtraParameter().x;
        const float nearX = anchor.x + position.x;
        const float nearY = anchor.y + position.y;
        const float farX = parentSize.x - (nearX + size.x);
        const float farY = parentSize.y - (nearY + size.y);
        if (flags & UIFLAG_FADEATPARENTBORDERLEFTRIGHT)
            color.w *= BorderFactor(nearX, band) * BorderFactor(farX, band);
        if (flags & UIFLAG_FADEATPARENTBORDERUPDOWN)
            color.w *= BorderFactor(nearY, band) * BorderFactor(farY, band);
    }

    Matrix anchorMatrix;
    anchorMatrix.LoadTranslation(element.GetAnchorOffset());
    Matrix drawing;
    drawing.Mul(world, anchorMatrix);
    const bool focusable = (flags & UIFLAG_FOCUSABLEWITHMOUSE) != 0;
    const bool transparent = (flags & UIFLAG_TRANSPARENT) != 0;
    // The anchor offset moves only the element's own drawing, unless the hierarchical flag passes
    // it on to the children. A transparent element that neither takes focus nor clips has nothing
    // to do itself, so it skips the frustum test too and its children are still walked.
    bool drawSelf = true;
    if (flags & UIFLAG_HIERARCHICALANCHOR)
        world = drawing;
    else if (transparent && !focusable && !clipsChildren)
        drawSelf = false;
    // A mirrored element under a mirrored parent comes out unmirrored.
    const bool mirrored = element.IsMirrored() != parentMirrored;

    if (drawSelf) {
        if (flags & UIFLAG_INTERNAL_FRUSTUMCULL) {
            Vector planes[FRUSTUMPLANE_COUNT];
            UIRenderState::GetViewFrustum(renderer, planes);
            // Returns before any clip rectangle is pushed, so the stack stays balanced.
            if (!element.GetLocalBox().TestFrustum(planes, drawing))
                return;
        }
        if (!transparent || focusable) {
            // A fully faded element is not rendered unless its flag asks for it, yet its children
            // are walked all the same.
            if (!transparent && (color.w > 0.0f || (flags & UIFLAG_DRAWZEROALPHA))) {
                if (flags & UIFLAG_DRAWDEBUGBOX)
                    AddSolidQuad(renderer, drawing, element.GetRenderSize(), Vector(1.0f, 0.0f, 0.0f, 0.5f),
                                 BLEND_ALPHA, mirrored, nullptr);
                element.Render(renderer, drawing, color, mirrored, fade);
            }
            // Registered even when transparent or faded out, which lets an undrawn element be
            // selected.
            if (focusable)
                RegisterSelectionCandidate(renderer, element, drawing);
        }
        if (clipsChildren)
            ClipRectStack::Push(renderer, drawing, element.GetRenderSize());
    }

    for (UIElement* child = element.GetFirstRenderChild(); child; child = child->GetNextRenderSibling())
        if (!(child->GetRenderFlags() & kUIFlagsSkippedByWalk))
            Walk(renderer, *child, world, color, mirrored, fade);

    // The children's quads must be drawn while the clip still holds, so the flush comes before the
    // Pop.
    if ((flags & UIFLAG_DRAWPENDINGUIELEMENTS) || clipsChildren)
        FlushBatches(renderer);
    if (clipsChildren && drawSelf)
        ClipRectStack::Pop(renderer);
}
