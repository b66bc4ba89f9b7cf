#pragma once
// A GL texture of the bubble scene, made from an image of the active theme
// ("<bundle>/images/<name>", PNG unless the name carries an extension), from
// pixels in memory, or from a line of text. Pixels are uploaded as 8-bit
// RGBA with premultiplied alpha, linear filtering, clamped at the edges, no
// mipmaps; when the texture cache's reduction switch is on they go up as
// packed 4-4-4-4 instead. A missing or unreadable image gives a texture that
// is ready but holds the invalid name (it draws as an incomplete texture).
//
// TextureManager is the shared cache of textures by sprite identifier.
//
// The loop's thread with the view's context current (textures are built
// synchronously, in the current context); the caches' creation holds a lock.

#include "publisher_sdk/offers/bubble/SceneTypes.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Pixels in memory: RGBA bytes, top row first.
struct TextureImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // Whether the colour bytes are already multiplied by alpha; straight ones
    // are premultiplied on upload (with a warning, as that layout is not kept).
    bool premultiplied = false;
};
using TextureImageRef = std::shared_ptr<const TextureImage>;

class Texture {
public:
    static constexpr uint32_t kInvalidName = 0xFFFFFFFFu;
    static constexpr int kMaxImageSide = 4096;

    // The image of that name in the theme bundle's "images" folder; none for an
    // empty name or bundle.
    static std::shared_ptr<Texture> FromImageFile(const std::string& name, const std::optional<std::string>& bundle);
    // None without an image.
    static std::shared_ptr<Texture> FromImageData(const TextureImageRef& image);
    // A line of text laid out in a width x height box (one pixel per point),
    // bold; black on transparent by default. alignment: 0 left, 1 centre, 2 right.
    static std::shared_ptr<Texture> FromString(const std::string& text, float width, float height, int alignment,
                                               const std::optional<std::string>& fontName, float fontSize,
                                               const std::optional<BubbleColour>& textColour,
                                               const std::optional<BubbleColour>& backgroundColour);

    // "<name>" -> ("<name>", "png"); "a.b" -> ("a", "b"); "a.b.png" -> ("a", "b").
    static std::pair<std::string, std::string> SplitImageName(const std::string& name);
    // The image of that name from the bundle's "images" folder, decoded to
    // straight RGBA; none when it is missing or no image.
    static TextureImageRef ImageWithName(const std::string& name, const std::string& bundle);
    // Uploads the image to a new GL texture; kInvalidName (logged) for an
    // image without pixels.
    static uint32_t CreateTextureWithImage(const TextureImage* image, bool reduce);
    // One pixel as 4-4-4-4: the top four bits of R, G, B, A from high to low.
    static uint16_t Reduce4444(const uint8_t* rgba);

    Texture() = default;
    ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Binds the texture to unit 0 (once ready).
    void Use() const;
    // Deletes the GL texture (once ready).
    void Shutdown();
    bool IsReady() const { return ready_.load(std::memory_order_seq_cst); }
    uint32_t Name() const { return texture_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

private:
    void Build(const TextureImage* image);

    uint32_t texture_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::atomic<bool> ready_{false};
};
using TextureRef = std::shared_ptr<Texture>;

class TextureManager {
public:
    static TextureManager& SharedInstance();
    // Shuts the cache down (every texture deleted) and drops it.
    static void ReleaseInstance();
    static bool HasSharedInstance();

    // Class-level forms on the shared instance.
    static TextureRef TextureForKey(const std::string& key);
    static void AddTexture(const TextureRef& texture, const std::string& key);
    static void RemoveTextureWithKey(const std::string& key);
    static void RemoveAllTextures();

    // Reads "runtimeTextureReductionEnabled" when it is a number.
    void ParseProperties(const BubbleDictionary& properties);
    void DoRemoveAllTextures();
    void Shutdown();
    bool RuntimeTextureReductionEnabled() const { return runtimeTextureReductionEnabled_; }
    size_t Count() const { return textures_.size(); }

private:
    std::map<std::string, TextureRef> textures_;
    bool runtimeTextureReductionEnabled_ = false;
};
