/*
 * Draws textured quads, singly or as a stack that shares one matrix. Each factory checks its
 * arguments, creates the quad's buffers, then takes the shader program and the texture from their
 * managers by identifier, building and registering them on a miss. Draw selects the program before
 * it sends uniforms, then binds the texture and buffers and issues the quad. A sprite owns only
 * its two buffers, which Shutdown frees; programs and textures stay with the managers for other
 * sprites. All of it needs the GL context current.
 */
#include "publisher_sdk/offers/bubble/Sprite.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/OpenGLExtensions.h"

#include <GLES2/gl2.h>

namespace {

// Position (x, y, z), colour (r, g, b, a), texture (u, v).
constexpr float kQuadVertices[4][9] = {
    {1, -1, 0, 1, 1, 1, 1, 1, 1},
    {1, 1, 0, 1, 1, 1, 1, 1, 0},
    {-1, 1, 0, 1, 1, 1, 1, 0, 0},
    {-1, -1, 0, 1, 1, 1, 1, 0, 1},
};
// Strip order: corners 1, 0, 2 form the upper right triangle and 0, 2, 3 the lower left one,
// joined along the diagonal from corner 0 to corner 2.
constexpr uint16_t kQuadIndices[4] = {1, 0, 2, 3};
// Nine floats of 4 bytes make 36 bytes from one vertex to the next.
constexpr GLsizei kStride = 9 * sizeof(float);

std::optional<std::string> ActiveBundle()
{
    return OfferThemeManager::SharedInstance().BundleForActiveTheme();
}

}  // namespace

// The attribute numbers must match the indices 0, 1 and 2 that Draw enables and points into the
// vertex buffer. The uniform list must name whatever Draw sets, or the setters log a warning and
// skip it.
BubbleDictionary Sprite::DefaultShaderData()
{
    return BubbleDictionary{{"identifier", "simple"},
                            {"attributes", {{"Position", 0}, {"SourceColor", 1}, {"TexCoordIn", 2}}},
                            {"uniforms", {"Projection", "Modelview", "Texture", "alphaMultiplier"}}};
}

Sprite::Sprite()
{
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    vertexBuffer_ = buffers[0];
    indexBuffer_ = buffers[1];
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kQuadIndices), kQuadIndices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The buffers are not freed here: the owner calls Shutdown before letting a sprite go, as
// SpriteArray does.
Sprite::~Sprite() = default;

// Data that is not an object, null included, selects the built-in program. The first set-up under
// an identifier decides: on a later hit the files, attributes and uniforms in the data are not
// looked at. An empty identifier is neither found nor stored, so each such sprite compiles its own
// program.
void Sprite::SetupShaderWithData(const BubbleDictionary& given)
{
    const BubbleDictionary data = given.is_object() ? given : DefaultShaderData();
    const std::string identifier = DictionaryString(data, "identifier").value_or("");
    if (ShaderProgramRef cached = ShaderProgramManager::ProgramForKey(identifier)) {
        shaderProgram_ = std::move(cached);
        return;
    }
    ShaderProgramRef program;
    if (const auto vertexFile = DictionaryString(data, "vertexShaderFile")) {
        program = ShaderProgram::FromFiles(*vertexFile, DictionaryString(data, "fragmentShaderFile").value_or(""),
                                           DictionaryString(data, "fileType").value_or(""));
    } else {
        program = ShaderProgram::FromSources(ShaderProgram::kVertexSource, ShaderProgram::kFragmentSource);
    }
    // Nothing is cached when the files can't be loaded, so the next sprite tries again, and this
    // one draws without selecting a program.
    if (!program)
        return;
    if (const auto attributes = data.find("attributes"); attributes != data.end() && attributes->is_object()) {
        for (const auto& [name, index] : attributes->items()) {
            // Negative and non-integer indices are skipped; a negative one would wrap to a huge
            // number in the unsigned conversion.
            if (index.is_number_integer() && index.get<int64_t>() >= 0)
                program->AddAttributeAtIndex(uint32_t(index.get<int64_t>()), name);
        }
    }
    // Attributes are bound before this call and uniforms looked up after it, because linking fixes
    // both. The result is not needed: after a failure the remaining steps see program 0, and the
    // program is cached all the same, so it is not compiled again for each sprite.
    program->Link();
    if (const auto uniforms = data.find("uniforms"); uniforms != data.end() && uniforms->is_array()) {
        for (const auto& name : *uniforms) {
            if (name.is_string())
                program->AddUniformForKey(name.get<std::string>());
        }
    }
    program->CleanUp();
    ShaderProgramManager::AddProgram(program, identifier);
    shaderProgram_ = std::move(program);
}

std::unique_ptr<Sprite> Sprite::WithImageFile(const std::string& identifier, const std::string& imageName,
                                              const BubbleDictionary& shaderData)
{
    if (identifier.empty() || imageName.empty())
        return nullptr;
    std::unique_ptr<Sprite> sprite(new Sprite());
    sprite->SetupShaderWithData(shaderData);
    // On a hit the image file is not read, so an identifier must stand for one image as long as
    // its texture is cached.
    sprite->texture_ = TextureManager::TextureForKey(identifier);
    if (!sprite->texture_) {
        sprite->texture_ = Texture::FromImageFile(imageName, ActiveBundle());
        TextureManager::AddTexture(sprite->texture_, identifier);
    }
    return sprite;
}

std::unique_ptr<Sprite> Sprite::WithImageData(const std::string& identifier, const TextureImageRef& image,
                                              const BubbleDictionary& shaderData)
{
    if (identifier.empty() || !image)
        return nullptr;
    std::unique_ptr<Sprite> sprite(new Sprite());
    sprite->SetupShaderWithData(shaderData);
    sprite->texture_ = TextureManager::TextureForKey(identifier);
    if (!sprite->texture_) {
        sprite->texture_ = Texture::FromImageData(image);
        TextureManager::AddTexture(sprite->texture_, identifier);
    }
    return sprite;
}

// The text and its styling count only when the texture is first made. With "score" cached for the
// text "10", asking for "20" under "score" still shows "10", so changed text needs another
// identifier.
std::unique_ptr<Sprite> Sprite::WithString(const std::string& identifier, const std::string& text, float width,
                                           float height, int alignment, const std::optional<std::string>& fontName,
                                           float fontSize, const std::optional<BubbleColour>& textColour,
                                           const std::optional<BubbleColour>& backgroundColour,
                                           const BubbleDictionary& shaderData)
{
    if (identifier.empty() || text.empty())
        return nullptr;
    std::unique_ptr<Sprite> sprite(new Sprite());
    sprite->SetupShaderWithData(shaderData);
    sprite->texture_ = TextureManager::TextureForKey(identifier);
    if (!sprite->texture_) {
        sprite->texture_ =
            Texture::FromString(text, width, height, alignment, fontName, fontSize, textColour, backgroundColour);
        TextureManager::AddTexture(sprite->texture_, identifier);
    }
    return sprite;
}

void Sprite::Draw(const float* projection, bool projectionChanged)
{
    // Zero after Shutdown, so a sprite that was shut down draws nothing. Returning before the
    // marker is pushed keeps push and pop paired.
    if (!vertexBuffer_)
        return;
    OpenGLExtensions::PushGroupMarker("DodeviDOR Render - Sprite");
    ShaderProgram* program = shaderProgram_.get();
    if (program) {
        program->Use();
        // The projection stays in the program between draws, so it is sent only when it changed or
        // this sprite's own flag asks for it. Without a program the flag stays set.
        if (projectionChanged || needsProjectionMatrixUpdate_) {
            program->SetUniformMatrix(projection, "Projection");
            needsProjectionMatrixUpdate_ = false;
        }
        program->SetUniformMatrix(matrix_.Data(), "Modelview");
        program->SetUniformFloat(alphaMultiplier_, "alphaMultiplier");
    }
    // Binding 0 keeps a sprite without a texture from showing the one bound by the sprite drawn
    // before it.
    if (texture_)
        texture_->Use();
    else
        glBindTexture(GL_TEXTURE_2D, 0);
    // The quad's attribute layout, set for each draw (GL ES 2 has no vertex
    // array objects of its own).
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // With a buffer bound, the last argument is a byte offset: position at 0, colour after 3
    // floats at 12, texture coordinates after 7 floats at 28.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(28));
    // Four strip indices give two triangles; the null pointer means offset 0 in the bound index
    // buffer.
    glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    OpenGLExtensions::PopGroupMarker();
}

void Sprite::Shutdown()
{
    if (vertexBuffer_ || indexBuffer_) {
        const GLuint buffers[2] = {vertexBuffer_, indexBuffer_};
        glDeleteBuffers(2, buffers);
    }
    // Zeroed names make a second Shutdown do nothing and stop later draws.
    vertexBuffer_ = indexBuffer_ = 0;
}

// --- SpriteArray ----------------------------------------------------------------------------------------------------

std::unique_ptr<SpriteArray> SpriteArray::WithImages(const std::string& identifier, std::vector<TextureImageRef> images,
                                                     const BubbleDictionary& shaderData)
{
    if (identifier.empty() || images.empty())
        return nullptr;
    auto array = std::make_unique<SpriteArray>();
    array->identifier_ = identifier;
    array->sourceImages_ = std::move(images);
    array->shaderData_ = shaderData;
    // The array starts with the first image at full opacity. If that image is null, no sprite is
    // made and the array is returned empty.
    array->AttachSpriteFromImagesWithIndex(0, 1.0f);
    return array;
}

// The index picks a source image, not a place in the stack: the new sprite goes to the end and is
// drawn over the others. The texture key joins identifier and index, "star" and 2 giving "star2",
// so attaching an image again reuses its cached texture.
void SpriteArray::AttachSpriteFromImagesWithIndex(size_t index, float alpha)
{
    if (index >= sourceImages_.size())
        return;
    std::unique_ptr<Sprite> sprite =
        Sprite::WithImageData(identifier_ + std::to_string(index), sourceImages_[index], shaderData_);
    if (!sprite)
        return;
    sprite->SetAlphaMultiplier(alpha);
    sprites_.push_back(std::move(sprite));
}

// Here the index is a place in the stack, and the sprites behind it move down by one: with images
// 0 and 1 attached, detaching 0 leaves image 1's sprite at index 0.
void SpriteArray::DetachSpriteAtIndex(size_t index)
{
    if (index >= sprites_.size())
        return;
    sprites_[index]->Shutdown();
    sprites_.erase(sprites_.begin() + std::ptrdiff_t(index));
}

// The array keeps ownership; the pointer is good until the sprite is detached or the array shut
// down.
Sprite* SpriteArray::SpriteObjectAtIndex(size_t index) const
{
    if (index >= sprites_.size()) {
        BubbleWarning("index out of bounds");
        return nullptr;
    }
    return sprites_[index].get();
}

void SpriteArray::Draw(const float* projection, bool projectionChanged)
{
    for (const auto& sprite : sprites_)
        sprite->Draw(projection, projectionChanged);
}

void SpriteArray::Shutdown()
{
    for (const auto& sprite : sprites_)
        sprite->Shutdown();
    sprites_.clear();
}

// Reaches only the sprites attached now; one attached later keeps its own matrix until the next
// call.
void SpriteArray::SetMatrix(const Matrix4& matrix)
{
    for (const auto& sprite : sprites_)
        sprite->SetMatrix(matrix);
}

// Overwrites the separate values given on attaching: sprites at 0.7 and 0.3 both end at the new
// alpha.
void SpriteArray::SetAlphaMultiplier(float alpha)
{
    for (const auto& sprite : sprites_)
        sprite->SetAlphaMultiplier(alpha);
}
