#pragma once
// The drawable elements that are not text: UIPicture (a textured rectangle
// with its own shader), UIPictureAtlas (a picture drawing a list of quads
// from one texture), UIRoundedRect (a rectangle with rounded corners made of
// seven pictures), UIBlur (ui/UIBlur.h: a pane over the screen behind it) and UIVideo (an
// element that draws nothing).
//
// Textures and shaders are held twice: the application half holds the
// resources (released in OnRelease or when replaced), the render half the
// GL objects (released in its destructor or when a command replaces them).
// So a texture stays valid on the render thread until the command that
// replaces it, or the element's command 0, has run.
//
// A picture draws itself at once (gathering channel -1) or gathers its quad
// into one of the renderer's four UI quad batches (channel 0-3), which lets
// pictures of different textures interleave without a draw call each.
//
// Threads: as UIElement (application-side setters post commands; Render and
// the executors run on the render thread).

#include "ui/UIElement.h"

#include "core/containers/DynArray.h"

#include <cstdint>

class GLTexture;
class LinkedShaderProgram;
class RenderProgramInterface;
class ShaderSource;
class TextureResource;

class UIPicture : public UIElement {
public:
    // Sampler flags of the renderer's texture binding.
    static constexpr uint32_t kSamplerClampU = 2;
    static constexpr uint32_t kSamplerClampV = 4;
    static constexpr uint32_t kSamplerPoint = 8;

    UIPicture();
    bool IsUIPicture() const override { return true; }

    // --- application thread -------------------------------------------------------------
    // Slot 0 is drawn, slot 1 is there for shaders. Loads the texture
    // resource (waiting) and posts it; a null name clears the slot's
    // resource (the render side keeps its texture); a name that gives no
    // texture leaves the render side as it was. Slots other than 0 and 1:
    // nothing happens.
    void SetTexture(const char* name, int slot = 0, uint32_t samplerFlags = 1 | kSamplerClampU | kSamplerClampV);
    // Picks tile (column, row) of a columns x rows grid.
    void SetTextureTile(float column, float row, float columns, float rows,
                        const Vector& scaleModifier = Vector(1.0f, 1.0f, 1.0f, 1.0f),
                        const Vector& offsetModifier = Vector());
    void SetTextureTileVec(const Vector& tile) { SetTextureTile(tile.x, tile.y, tile.z, tile.w); }
    // Texture coordinate = quad coordinate x scale + offset.
    void SetTextureMapping(float scaleX = 1.0f, float scaleY = 1.0f, float offsetX = 0.0f, float offsetY = 0.0f);
    void SetMappingScale(const Vector& scale);
    // The shader family with the option string; gathering channel -1 (draw
    // at once) or 0-3 (a quad batch), flush: the batch is flushed after the
    // picture. A channel outside -1..3, or a family that does not load:
    // warning, nothing changes on the render side.
    bool SetShader(const char* family, const char* options, int32_t channel = -1, bool flush = false);
    void SetPixelShaderParam(const Vector& parameter);
    void SetPixelShaderParam(float x, float y, float z, float w) { SetPixelShaderParam(Vector(x, y, z, w)); }
    // -1..3 only (warning otherwise, nothing posted).
    void SetRenderGatheringChannel(int32_t channel);
    // Colour factors of the corners (clockwise from the top left), unchanged.
    void SetCornerColors(const Vector& topLeft, const Vector& topRight, const Vector& bottomRight,
                         const Vector& bottomLeft);
    void SetResourceFlags(uint32_t flags) override;

    // --- render thread ----------------------------------------------------------------------
    ~UIPicture() override;
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    GLTexture* GetRenderTexture(int slot) const { return textures_[slot]; }
    int32_t GetGatheringChannel() const { return gatheringChannel_; }
    const Vector& GetMappingScale() const { return mappingScale_; }
    const Vector& GetMappingOffset() const { return mappingOffset_; }
    // The program the picture draws with: its own, or the renderer's default
    // UI program (textured or not).
    const RenderProgramInterface* GetRenderProgram() const;
    static bool IsValidGatheringChannel(int32_t channel) { return channel >= -1 && channel <= 3; }

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

protected:
    void OnRelease() override;
    void PostMappingScale(const Vector& scale);
    // Puts the picture's state on the batch of its gathering channel.
    void SetBatchState(TovrinRenderer& renderer) const;

    Vector shaderParameter_;
    Vector mappingScale_ = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    Vector mappingOffset_;
    Vector cornerColors_[4] = {Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(1, 1, 1, 1), Vector(1, 1, 1, 1)};
    int32_t gatheringChannel_ = -1;
    bool flush_ = false;

private:
    void ReleaseShaderSources();

    // render half
    GLTexture* textures_[2] = {};
    uint32_t samplerFlags_[2] = {};
    LinkedShaderProgram* program_ = nullptr;  // one reference; null: the default
    // application half
    TextureResource* textureResources_[2] = {};
    ShaderSource* shaderSources_[2] = {};
};

// A picture that draws an arbitrary list of quads from its texture. Vertex
// (52 bytes, the quad batch's): colour, position (in units of the element's
// size), shader parameter, texture coordinates. Its vertex colours are used
// as they are.
class UIPictureAtlas : public UIPicture {
public:
    // Largest vertex list an atlas keeps (a bound on what a stream write may ask).
    static constexpr int32_t kMaxVertices = 16384;

    UIPictureAtlas();

    // Application thread: writes one stream (PICTUREATLAS_) of the vertices
    // first .. first + count - 1 from the floats, vertex i taking value
    // (i modulo the values given). Nothing is posted without one whole value
    // or with first and count outside the vertex list's bound (warning).
    void SetAtlasData(int32_t stream, int32_t first, int32_t count, const float* values, uint32_t floatCount);

    // Render thread.
    ~UIPictureAtlas() override = default;
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;
    int GetVertexCount() const { return vertices_.Count(); }
    const float* GetVertex(int index) const { return vertices_[index].values; }
    static uint32_t StreamWidth(int32_t stream);

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

private:
    struct AtlasVertex {
        float values[13] = {};
    };
    void PostStream(int32_t stream, int32_t first, int32_t count, int32_t sourceCount, const float* values);
    void WriteStream(int32_t stream, int32_t first, int32_t count, int32_t sourceCount, const float* values);

    DynArray<AtlasVertex> vertices_;
};

// A rectangle with rounded corners: seven pictures (top strip, middle band,
// bottom strip, then the corners left top, right top, left bottom, right
// bottom) laid out by its size and corner radius. The corner texture holds
// a quarter of a disc around its texel (0, 0); the strips sample texel
// (0, 0) only.
class UIRoundedRect : public UIElement {
public:
    // flush: the batch is flushed after the last corner.
    explicit UIRoundedRect(bool flush = false, const char* options = "");
    // Every piece draws the texture.
    void SetCornerTexture(const char* name);
    void SetCornerRadius(float radius);
    UIPicture* GetPiece(int index) const { return pieces_[index]; }

    // Render thread: stores the size and lays the pieces out.
    void ApplySize(const Vector& size) override;
    float GetCornerRadius() const { return radius_; }

    static void ExecuteCommand(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

private:
    UIPicture* pieces_[7] = {};
    float radius_ = 10.0f;  // render half
};

// A placeholder the scripts create for a video: it draws nothing.
class UIVideo : public UIElement {
public:
    UIVideo() { className_.Set("UIVideo"); }
    void Render(TovrinRenderer&, const Matrix&, const Vector&, bool, const UIFadeParameters*) override {}
};

#include "ui/UIBlur.h"
