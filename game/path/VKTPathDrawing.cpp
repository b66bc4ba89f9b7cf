// The ribbon's render side: the application thread posts object commands;
// the render thread alone owns the two vertex buffers, the textures and the
// drawing parameters, and frees the vertex arrays handed to it.

#include "game/path/VKTPathV2.h"

#include "core/base/GameConsole.h"
#include "core/resources/ResourceManager.h"
#include "core/threads/CommandQueue.h"
#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include <cmath>

namespace {

// An arrow is a quad of four vertices, so the buffer holds four times kMaxArrows.
constexpr uint32_t kArrowBufferBytes = VKTPathV2::kMaxArrows * 4 * sizeof(PathVertex);
constexpr uint32_t kStripBufferBytes = VKTPathV2::kMaxStripVertices * sizeof(PathVertex);
constexpr uint32_t kClampV = 4;
constexpr uint32_t kClampUV = 6;
constexpr uint32_t kAttributePosition = 0;
constexpr uint32_t kAttributeUV0 = 5;
constexpr uint32_t kBlendAlpha = 1;
constexpr uint32_t kBlendAdditiveAlpha = 3;

// Describes PathVertex to GL: three position floats at offset 0, then two texture coordinates at
// offset 12 bytes. The pointers are offsets into the bound buffer, so the bind must come first.
// The buffer is not tested here; Draw does that before calling.
void BindPathVertices(const GLVertexBuffer* buffer)
{
    gGL.BindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
    gGL.EnableVertexAttribArray(kAttributePosition);
    gGL.VertexAttribPointer(kAttributePosition, 3, GL_FLOAT, GL_FALSE, GLsizei(sizeof(PathVertex)), nullptr);
    gGL.EnableVertexAttribArray(kAttributeUV0);
    gGL.VertexAttribPointer(kAttributeUV0, 2, GL_FLOAT, GL_FALSE, GLsizei(sizeof(PathVertex)),
                            reinterpret_cast<const void*>(3 * sizeof(float)));
}

}  // namespace

VKTPathV2::VKTPathV2()
{
    if (RendererRunning() && gShaderManager.IsLoaded()) {
        const char* const options[2] = {nullptr, "ARROW"};
        for (int i = 0; i < 2; ++i) {
            // References to the members, so LoadShader fills them directly. Program i uses the
            // pair at 2i and 2i + 1: the ribbon has sources 0 and 1, the arrow 2 and 3.
            ShaderSource*& vertex = sources_[2 * i];
            ShaderSource*& pixel = sources_[2 * i + 1];
            if (gShaderManager.LoadShader(kShaderFamily, options[i], vertex, pixel, RESOURCELOAD_WAIT, 1, 0) &&
                vertex && pixel)
                programs_[i] = gShaderManager.GetProgram(vertex->GetVertexShader(), pixel->GetFragmentShader(), false);
        }
        TovrinRenderer* renderer = TovrinRenderer::GetInstance();
        // Stays false when the renderer is not running or refuses the command. The other posting
        // methods test it, so they post nothing for buffers that were never asked for.
        renderObjectsCreated_ =
            renderer->BeginObjectCommand(&VKTPathV2::HandleCommand, COMMAND_CREATE_BUFFERS, this, 0);
    }
    Clear(false);
}

VKTPathV2::~VKTPathV2()
{
    Clear(true);
    // A null name drops this side's reference and posts a null texture, which makes the render
    // side drop its own.
    for (int slot = 0; slot < TEXTURESLOT_COUNT; ++slot)
        SetTexture(slot, nullptr, nullptr, nullptr);
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    // The commands carry this object's address and work on render_, so the queue is flushed before
    // the programs, the sources and the object itself go away.
    if (renderObjectsCreated_ && RendererRunning() &&
        renderer->BeginObjectCommand(&VKTPathV2::HandleCommand, COMMAND_DESTROY_BUFFERS, this, 0))
        renderer->Flush(1);
    for (LinkedShaderProgram*& program : programs_) {
        gShaderManager.ReleaseProgram(program);
        program = nullptr;
    }
    for (ShaderSource*& source : sources_) {
        if (source)
            source->Release();
        source = nullptr;
    }
}

bool VKTPathV2::RendererRunning() const
{
    const TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    return renderer && renderer->IsStarted();
}

// Hands a mesh to the render thread. The unit of count depends on the command: vertices for the
// strip, arrows for the arrows. An empty vector sends a null array, which sets the drawn count to
// zero.
void VKTPathV2::PostGeometry(Command command, const std::vector<PathVertex>& vertices, uint32_t count)
{
    if (!renderObjectsCreated_ || !RendererRunning())
        return;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    // Must match the values written below, in size and order: count, array pointer, and one more
    // byte for the strip's view mode. With 8-byte pointers that is 12 bytes for arrows and 13 for
    // the strip.
    const uint32_t bytes = sizeof(uint32_t) + sizeof(PathVertex*) + (command == COMMAND_STRIP ? 1u : 0u);
    if (!renderer->BeginObjectCommand(&VKTPathV2::HandleCommand, command, this, bytes))
        return;
    // Copied after the command was accepted, so a refused one leaves no array behind. From here
    // the render thread owns the copy and deletes it.
    PathVertex* copy = nullptr;
    if (!vertices.empty()) {
        copy = new PathVertex[vertices.size()];
        std::copy(vertices.begin(), vertices.end(), copy);
    }
    renderer->WriteTaskValue(count);
    renderer->WriteTaskValue(copy);
    // The view mode travels with the strip, so the ribbon's look changes together with its mesh.
    if (command == COMMAND_STRIP)
        renderer->WriteTaskValue(uint8_t(viewMode_));
}

// Replaces a slot's texture on both sides. The application thread keeps one reference in textures_
// and the command carries a second one for the render thread. Null parameters become ones for
// paramA and zeros for paramB.
void VKTPathV2::SetTexture(int slot, const char* textureName, const Vector* paramA, const Vector* paramB)
{
    if (slot < 0 || slot >= TEXTURESLOT_COUNT)
        return;
    if (textures_[slot])
        textures_[slot]->Release();
    textures_[slot] = nullptr;
    if (textureName && textureName[0] && gResourceManager.IsStarted()) {
        textures_[slot] =
            static_cast<TextureResource*>(gResourceManager.GetResource(RESOURCE_TEXTURE, textureName, 0, true, 0));
        if (textures_[slot])
            textures_[slot]->Load(RESOURCELOAD_WAIT);
    }
    if (!renderObjectsCreated_ || !RendererRunning())
        return;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    const uint32_t bytes = sizeof(uint32_t) + sizeof(TextureResource*) + 2 * sizeof(Vector);
    if (!renderer->BeginObjectCommand(&VKTPathV2::HandleCommand, COMMAND_TEXTURE, this, bytes))
        return;
    // The extra reference is taken after the command was accepted, since the receiving side is
    // what releases it.
    TextureResource* texture = textures_[slot];
    if (texture)
        texture->AddRef();  // the render side's reference
    renderer->WriteTaskValue(uint32_t(slot));
    renderer->WriteTaskValue(texture);
    renderer->WriteTaskValue(paramA ? *paramA : Vector(1, 1, 1, 1));
    renderer->WriteTaskValue(paramB ? *paramB : Vector(0, 0, 0, 0));
}

// Draw uses colorA in the battle view and colorB in the others; null stands for all ones.
void VKTPathV2::SetColors(const Vector* colorA, const Vector* colorB)
{
    if (!renderObjectsCreated_ || !RendererRunning())
        return;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer->BeginObjectCommand(&VKTPathV2::HandleCommand, COMMAND_COLORS, this, 2 * sizeof(Vector)))
        return;
    renderer->WriteTaskValue(colorA ? *colorA : Vector(1, 1, 1, 1));
    renderer->WriteTaskValue(colorB ? *colorB : Vector(1, 1, 1, 1));
}

void VKTPathV2::ConfigureDefaultLook()
{
    SetHalfWidths(1.0f, 1.0f);
    SetScrollParams(120.0f, 1.0f);
    const Vector one(1, 1, 1, 1);
    const Vector zero(0, 0, 0, 0);
    const Vector lineB(0.3f, 1.0f, 0, 0);
    const Vector dotsA(0, 0.6f, 0.82f, 1.0f);
    const Vector dotsB(0.4f, 1.0f, 0, 0);
    SetTexture(TEXTURESLOT_ARROW, "UI/Road/Arrow_01.dds", &one, &zero);
    SetTexture(TEXTURESLOT_LINE, "iPhone/VR/VR_Road_Line_01.dds", &one, &lineB);
    SetTexture(TEXTURESLOT_DOTS, "iPhone/VR/Vr_Road_Dot_Space_01.dds", &dotsA, &dotsB);
    const Vector colorA(0, 0, 1, 1);
    const Vector colorB(0, 0, 0, 1);
    SetColors(&colorA, &colorB);
}

void VKTPathV2::SetPathVisible(bool visible)
{
    // The ETA markers are shown and hidden with the path.
    visible_ = visible;
}

// Advances the scroll and posts the frame's draw command. While the path is hidden, neither
// happens: the scroll keeps its value and nothing is drawn.
void VKTPathV2::UpdateScroll(float elapsedSeconds)
{
    if (!visible_)
        return;
    const float wrap = routeLength_ + scrollSpeed_ * scrollTail_;
    // The scroll runs past the route's end by scrollTail_ seconds of travel before it starts
    // again. With length 400, speed 120 and tail 1, wrap is 520; from 510, a step of 0.1 s gives
    // 522, which becomes 2. A wrap of zero is kept away from fmod, which would return NaN.
    scroll_ = wrap > 0.0f ? std::fmod(scroll_ + scrollSpeed_ * elapsedSeconds, wrap) : 0.0f;
    if (!renderObjectsCreated_ || !RendererRunning())
        return;
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer->BeginObjectCommand(&VKTPathV2::HandleCommand, COMMAND_DRAW, this, sizeof(float)))
        renderer->WriteTaskValue(scroll_);
}

// --- render thread ----------------------------------------------------------------------------------

void VKTPathV2::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    // The object pointer comes first in each command; the values after it must be read in the
    // order the posting method wrote them.
    VKTPathV2* path = nullptr;
    if (!reader.ReadValue(path) || !path)
        return;
    RenderSide& side = path->render_;
    switch (command) {
    case COMMAND_CREATE_BUFFERS:
        side.arrowBuffer = renderer.CreateVertexBuffer(kArrowBufferBytes, 0, nullptr);
        side.stripBuffer = renderer.CreateVertexBuffer(kStripBufferBytes, 0, nullptr);
        break;
    case COMMAND_DESTROY_BUFFERS:
        TovrinRenderer::ReleaseBuffer(side.arrowBuffer);
        TovrinRenderer::ReleaseBuffer(side.stripBuffer);
        // The render side holds its own texture references and gives them up here, apart from
        // those in textures_.
        for (TextureResource*& texture : side.textures) {
            if (texture)
                texture->Release();
            texture = nullptr;
        }
        break;
    case COMMAND_STRIP:
    case COMMAND_ARROWS: {
        uint32_t count = 0;
        PathVertex* vertices = nullptr;
        uint8_t viewMode = 0;
        if (!reader.ReadValue(count) || !reader.ReadValue(vertices))
            return;
        // The array has already been received at this point, so this early return must free it.
        if (command == COMMAND_STRIP && !reader.ReadValue(viewMode)) {
            delete[] vertices;
            return;
        }
        GLVertexBuffer* buffer = command == COMMAND_STRIP ? side.stripBuffer : side.arrowBuffer;
        // Ten arrows mean 40 vertices, while the strip's count already is in vertices.
        const uint32_t vertexCount = command == COMMAND_STRIP ? count : 4 * count;
        const uint32_t limit = command == COMMAND_STRIP ? kMaxStripVertices : 4 * kMaxArrows;
        // A mesh beyond the buffer's limit is dropped whole, not cut short. A null array or a
        // missing buffer also gives zero, so the old mesh is no longer drawn.
        const uint32_t kept = vertices && buffer && vertexCount <= limit ? vertexCount : 0;
        if (kept)
            renderer.UpdateVertexBuffer(buffer, 0, vertices, kept * uint32_t(sizeof(PathVertex)));
        // Freed whether or not it was uploaded, as this handler is its last owner.
        delete[] vertices;
        if (command == COMMAND_STRIP) {
            side.stripCount = kept;
            side.viewMode = viewMode;
        } else {
            side.arrowCount = kept / 4;
        }
        break;
    }
    case COMMAND_DRAW:
        if (reader.ReadValue(side.scroll))
            path->Draw(renderer);
        break;
    case COMMAND_TEXTURE: {
        uint32_t slot = 0;
        TextureResource* texture = nullptr;
        Vector a;
        Vector b;
        if (!reader.ReadValue(slot) || !reader.ReadValue(texture) || !reader.ReadValue(a) || !reader.ReadValue(b))
            return;
        // The command brought a reference with it, so even a slot out of range has to release it.
        if (slot >= TEXTURESLOT_COUNT) {
            if (texture)
                texture->Release();
            return;
        }
        // The old reference is released and the command's reference moves into the slot, so no
        // AddRef is needed.
        if (side.textures[slot])
            side.textures[slot]->Release();
        side.textures[slot] = texture;
        side.paramA[slot] = a;
        side.paramB[slot] = b;
        break;
    }
    case COMMAND_COLORS:
        reader.ReadValue(side.colors[0]);
        reader.ReadValue(side.colors[1]);
        break;
    default: break;
    }
}

// Draws the ribbon and then the arrows over it, each skipped on its own when its mesh, buffer or
// program is missing. The battle view picks the dots texture, the first colour and additive
// blending; other views use the line texture, the second colour and alpha blending.
void VKTPathV2::Draw(TovrinRenderer& renderer)
{
    RenderSide& side = render_;
    const bool battle = side.viewMode == PATHVIEW_BATTLE;
    renderer.SetBlendMode(battle ? kBlendAdditiveAlpha : kBlendAlpha);
    renderer.SetDepthState(GL_LEQUAL, false, 0.0f, 0.0f);
    // Flat on the road and seen from above; the joins between pieces change
    // the strip's winding, so neither face is culled.
    renderer.SetCullMode(0);

    // A strip needs three vertices for its first triangle.
    LinkedShaderProgram* ribbon = programs_[0];
    if (side.stripCount >= 3 && side.stripBuffer && ribbon && ribbon->GetProgramName() != 0) {
        const int slot = battle ? TEXTURESLOT_DOTS : TEXTURESLOT_LINE;
        const TextureResource* texture = side.textures[slot];
        // Until the texture has loaded, null is set in its place and the ribbon is still drawn.
        renderer.SetTexture(0, texture && texture->IsLoaded() ? texture->GetTexture() : nullptr, kClampV);
        BindPathVertices(side.stripBuffer);
        renderer.UseProgram(ribbon);
        ribbon->SetTransform(renderer, Matrix::ONE, 1);
        ribbon->SetUniform(SHADERUNIFORM_MAPPING_SCALE, side.paramB[slot]);
        // The pixel shader gets the slot's paramA and the view's colour as a pair; paramB went in
        // as the mapping scale.
        const Vector pixelParams[2] = {side.paramA[slot], side.colors[battle ? 0 : 1]};
        ribbon->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelParams, 2);
        ribbon->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, Vector(side.scroll, 0, 0, 0));
        // A strip of n vertices makes n - 2 triangles, so 10 vertices give 8. The test for three
        // vertices above also keeps this unsigned subtraction from wrapping.
        renderer.DrawPrimitives(GL_TRIANGLE_STRIP, 0, side.stripCount - 2);
        ++side.drawCount;
    }

    LinkedShaderProgram* arrow = programs_[1];
    const GLIndexBuffer* quads = renderer.GetSharedQuadIndexBuffer();
    if (side.arrowCount > 0 && side.arrowBuffer && quads && arrow && arrow->GetProgramName() != 0) {
        const TextureResource* texture = side.textures[TEXTURESLOT_ARROW];
        renderer.SetTexture(0, texture && texture->IsLoaded() ? texture->GetTexture() : nullptr, kClampUV);
        BindPathVertices(side.arrowBuffer);
        // BindPathVertices binds vertex data alone, so the shared quad indices have to be bound
        // separately.
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quads->GetName());
        renderer.UseProgram(arrow);
        arrow->SetTransform(renderer, Matrix::ONE, 1);
        arrow->SetColor(side.paramA[TEXTURESLOT_ARROW]);
        arrow->SetUniform(SHADERUNIFORM_MAPPING_SCALE, Vector(1, 1, 1, 1));
        arrow->SetUniform(SHADERUNIFORM_MAPPING_OFFSET, Vector(0, 0, 0, 0));
        // Each arrow takes four vertices and two triangles: 10 arrows are 40 vertices and 20
        // triangles.
        renderer.DrawIndexedPrimitives(GL_TRIANGLES, 0, 0, 4 * side.arrowCount, 0, 2 * side.arrowCount);
    }

    // Enabled arrays and bound buffers are GL state that outlasts this call; left on, later draws
    // could read the path's vertices.
    gGL.DisableVertexAttribArray(kAttributePosition);
    gGL.DisableVertexAttribArray(kAttributeUV0);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
