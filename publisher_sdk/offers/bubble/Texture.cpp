/*
 * Turns image files, pixels in memory and text into GL textures, and keeps a shared cache of them
 * by key. All three factories produce a TextureImage and pass it to Build, which uploads it
 * through CreateTextureWithImage and then marks the texture ready. Use and Shutdown do nothing
 * until that mark is set. The upload asks the shared cache whether to pack pixels to 16 bits. GL
 * calls are made directly, so the context must be current when building, using or shutting down.
 */
#include "publisher_sdk/offers/bubble/Texture.h"

#include "publisher_sdk/offers/OfferImageDecoder.h"
#include "publisher_sdk/offers/bubble/BubbleLog.h"

#include "platform/services/ServiceFiles.h"
#include "platform/views/Font.h"

#include <GLES2/gl2.h>
#include <cairo.h>

#include <cmath>
#include <mutex>

namespace {

constexpr size_t kMaxImageFileBytes = 8 * 1024 * 1024;

// Guards the gShared pointer only; the map inside the instance is not covered by it.
std::mutex gSharedLock;
std::unique_ptr<TextureManager> gShared;

bool IsPlainName(const std::string& name)
{
    // Rejecting slashes and the two dot names keeps the joined path inside the images folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ReductionEnabled()
{
    // Asking for existence first means that building a texture does not create the cache as a side
    // effect.
    return TextureManager::HasSharedInstance() && TextureManager::SharedInstance().RuntimeTextureReductionEnabled();
}

}  // namespace

std::pair<std::string, std::string> Texture::SplitImageName(const std::string& name)
{
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
        return {name, "png"};
    // Only the text between the first and second dot counts as the extension. "icon.png" gives
    // "icon" and "png", while ".png" gives an empty resource, which ImageWithName then refuses.
    const size_t next = name.find('.', dot + 1);
    return {name.substr(0, dot), name.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1)};
}

TextureImageRef Texture::ImageWithName(const std::string& name, const std::string& bundle)
{
    const auto [resource, extension] = SplitImageName(name);
    const std::string file = resource + "." + extension;
    // A theme's image is one file of its images folder, never a path.
    if (!IsPlainName(resource) || !IsPlainName(file))
        return nullptr;
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(bundle + "/images/" + file, bytes, kMaxImageFileBytes))
        return nullptr;
    const OfferImageRef decoded = OfferImageDecoder::Decode(bytes);
    if (!decoded)
        return nullptr;
    auto image = std::make_shared<TextureImage>();
    image->width = decoded->width;
    image->height = decoded->height;
    image->rgba = decoded->rgba;
    // Loading a file gives the platform's premultiplied layout.
    for (size_t at = 0; at + 3 < image->rgba.size(); at += 4) {
        // Adding 127 before dividing by 255 rounds to nearest: colour 3 at alpha 128 gives (384 +
        // 127) / 255 = 2, where plain division would give 1.
        const unsigned alpha = image->rgba[at + 3];
        for (size_t c = 0; c < 3; ++c)
            image->rgba[at + c] = uint8_t((image->rgba[at + c] * alpha + 127) / 255);
    }
    // Set once the bytes are multiplied; otherwise CreateTextureWithImage would multiply by alpha
    // a second time and darken translucent pixels.
    image->premultiplied = true;
    return image;
}

uint16_t Texture::Reduce4444(const uint8_t* rgba)
{
    // Each channel keeps its high four bits, so bytes FF 80 40 C0 become 0xF84C, the bit order
    // that GL_UNSIGNED_SHORT_4_4_4_4 expects.
    return uint16_t(((rgba[0] >> 4) << 12) | ((rgba[1] >> 4) << 8) | ((rgba[2] >> 4) << 4) | (rgba[3] >> 4));
}

uint32_t Texture::CreateTextureWithImage(const TextureImage* image, bool reduce)
{
    // GL reads width x height pixels from a bare pointer, so the byte count must match exactly.
    // The sides are widened to size_t before multiplying.
    if (!image || image->width <= 0 || image->height <= 0 || image->width > kMaxImageSide ||
        image->height > kMaxImageSide || image->rgba.size() != size_t(image->width) * size_t(image->height) * 4) {
        BubbleWarning("Failed to create sprite context for image");
        return kInvalidName;
    }
    // Works on a copy, since the source image is const and may be shared with other holders.
    std::vector<uint8_t> pixels = image->rgba;
    if (!image->premultiplied) {
        BubbleWarning("WARNING: Detected kCGImageAlphaLast for image which is not supported.  Using "
                      "kCGImageAlphaPremultipliedLast instead.");
        for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
            const unsigned alpha = pixels[at + 3];
            for (size_t c = 0; c < 3; ++c)
                pixels[at + c] = uint8_t((pixels[at + c] * alpha + 127) / 255);
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. Clamping is also what lets ES 2 sample images whose sides are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Packed rows are two bytes per pixel, so a row of 3 pixels takes 6 bytes; an alignment of 4
    // would make GL step 8 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, reduce ? 2 : 4);
    if (reduce) {
        std::vector<uint16_t> packed(size_t(image->width) * size_t(image->height));
        for (size_t at = 0; at < packed.size(); ++at)
            packed[at] = Reduce4444(&pixels[at * 4]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                     packed.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
    }
    // Puts back GL's default, as this setting is context-wide and would affect later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

void Texture::Build(const TextureImage* image)
{
    texture_ = CreateTextureWithImage(image, ReductionEnabled());
    if (image) {
        // The size is recorded even when the upload was refused; the clamp stops a negative side
        // from becoming a huge unsigned number.
        width_ = uint32_t(std::max(image->width, 0));
        height_ = uint32_t(std::max(image->height, 0));
    }
    // Stored last, so whoever sees the flag set also sees the name and size. Ready means that
    // building has finished, not that the upload succeeded.
    ready_.store(true, std::memory_order_seq_cst);
}

std::shared_ptr<Texture> Texture::FromImageFile(const std::string& name, const std::optional<std::string>& bundle)
{
    if (name.empty() || !bundle)
        return nullptr;
    // A failed load is passed on as null, and Build still returns a ready texture holding
    // kInvalidName. A null result from this factory means only a missing name or bundle.
    const TextureImageRef image = ImageWithName(name, *bundle);
    auto texture = std::make_shared<Texture>();
    texture->Build(image.get());
    return texture;
}

std::shared_ptr<Texture> Texture::FromImageData(const TextureImageRef& image)
{
    if (!image)
        return nullptr;
    auto texture = std::make_shared<Texture>();
    texture->Build(image.get());
    return texture;
}

std::shared_ptr<Texture> Texture::FromString(const std::string& text, float width, float height, int alignment,
                                             const std::optional<std::string>& fontName, float fontSize,
                                             const std::optional<BubbleColour>& textColour,
                                             const std::optional<BubbleColour>& backgroundColour)
{
    // Sizes round to whole pixels and negative ones become 0. A box that is empty or over
    // kMaxImageSide skips the drawing, leaves the image without pixels and so ends as
    // kInvalidName.
    const int pixelWidth = int(std::lround(std::max(width, 0.0f)));
    const int pixelHeight = int(std::lround(std::max(height, 0.0f)));
    auto image = std::make_shared<TextureImage>();
    if (pixelWidth > 0 && pixelHeight > 0 && pixelWidth <= kMaxImageSide && pixelHeight <= kMaxImageSide) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
        cairo_t* cr = cairo_create(surface);
        const BubbleColour back = backgroundColour.value_or(BubbleColour{0, 0, 0, 0});
        cairo_set_source_rgba(cr, back.red, back.green, back.blue, back.alpha);
        // SOURCE writes the background as it is, alpha included. OVER is restored afterwards so
        // that the text blends onto it.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        TextStyle style;
        style.font = fontName ? Font{*fontName, fontSize, true} : Font::BoldSystemFont(fontSize);
        // Any alignment other than 1 or 2 falls back to left.
        style.alignment = alignment == 1 ? TEXT_ALIGN_CENTER : alignment == 2 ? TEXT_ALIGN_RIGHT : TEXT_ALIGN_LEFT;
        style.wrapWidth = float(pixelWidth);
        const BubbleColour ink = textColour.value_or(BubbleColour{0, 0, 0, 1});
        DrawText(cr, text, style, Point{0, 0}, Color::Rgba(ink.red, ink.green, ink.blue, ink.alpha));
        cairo_destroy(cr);
        // Pending drawing must reach memory before the pixels are read directly.
        cairo_surface_flush(surface);
        // Cairo keeps premultiplied native-endian ARGB words; the texture wants R, G, B, A bytes.
        image->width = pixelWidth;
        image->height = pixelHeight;
        image->rgba.resize(size_t(pixelWidth) * size_t(pixelHeight) * 4);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are found by Cairo's stride, which may be wider than the pixels, while the output
        // rows are tightly packed.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < pixelHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < pixelWidth; ++x) {
                const uint32_t word = row[x];
                uint8_t* out = &image->rgba[(size_t(y) * size_t(pixelWidth) + size_t(x)) * 4];
                // Shifting the word's value works on either byte order: 0x80402010 is written as
                // 40 20 10 80, with alpha moved from first to last.
                out[0] = uint8_t(word >> 16);
                out[1] = uint8_t(word >> 8);
                out[2] = uint8_t(word);
                out[3] = uint8_t(word >> 24);
            }
        }
        // The pixel memory belongs to the surface, so it goes only after the copy.
        cairo_surface_destroy(surface);
    }
    image->premultiplied = true;
    auto texture = std::make_shared<Texture>();
    texture->Build(image.get());
    return texture;
}

void Texture::Use() const
{
    if (!IsReady())
        return;
    // Another unit may be active, and binding there would leave unit 0 unchanged. Unit 0 stays
    // active afterwards.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    if (active != GL_TEXTURE0)
        glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
}

void Texture::Shutdown()
{
    if (!IsReady())
        return;
    // Neither 0 nor kInvalidName came from glGenTextures, so there is nothing to delete for them.
    if (texture_ != 0 && texture_ != kInvalidName) {
        const GLuint name = texture_;
        glDeleteTextures(1, &name);
    }
    texture_ = 0;
    // Clearing the flag makes a second Shutdown, or a later Use by another holder, do nothing. The
    // destructor makes no GL call, so the GL texture is freed only here.
    ready_.store(false, std::memory_order_seq_cst);
}

// --- TextureManager ------------------------------------------------------------------------------------------------

TextureManager& TextureManager::SharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared)
        gShared = std::make_unique<TextureManager>();
    return *gShared;
}

void TextureManager::ReleaseInstance()
{
    // The instance is moved out under the lock and shut down after it is released, so the GL work
    // does not hold up other callers. References from SharedInstance end here, and the next call
    // to it makes a new, empty cache.
    std::unique_ptr<TextureManager> released;
    {
        std::lock_guard<std::mutex> guard(gSharedLock);
        released = std::move(gShared);
    }
    if (released)
        released->Shutdown();
}

bool TextureManager::HasSharedInstance()
{
    std::lock_guard<std::mutex> guard(gSharedLock);
    return gShared != nullptr;
}

TextureRef TextureManager::TextureForKey(const std::string& key)
{
    if (key.empty())
        return nullptr;
    // Looking up a key creates the shared instance if there is none yet.
    const auto& textures = SharedInstance().textures_;
    const auto found = textures.find(key);
    return found == textures.end() ? nullptr : found->second;
}

void TextureManager::AddTexture(const TextureRef& texture, const std::string& key)
{
    if (!texture || key.empty())
        return;
    SharedInstance().textures_[key] = texture;
}

void TextureManager::RemoveTextureWithKey(const std::string& key)
{
    // Drops only the cache's reference, without Shutdown, so a sprite still holding the texture
    // can go on drawing with it.
    SharedInstance().textures_.erase(key);
}

void TextureManager::RemoveAllTextures()
{
    SharedInstance().DoRemoveAllTextures();
}

void TextureManager::ParseProperties(const BubbleDictionary& properties)
{
    if (!properties.is_object())
        return;
    const auto found = properties.find("runtimeTextureReductionEnabled");
    // Booleans count as well as numbers, and any non-zero number turns the switch on. A missing or
    // differently typed value keeps the old setting. Textures already uploaded keep their format.
    if (found != properties.end() && (found->is_number() || found->is_boolean()))
        runtimeTextureReductionEnabled_ = found->is_boolean() ? found->get<bool>() : found->get<double>() != 0.0;
}

void TextureManager::DoRemoveAllTextures()
{
    // Textures are shut down even while sprites still hold them; those sprites then bind nothing
    // through Use. AddTexture refuses null, so each entry can be called directly.
    for (auto& [key, texture] : textures_)
        texture->Shutdown();
    textures_.clear();
}

void TextureManager::Shutdown()
{
    DoRemoveAllTextures();
}
