#pragma once
// Sprites: the unit of drawing of the bubble scene. A Sprite is one quad
// (-1..1 on both axes, so its size in scene units is twice the scale of its
// model-view matrix; the image's top row at y = +1) with a texture and a
// shader program from the shared caches, a model-view matrix and an alpha
// multiplier that scales the whole quad's colour (premultiplied fade).
// Textures are cached by the sprite's identifier, not by its image: a second
// sprite of an identifier already cached shows the first one's picture.
// A SpriteArray holds several images of one icon and attaches and detaches
// sprites of them by index, drawing every attached sprite in order.
//
// The loop's thread with the view's context current.

#include "publisher_sdk/offers/bubble/SceneTypes.h"
#include "publisher_sdk/offers/bubble/ShaderProgram.h"
#include "publisher_sdk/offers/bubble/Texture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Anything drawable as sprites.
class SpriteRenderer {
public:
    virtual ~SpriteRenderer() = default;
    virtual void Draw(const float* projection, bool projectionChanged) = 0;
    virtual void Shutdown() = 0;
    virtual void SetMatrix(const Matrix4& matrix) = 0;
    virtual void SetAlphaMultiplier(float alpha) = 0;
    virtual float AlphaMultiplier() const = 0;
};

class Sprite final : public SpriteRenderer {
public:
    // "identifier" "simple", attributes Position 0, SourceColor 1, TexCoordIn 2,
    // uniforms Projection, Modelview, Texture, alphaMultiplier.
    static BubbleDictionary DefaultShaderData();

    // The theme image of that name; none for an empty identifier or name.
    static std::unique_ptr<Sprite> WithImageFile(const std::string& identifier, const std::string& imageName,
                                                 const BubbleDictionary& shaderData = nullptr);
    // None for an empty identifier or no image.
    static std::unique_ptr<Sprite> WithImageData(const std::string& identifier, const TextureImageRef& image,
                                                 const BubbleDictionary& shaderData = nullptr);
    // None for an empty identifier or text.
    static std::unique_ptr<Sprite> WithString(const std::string& identifier, const std::string& text, float width,
                                              float height, int alignment, const std::optional<std::string>& fontName,
                                              float fontSize, const std::optional<BubbleColour>& textColour,
                                              const std::optional<BubbleColour>& backgroundColour,
                                              const BubbleDictionary& shaderData = nullptr);

    ~Sprite() override;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void Draw(const float* projection, bool projectionChanged) override;
    // Frees the quad's buffers (the texture and program stay in their caches).
    void Shutdown() override;
    void SetMatrix(const Matrix4& matrix) override { matrix_ = matrix; }
    const Matrix4& GetMatrix() const { return matrix_; }
    void SetAlphaMultiplier(float alpha) override { alphaMultiplier_ = alpha; }
    float AlphaMultiplier() const override { return alphaMultiplier_; }
    void SetNeedsProjectionMatrixUpdate(bool needed) { needsProjectionMatrixUpdate_ = needed; }
    bool NeedsProjectionMatrixUpdate() const { return needsProjectionMatrixUpdate_; }
    const ShaderProgramRef& GetShaderProgram() const { return shaderProgram_; }
    const TextureRef& GetTexture() const { return texture_; }

private:
    Sprite();
    void SetupShaderWithData(const BubbleDictionary& shaderData);

    uint32_t vertexBuffer_ = 0;
    uint32_t indexBuffer_ = 0;
    bool needsProjectionMatrixUpdate_ = true;
    ShaderProgramRef shaderProgram_;
    TextureRef texture_;
    float alphaMultiplier_ = 1.0f;
    Matrix4 matrix_ = Matrix4::Identity();
};

class SpriteArray final : public SpriteRenderer {
public:
    // None for an empty identifier or image list; sprite 0 attached at alpha 1.
    static std::unique_ptr<SpriteArray> WithImages(const std::string& identifier, std::vector<TextureImageRef> images,
                                                   const BubbleDictionary& shaderData = nullptr);

    // Replaces the source images (attached sprites stay as they are).
    void UpdateWithImages(std::vector<TextureImageRef> images) { sourceImages_ = std::move(images); }
    // Appends a sprite of the image at index (identifier + index); ignored out of range.
    void AttachSpriteFromImagesWithIndex(size_t index, float alpha);
    // Ignored out of range.
    void DetachSpriteAtIndex(size_t index);
    // Null (logged "index out of bounds") out of range.
    Sprite* SpriteObjectAtIndex(size_t index) const;
    size_t SpriteCount() const { return sprites_.size(); }
    size_t ImageCount() const { return sourceImages_.size(); }

    void Draw(const float* projection, bool projectionChanged) override;
    void Shutdown() override;
    void SetMatrix(const Matrix4& matrix) override;
    void SetAlphaMultiplier(float alpha) override;
    float AlphaMultiplier() const override { return 1.0f; }

private:
    std::vector<std::unique_ptr<Sprite>> sprites_;
    std::vector<TextureImageRef> sourceImages_;
    std::string identifier_;
    BubbleDictionary shaderData_;
};
