/*
 * Draws the UI's textured and coloured quads: a single picture, an atlas of many quads in one
 * element, and a rounded rectangle assembled from seven pictures. The application-side setters
 * load and hold resources, then post commands; ExecuteCommand unpacks them on the render side and
 * stores the values that Render works from. What a setter writes must therefore match, in order
 * and size, what its case reads. A gathering channel of 0 to 3 collects quads in a shared
 * QuadBatch, while -1 draws a picture at once. Texture resources and shader sources are held by
 * the application side, GL textures and the linked program by the render side.
 */
#include "ui/UIPicture.h"

#include "ui/UICommand.h"
#include "ui/UIDrawing.h"

#include "render/GLResource.h"
#include "render/QuadBatch.h"
#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include "core/base/GameConsole.h"
#include "core/resources/ResourceManager.h"

#include <algorithm>

namespace {

// Where each atlas stream lives in the 13 floats of a vertex.
uint32_t StreamOffset(int32_t stream)
{
    // Floats 0 to 3 hold the colour, 4 to 6 the position, 7 to 10 the shader parameter and 11 to
    // 12 the mapping. Render hands the vertices to QuadBatch in this same order, so the offsets
    // must follow the batch's layout.
    switch (stream) {
    case PICTUREATLAS_POSITION3: return 4;
    case PICTUREATLAS_MAPPING2: return 11;
    case PICTUREATLAS_SHADERPARAM4: return 7;
    default: return 0;  // PICTUREATLAS_COLOR4
    }
}

// The size is applied before world, so it stretches along the element's own axes even when world
// rotates. With a size of 200 by 50, the point (0.5, 1, 0) becomes (100, 50, 0) and is then taken
// through world.
Matrix SizeMatrix(const Vector& size, const Matrix& world)
{
    Matrix scale;
    scale.LoadScale3(Vector(size.x, size.y, 1.0f, 1.0f));
    Matrix quad;
    quad.Mul(world, scale);
    return quad;
}

}  // namespace

// === UIPicture ===================================================================================

UIPicture::UIPicture()
{
    className_.Set("UIPicture");
}

UIPicture::~UIPicture()
{
    // With the renderer running, the program goes back through the render thread; otherwise there
    // is no such thread to wait for and it is released directly.
    if (program_) {
        if (TovrinRenderer::GetInstance() && TovrinRenderer::GetInstance()->IsStarted())
            gShaderManager.ReleaseProgramOnRenderThread(program_);
        else
            gShaderManager.ReleaseProgram(program_);
    }
    // These are the references that the set-texture command took with AddRef.
    for (GLTexture*& texture : textures_) {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
}

// Gives up the application side's holds only. The GL textures and the program stay until the
// destructor, so the render side still has what it draws with.
void UIPicture::OnRelease()
{
    UIElement::OnRelease();
    for (TextureResource*& resource : textureResources_) {
        if (resource)
            resource->Release();
        resource = nullptr;
    }
    ReleaseShaderSources();
}

// SetShader and OnRelease both come through here; clearing the pointers makes a second call do
// nothing.
void UIPicture::ReleaseShaderSources()
{
    for (ShaderSource*& source : shaderSources_) {
        if (source)
            source->Release();
        source = nullptr;
    }
}

// Reaches only the resources held at the time of the call; a texture or shader set later does not
// receive these flags.
void UIPicture::SetResourceFlags(uint32_t flags)
{
    for (TextureResource* resource : textureResources_)
        if (resource)
            gResourceManager.SetResourceFlags(resource, flags);
    for (ShaderSource* source : shaderSources_)
        if (source)
            gResourceManager.SetResourceFlags(source, flags);
}

// --- application thread --------------------------------------------------------------------------

void UIPicture::SetTexture(const char* name, int slot, uint32_t samplerFlags)
{
    if (slot != 0 && slot != 1)
        return;
    // The old resource is let go before the new name is looked up. With a null name or a failed
    // load the slot stays empty on this side and no command is posted, so the render side keeps
    // the texture it has.
    if (textureResources_[slot]) {
        textureResources_[slot]->Release();
        textureResources_[slot] = nullptr;
    }
    if (!name)
        return;
    Resource* resource = gResourceManager.GetResource(RESOURCE_TEXTURE, name);
    if (!resource)
        return;
    // Waiting here makes the GL texture available for the check below and for the command.
    resource->Load(RESOURCELOAD_WAIT);
    TextureResource* texture = static_cast<TextureResource*>(resource);
    if (!texture->IsLoaded() || !texture->GetTexture()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIPicture: texture %s did not load", name);
        // Gives back the reference obtained from GetResource, since the slot does not keep this
        // texture.
        texture->Release();
        return;
    }
    textureResources_[slot] = texture;
    // The size counts the slot (4), the texture pointer and the sampler flags (4); it must change
    // together with the writes below.
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_TEXTURE, this, 4 + kPointerBytes + 4);
    command.Write(int32_t(slot));
    command.Write(texture->GetTexture());
    command.Write(samplerFlags);
}

void UIPicture::SetTextureTile(float column, float row, float columns, float rows, const Vector& scaleModifier,
                               const Vector& offsetModifier)
{
    const Vector scale(scaleModifier.x / columns, scaleModifier.y / rows, scaleModifier.z, scaleModifier.w);
    const Vector offset(column * scale.x + offsetModifier.x, row * scale.y + offsetModifier.y, offsetModifier.z,
                        offsetModifier.w);
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_MAPPING, this, 2 * kVectorBytes);
    command.Write(scale);
    command.Write(offset);
}

void UIPicture::SetTextureMapping(float scaleX, float scaleY, float offsetX, float offsetY)
{
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_MAPPING, this, 2 * kVectorBytes);
    command.Write(Vector(scaleX, scaleY, 1.0f, 1.0f));
    command.Write(Vector(offsetX, offsetY, 0.0f, 0.0f));
}

void UIPicture::SetMappingScale(const Vector& scale)
{
    PostMappingScale(scale);
}

// Replaces the scale alone; the mapping offset stored on the render side stays, unlike with
// SetTextureMapping, which sends both.
void UIPicture::PostMappingScale(const Vector& scale)
{
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_MAPPING_SCALE, this, kVectorBytes);
    command.Write(scale);
}

// Loads both shader stages, waiting for them, and posts them together with the channel and the
// flush setting. On failure it returns false and posts nothing, so the render side goes on with
// its present program and channel; the previous sources have been released by then.
bool UIPicture::SetShader(const char* family, const char* options, int32_t channel, bool flush)
{
    ReleaseShaderSources();
    if (!IsValidGatheringChannel(channel)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIPicture: gathering channel %d of shader %s is not -1 to 3", channel,
                               family ? family : "");
        return false;
    }
    ShaderSource* vertex = nullptr;
    ShaderSource* fragment = nullptr;
    const bool found = gShaderManager.LoadShader(family, options, vertex, fragment, RESOURCELOAD_WAIT, 1, 0);
    const bool loaded = found && vertex && fragment && vertex->IsLoaded() && fragment->IsLoaded() &&
                        vertex->GetVertexShader() && fragment->GetFragmentShader();
    if (!loaded) {
        // A failed load may still have delivered one of the two stages, so each is released on its
        // own.
        if (vertex)
            vertex->Release();
        if (fragment)
            fragment->Release();
        gConsole.PrintWarningf(CHANNEL_ENGINE, "Unable to load shader %s with option string: %s", family ? family : "",
                               options ? options : "");
        return false;
    }
    // The references from LoadShader are kept here until the next SetShader or OnRelease.
    shaderSources_[0] = vertex;
    shaderSources_[1] = fragment;
    // Two pointers, 4 bytes for the channel and 1 for the flush flag.
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_SHADER, this, 2 * kPointerBytes + 5);
    command.Write(vertex->GetVertexShader());
    command.Write(fragment->GetFragmentShader());
    command.Write(channel);
    command.Write(uint8_t(flush ? 1 : 0));
    return true;
}

void UIPicture::SetPixelShaderParam(const Vector& parameter)
{
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_SHADER_PARAMETER, this, kVectorBytes);
    command.Write(parameter);
}

// Moves the picture to another channel, or to immediate drawing with -1, without touching its
// shader or flush setting.
void UIPicture::SetRenderGatheringChannel(int32_t channel)
{
    if (!IsValidGatheringChannel(channel)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIPicture: gathering channel %d is not -1 to 3", channel);
        return;
    }
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_GATHERING_CHANNEL, this, 4);
    command.Write(channel);
}

// The order, clockwise from the top left, is the index order of cornerColors_ that Render
// multiplies by.
void UIPicture::SetCornerColors(const Vector& topLeft, const Vector& topRight, const Vector& bottomRight,
                                const Vector& bottomLeft)
{
    UICommand<&UIPicture::ExecuteCommand> command(UICOMMAND_PICTURE_SET_CORNER_COLORS, this, 4 * kVectorBytes);
    command.Write(topLeft);
    command.Write(topRight);
    command.Write(bottomRight);
    command.Write(bottomLeft);
}

// --- render thread -------------------------------------------------------------------------------

const RenderProgramInterface* UIPicture::GetRenderProgram() const
{
    // A program set through SetShader wins whether or not there is a texture; only without one
    // does slot 0 choose between the two defaults.
    if (program_)
        return program_;
    return textures_[0] ? UIDrawing::GetDefaultTexturedProgram() : UIDrawing::GetDefaultProgram();
}

void UIPicture::SetBatchState(TovrinRenderer& renderer) const
{
    // Only slot 0 is given to the batch. The state has to be set before the quads are added,
    // because they are drawn with it.
    QuadBatch::GetBatch(uint32_t(gatheringChannel_))
        .SetState(renderer, uint32_t(GetBlendMode()), textures_[0], samplerFlags_[0], GetRenderProgram());
}

// A gathered picture adds its quad to the batch of its channel; an immediate one draws itself, or
// leaves the drawing to UIElement when slot 0 is empty.
void UIPicture::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                       const UIFadeParameters* fade)
{
    const Matrix quad = SizeMatrix(GetRenderSize(), world);
    if (gatheringChannel_ >= 0) {
        SetBatchState(renderer);
        Vector colors[4];
        // Each corner tints the incoming colour component by component: an alpha of 0.5 with a
        // corner alpha of 0.5 gives 0.25.
        for (int i = 0; i < 4; ++i)
            colors[i] = Vector(color.x * cornerColors_[i].x, color.y * cornerColors_[i].y, color.z * cornerColors_[i].z,
                               color.w * cornerColors_[i].w);
        UIDrawing::AddQuad(renderer, uint32_t(gatheringChannel_), quad, colors, mirrored, shaderParameter_,
                           mappingScale_, mappingOffset_, fade);
        // Flushing comes after the quad is added, so this picture is part of what is flushed.
        if (flush_)
            QuadBatch::GetBatch(uint32_t(gatheringChannel_)).Flush(renderer);
        return;
    }
    if (!textures_[0]) {
        UIElement::Render(renderer, world, color, mirrored, fade);
        return;
    }
    // Immediate drawing uses a fixed clamped sampler and one colour for the whole quad;
    // samplerFlags_ and cornerColors_ apply to gathered quads.
    const LinkedShaderProgram* program = program_ ? program_ : UIDrawing::GetDefaultTexturedProgram();
    // GL_ALWAYS lets the quad pass whatever depth is already there, so without the flag the
    // drawing order alone decides what is on top.
    const uint32_t depth = (GetRenderFlags() & UIFLAG_DEPTHTEST) ? GL_LEQUAL : GL_ALWAYS;
    UIDrawing::DrawQuadNow(renderer, program, textures_[0], 1 | kSamplerClampU | kSamplerClampV, GetBlendMode(), depth,
                           quad, color, mirrored, shaderParameter_, mappingScale_, mappingOffset_, fade);
}

// Each case reads all its arguments first and checks Ok afterwards, so a command that is cut short
// or has no element leaves the picture unchanged.
void UIPicture::ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UIPicture* picture = in.Get<UIPicture*>();
    switch (code) {
    case UICOMMAND_PICTURE_SET_TEXTURE: {
        const int32_t slot = in.Get<int32_t>();
        GLTexture* texture = in.Get<GLTexture*>();
        const uint32_t samplerFlags = in.Get<uint32_t>();
        if (!in.Ok() || !picture || slot < 0 || slot > 1)
            return;
        // The new reference is taken before the old one is dropped; if both are the same texture,
        // its count cannot reach zero in between.
        if (texture)
            texture->AddRef();
        if (picture->textures_[slot])
            picture->textures_[slot]->Release();
        picture->textures_[slot] = texture;
        picture->samplerFlags_[slot] = samplerFlags;
        return;
    }
    case UICOMMAND_PICTURE_SET_MAPPING: {
        const Vector scale = in.Get<Vector>();
        const Vector offset = in.Get<Vector>();
        if (in.Ok() && picture) {
            picture->mappingScale_ = scale;
            picture->mappingOffset_ = offset;
        }
        return;
    }
    case UICOMMAND_PICTURE_SET_SHADER: {
        ShaderObject* vertex = in.Get<ShaderObject*>();
        ShaderObject* fragment = in.Get<ShaderObject*>();
        const int32_t channel = in.Get<int32_t>();
        const bool flush = in.Get<uint8_t>() != 0;
        if (!in.Ok() || !picture || !IsValidGatheringChannel(channel))
            return;
        // Channel and flush are stored before the program is looked up, so they take effect even
        // when GetProgram returns null and the old program stays.
        picture->flush_ = flush;
        picture->gatheringChannel_ = channel;
        // Linked by a queued job after the shaders' compilation (the
        // program draws nothing until then).
        LinkedShaderProgram* program = gShaderManager.GetProgram(vertex, fragment, false);
        if (!program)
            return;
        // The old program is given back only once its replacement is in hand. Without a renderer
        // the release cannot go through the render thread.
        if (picture->program_) {
            if (renderer)
                gShaderManager.ReleaseProgramOnRenderThread(picture->program_);
            else
                gShaderManager.ReleaseProgram(picture->program_);
        }
        picture->program_ = program;
        return;
    }
    // These three commands carry a single Vector each, so they share the read and differ only in
    // the field they set.
    case UICOMMAND_PICTURE_SET_SHADER_PARAMETER:
    case UICOMMAND_PICTURE_SET_MAPPING_SCALE:
    case UICOMMAND_PICTURE_SET_MAPPING_OFFSET: {
        const Vector value = in.Get<Vector>();
        if (!in.Ok() || !picture)
            return;
        if (code == UICOMMAND_PICTURE_SET_SHADER_PARAMETER)
            picture->shaderParameter_ = value;
        else if (code == UICOMMAND_PICTURE_SET_MAPPING_SCALE)
            picture->mappingScale_ = value;
        else
            picture->mappingOffset_ = value;
        return;
    }
    case UICOMMAND_PICTURE_SET_GATHERING_CHANNEL: {
        const int32_t channel = in.Get<int32_t>();
        if (in.Ok() && picture && IsValidGatheringChannel(channel))
            picture->gatheringChannel_ = channel;
        return;
    }
    case UICOMMAND_PICTURE_SET_CORNER_COLORS: {
        // Read into a local array first, so a short command cannot leave the picture with some new
        // and some old corners.
        Vector colors[4];
        for (Vector& color : colors)
            color = in.Get<Vector>();
        if (!in.Ok() || !picture)
            return;
        for (int i = 0; i < 4; ++i)
            picture->cornerColors_[i] = colors[i];
        return;
    }
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UIPicture: unknown command %u", code); return;
    }
}

// === UIPictureAtlas ==============================================================================

UIPictureAtlas::UIPictureAtlas() = default;

// Floats per vertex in a stream. The 0 for an unknown stream doubles as the validity test in
// SetAtlasData and ExecuteCommand.
uint32_t UIPictureAtlas::StreamWidth(int32_t stream)
{
    switch (stream) {
    case PICTUREATLAS_POSITION3: return 3;
    case PICTUREATLAS_MAPPING2: return 2;
    case PICTUREATLAS_SHADERPARAM4:
    case PICTUREATLAS_COLOR4: return 4;
    default: return 0;
    }
}

// Writes one stream of the vertices first to first + count - 1, repeating the values when there
// are fewer than count: four floats for the colour stream are one value, which then colours every
// vertex in the range. Leftover floats that do not fill a whole value are ignored.
void UIPictureAtlas::SetAtlasData(int32_t stream, int32_t first, int32_t count, const float* values,
                                  uint32_t floatCount)
{
    const uint32_t width = StreamWidth(stream);
    if (width == 0) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIPictureAtlas: stream %d does not exist", stream);
        return;
    }
    // Fewer floats than one vertex's value: nothing to write.
    const uint32_t sourceCount = values ? floatCount / width : 0;
    if (sourceCount == 0 || count == 0)
        return;
    // The upper limit is tested by subtraction because first + count could overflow; count is
    // already known not to be negative at that point.
    if (first < 0 || count < 0 || first > kMaxVertices - count) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "UIPictureAtlas: vertices %d to %lld are outside 0 to %d", first,
                               (long long)first + count - 1, kMaxVertices - 1);
        return;
    }
    // Values past the count are never read.
    const uint32_t used = std::min(sourceCount, uint32_t(count));
    // The 16 bytes are the four integers PostStream writes ahead of the values. If the limit were
    // 4112 bytes, 4096 would remain, enough for 341 positions of 12 bytes.
    const uint32_t maxValues = (UICommandWriter::MaxArgumentBytes() - 16) / (width * 4);
    // The values given decide this, not the vertices: one value repeated over thousands of
    // vertices still fits one command, since WriteStream does the repeating.
    if (used <= maxValues) {
        PostStream(stream, first, count, int32_t(used), values);
        return;
    }
    // Too many values for one command: consecutive parts, each carrying its
    // own values (vertex i still takes value i modulo the values given).
    DynArray<float> part;
    // With 1000 values, 1500 vertices and room for 600, the parts start at 0, 600 and 1200 and
    // hold 600, 600 and 300. Vertex 1000, in the second part, takes value 0 again.
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(count - done, int32_t(maxValues));
        part.Resize(int(uint32_t(n) * width));
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t source = uint32_t(done + i) % sourceCount;
            for (uint32_t k = 0; k < width; ++k)
                part[int(uint32_t(i) * width + k)] = values[source * width + k];
        }
        // The repetition is already written out in the part, so it is sent with as many values as
        // vertices and WriteStream does not wrap.
        PostStream(stream, first + done, n, n, part.Data());
        done += n;
    }
}

// The caller must have checked the stream and kept the values within one command. The four
// integers go first because ExecuteCommand needs the stream and sourceCount to know how many bytes
// follow.
void UIPictureAtlas::PostStream(int32_t stream, int32_t first, int32_t count, int32_t sourceCount, const float* values)
{
    const uint32_t valueBytes = uint32_t(sourceCount) * StreamWidth(stream) * 4;
    UICommand<&UIPictureAtlas::ExecuteCommand> command(UICOMMAND_ATLAS_WRITE_STREAM, this, 16 + valueBytes);
    command.Write(stream);
    command.Write(first);
    command.Write(count);
    command.Write(sourceCount);
    command.WriteBytes(values, valueBytes);
}

// Overwrites one stream and leaves the other floats of each vertex alone, so streams can be sent
// separately and in different ranges. The array grows to the highest vertex written and does not
// shrink here. sourceCount must be at least 1, since it is the divisor of the modulo;
// ExecuteCommand checks that.
void UIPictureAtlas::WriteStream(int32_t stream, int32_t first, int32_t count, int32_t sourceCount, const float* values)
{
    const uint32_t width = StreamWidth(stream);
    const uint32_t offset = StreamOffset(stream);
    if (first + count > vertices_.Count())
        vertices_.Resize(first + count);
    for (int32_t i = 0; i < count; ++i) {
        const float* source = values + uint32_t(i % sourceCount) * width;
        float* target = vertices_[first + i].values + offset;
        for (uint32_t k = 0; k < width; ++k)
            target[k] = source[k];
    }
}

// Gathers the atlas quads with positions already transformed and with the colours stored in their
// vertices. Without a channel the element is drawn as an ordinary picture.
void UIPictureAtlas::Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                            const UIFadeParameters* fade)
{
    if (gatheringChannel_ < 0) {
        UIPicture::Render(renderer, world, color, mirrored, fade);
        return;
    }
    // Four consecutive vertices make a quad; an incomplete last group is not drawn, so 10 vertices
    // give 2 quads.
    const int quads = vertices_.Count() / 4;
    if (quads == 0)
        return;
    // Atlas positions are fractions of the element size, so resizing the element scales the quads
    // without new vertex data.
    const Matrix m = SizeMatrix(GetRenderSize(), world);
    SetBatchState(renderer);
    QuadBatch& batch = QuadBatch::GetBatch(uint32_t(gatheringChannel_));
    float part[QuadBatch::kMaxQuads * 4 * QuadBatch::kVertexFloats];
    // Larger atlases go out in pieces of at most kMaxQuads, which is what the local buffer holds.
    for (int firstQuad = 0; firstQuad < quads; firstQuad += int(QuadBatch::kMaxQuads)) {
        const int n = std::min(quads - firstQuad, int(QuadBatch::kMaxQuads));
        for (int v = 0; v < n * 4; ++v) {
            const float* in = vertices_[firstQuad * 4 + v].values;
            float* out = part + v * QuadBatch::kVertexFloats;
            // Copies the whole vertex; the position, and with a fade the shader parameter, are
            // then replaced in the copy, so the stored vertices can be transformed afresh each
            // frame.
            std::copy(in, in + QuadBatch::kVertexFloats, out);
            const float x = in[4];
            const float y = in[5];
            const float z = in[6];
            // v[0] to v[2] are the images of the three axes and v[3] is the translation.
            out[4] = x * m.v[0].x + y * m.v[1].x + z * m.v[2].x + m.v[3].x;
            out[5] = x * m.v[0].y + y * m.v[1].y + z * m.v[2].y + m.v[3].y;
            out[6] = x * m.v[0].z + y * m.v[1].z + z * m.v[2].z + m.v[3].z;
            // The fade data takes the place of the vertex's own shader parameter and is computed
            // from the transformed position, not the stored one.
            if (fade) {
                const Vector data = fade->VertexData(Vector(out[4], out[5], out[6], 1.0f));
                out[7] = data.x;
                out[8] = data.y;
                out[9] = data.z;
                out[10] = data.w;
            }
        }
        batch.AddVertices(renderer, part, uint32_t(n * 4));
    }
    if (flush_)
        batch.Flush(renderer);
}

void UIPictureAtlas::ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& queue)
{
    // Tested before a reader is made, so that UIPicture reads its command from the beginning.
    if (code != UICOMMAND_ATLAS_WRITE_STREAM) {
        UIPicture::ExecuteCommand(renderer, code, queue);
        return;
    }
    UICommandReader in(queue);
    UIPictureAtlas* atlas = in.Get<UIPictureAtlas*>();
    const int32_t stream = in.Get<int32_t>();
    const int32_t first = in.Get<int32_t>();
    const int32_t count = in.Get<int32_t>();
    const int32_t sourceCount = in.Get<int32_t>();
    const uint32_t width = StreamWidth(stream);
    // The product is formed in 64 bits: 2^30 values of four floats are 2^34 bytes, which would
    // wrap to 0 in 32 bits and pass the limit.
    if (!in.Ok() || width == 0 || sourceCount < 1 ||
        uint64_t(sourceCount) * width * 4 > UICommandWriter::MaxArgumentBytes()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "UIPictureAtlas: a stream write of stream %d with %d values cannot be read", stream,
                             sourceCount);
        return;
    }
    const float* values = static_cast<const float*>(in.GetBytes(uint32_t(sourceCount) * width * 4));
    // Repeats the range test of SetAtlasData, because WriteStream sizes and indexes the array by
    // these numbers without checking them.
    if (!in.Ok() || !atlas || first < 0 || count < 0 || first > kMaxVertices - count)
        return;
    atlas->WriteStream(stream, first, count, sourceCount, values);
}

// === UIRoundedRect ===============================================================================

UIRoundedRect::UIRoundedRect(bool flush, const char* options)
{
    // Pieces 0 to 2 become the strips and 3 to 6 the corners, the order in which ApplySize lays
    // them out.
    className_.Set("UIRoundedRect");
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_HIERARCHICALANCHOR);
    for (int i = 0; i < 7; ++i) {
        UIPicture* piece = new UIPicture();
        // The pieces take their colour from this element, so colouring the rectangle colours all
        // seven.
        piece->SetColorMode(UICOLOR_MULTIPLYBYPARENTCOLOR);
        // All pieces gather in channel 0 and only the last may flush, so the rectangle goes out
        // once its other pieces have been added.
        piece->SetShader("iPhoneUI", options, 0, i == 6 ? flush : false);
        // Only the strips get this mapping scale; the corners keep the one they were built with.
        if (i < 3)
            piece->SetMappingScale(Vector());
        AddChild(piece);
        pieces_[i] = piece;
    }
}

void UIRoundedRect::SetCornerTexture(const char* name)
{
    // The strips get the texture too, so every piece gives the batch the same texture.
    for (UIPicture* piece : pieces_)
        piece->SetTexture(name, 0, 7);
}

void UIRoundedRect::SetCornerRadius(float radius)
{
    UICommand<&UIRoundedRect::ExecuteCommand> command(UICOMMAND_ROUNDEDRECT_SET_RADIUS, this, 4);
    command.Write(radius);
}

// Lays the pieces out for the new size. At 200 by 100 with a radius of 20, the top strip is 160 by
// 20 at (20, 0), the middle band 200 by 60 at (0, 20) and the bottom strip 160 by 20 at (20, 80).
void UIRoundedRect::ApplySize(const Vector& size)
{
    UIElement::ApplySize(size);
    const float width = size.x;
    const float height = size.y;
    const float a = std::min(std::min(width, height), radius_);
    struct Place {
        float x, y, width, height, angle;
    };
    // Each corner is placed at the centre of its arc and turned about that point, so one quarter
    // image serves all four. In the 200 by 100 example the right bottom piece starts at (180, 80)
    // and reaches (200, 100) unturned, while the left top one starts at (20, 20) and, turned by
    // 180 degrees, reaches (0, 0).
    const Place places[7] = {
        {a, 0.0f, width - 2.0f * a, a, 0.0f},        // top strip
        {0.0f, a, width, height - 2.0f * a, 0.0f},   // middle band
        {a, height - a, width - 2.0f * a, a, 0.0f},  // bottom strip
        {a, a, a, a, 180.0f},                        // left top
        {width - a, a, a, a, -90.0f},                // right top
        {a, height - a, a, a, 90.0f},                // left bottom
        {width - a, height - a, a, a, 0.0f},         // right bottom
    };
    for (int i = 0; i < 7; ++i) {
        UIPicture* piece = pieces_[i];
        // A piece the application took away (or destroyed) is no longer laid out.
        if (piece->GetRenderParent() != this)
            continue;
        piece->SetRenderRotation(Vector(0.0f, 0.0f, places[i].angle, 0.0f));
        piece->SetRenderPosition(Vector(places[i].x, places[i].y, 0.0f, 1.0f));
        // Sizes are applied to the pieces directly, without commands, because this already runs on
        // the render side.
        piece->ApplySize(Vector(places[i].width, places[i].height, 0.0f, 0.0f));
    }
}

void UIRoundedRect::ExecuteCommand(TovrinRenderer*, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UIRoundedRect* rect = in.Get<UIRoundedRect*>();
    if (code != UICOMMAND_ROUNDEDRECT_SET_RADIUS) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UIRoundedRect: unknown command %u", code);
        return;
    }
    const float radius = in.Get<float>();
    if (!in.Ok() || !rect)
        return;
    rect->radius_ = radius;
    // The radius only takes effect in ApplySize, so the layout is redone at the current size;
    // otherwise it would not show until the next resize.
    rect->ApplySize(rect->GetRenderSize());
}
