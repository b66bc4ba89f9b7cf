#pragma once
// A texture resource (resource type 0): a ".texture" file of the mount
// "textures" (TextureFile.h) uploaded into one GPU texture object.
//
// The resource name is what materials and definitions write, often with a
// foreign extension ("System/White_4x4$cxy.dds"): the file is the name cut
// at its last "." with the extension "texture", or the first existing name
// variant (the resource manager's suffix list) of it. Loading drops the
// largest levels the mip-skipping mode of the device asks for, reads only
// the kept levels and uploads them through a render job it waits for.
//
// Threads: loaded on the resource thread (or a loading caller); the GPU
// object is created, renamed and deleted on the render thread. The texture
// object pointer is valid for drawing on the render thread once loaded.

#include "core/resources/Resource.h"
#include "core/resources/ResourceContainer.h"

#include <cstddef>
#include <cstdint>

class GLTexture;

enum TextureResourceFlags : uint32_t {
    // The upload's default bit (TEXTUREUPLOAD_DEFAULT) is left out.
    TEXTURERESOURCE_NO_DEFAULT_UPLOAD = 0x4,
};

class TextureResource final : public Resource {
public:
    explicit TextureResource(const char* name) : Resource(name) {}
    // Hands the GPU object to the render thread to be released.
    ~TextureResource() override;

    int GetType() const override { return RESOURCE_TEXTURE; }
    void Preheat() override;
    // False when the file is missing (warning "Unable to open texture file
    // %s"), is 144 bytes or less (silently), or its header is refused.
    bool LoadData() override;
    // Deletes the GL texture on the render thread; the object stays for RestoreData.
    void UnloadData() override;
    // Loads again into the same object when there is one.
    void RestoreData() override;

    // Render thread use; null until loaded.
    GLTexture* GetTexture() const { return texture_; }
    // The file name without its extension ("texture"), in the mount "textures".
    void GetFilePath(char* out, size_t size) const;

private:
    GLTexture* texture_ = nullptr;
};

// The container of resource type 0.
ResourceContainer* CreateTextureResourceContainer(int type);
