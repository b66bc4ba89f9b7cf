/*
 * Loads a texture file into a GPU texture and manages that texture through unload, restore and
 * destruction. LoadData resolves the path, checks the header, reads the levels worth keeping and
 * hands them to a render job, whose texture it stores in texture_. UnloadData keeps that pointer,
 * and RestoreData relies on it to tell a resource that was loaded before from one that never was.
 * File work happens on the calling thread, GL work in jobs.
 */
#include "render/textures/TextureResource.h"

#include "render/GLResource.h"
#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"
#include "render/textures/TextureFile.h"
#include "render/textures/TextureUpload.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"
#include "core/text/TextUtils.h"

#include <cstring>

namespace {

constexpr char kTextureExtension[] = "texture";
constexpr char kTextureMount[] = "textures";

class TextureResourceContainer final : public ResourceContainer {
public:
    explicit TextureResourceContainer(int type) : ResourceContainer(type) {}
    Resource* Create(const char* name, uint32_t) override { return new TextureResource(name); }
};

}  // namespace

ResourceContainer* CreateTextureResourceContainer(int type)
{
    return new TextureResourceContainer(type);
}

TextureResource::~TextureResource()
{
    // A resource that was never loaded passes null here, which the function accepts.
    ReleaseTextureOnRenderThread(texture_);
    texture_ = nullptr;
}

void TextureResource::GetFilePath(char* out, size_t size) const
{
    const char* name = GetName();
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    // A dot inside a folder name is no extension.
    if (!dot || (slash && dot < slash)) {
        // A name without an extension is taken as it stands; the variant search below is not
        // reached for it.
        CopyText(out, size, name);
        return;
    }
    char cut[Resource::kMaxNameCharacters + 1];
    // Longer names are cut to the buffer, leaving room for the terminating zero.
    const size_t length = size_t(dot - name) < sizeof(cut) ? size_t(dot - name) : sizeof(cut) - 1;
    std::memcpy(cut, name, length);
    cut[length] = 0;
    if (gResourceManager.UsesNameVariants()) {
        const int count = gResourceManager.GetNameVariantCount();
        // The order of the suffix list decides: the first variant whose file exists wins, and the
        // plain cut name is used when none does.
        for (int i = 0; i < count; ++i) {
            char suffix[256];
            if (!gResourceManager.GetNameVariant(i, suffix, sizeof(suffix)))
                continue;
            char candidate[Resource::kMaxNameCharacters + 257];
            CopyText(candidate, sizeof(candidate), cut);
            CopyText(candidate + std::strlen(candidate), sizeof(candidate) - std::strlen(candidate), suffix);
            if (FileSystem::FileExists(candidate, kTextureExtension, kTextureMount)) {
                CopyText(out, size, candidate);
                return;
            }
        }
    }
    CopyText(out, size, cut);
}

void TextureResource::Preheat()
{
    char path[Resource::kMaxNameCharacters + 257];
    // The path is resolved as in LoadData, with the same extension, mount and flag, so that the
    // preheated file is the one opened later.
    GetFilePath(path, sizeof(path));
    FileSystem::RequestPreheat(path, kTextureExtension, kTextureMount, FILEFLAG_MOUNTED_ONLY);
}

bool TextureResource::LoadData()
{
    char path[Resource::kMaxNameCharacters + 257];
    GetFilePath(path, sizeof(path));
    FileReader reader(path, kTextureExtension, kTextureMount, FILEFLAG_MOUNTED_ONLY);
    if (!reader.IsOpen()) {
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "Unable to open texture file %s", path);
        return false;
    }
    gResourceManager.FinishPendingResource();
    const uint32_t fileSize = reader.GetSize();
    // A file of exactly the header size has no level data, and the subtraction passed to
    // ParseTextureHeader relies on the size being larger.
    if (fileSize <= kTextureHeaderBytes)
        return false;

    uint8_t header[kTextureHeaderBytes];
    if (!reader.Read(header, kTextureHeaderBytes))
        return false;
    TextureImageRecord image;
    uint8_t fileFlags = 0;
    if (!ParseTextureHeader(header, fileSize - kTextureHeaderBytes, path, image, fileFlags))
        return false;

    // The message below prints the size before the drop. DropLargestLevels must run before the
    // byte total is taken, or the dropped tail would be read too.
    const uint32_t skip = ComputeSkippedLevels(GetMipSkippingMode(), fileFlags, image.levelCount);
    gConsole.Printf(SEVERITY_INFO, CHANNEL_RESOURCES, "Texture size: %dx%d, skipped mipmaps: %d", int(image.width),
                    int(image.height), int(skip));
    DropLargestLevels(image, skip);

    // Only the kept levels are read: the dropped ones are the file's tail.
    const uint64_t keptBytes = image.GetTotalBytes();
    void* data = MemoryTryAllocate(size_t(keptBytes));
    if (!data) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: no memory for the %llu bytes of %s",
                             (unsigned long long)keptBytes, path);
        return false;
    }
    if (!reader.Read(data, uint32_t(keptBytes))) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: %s is cut short", path);
        MemoryFree(data);
        return false;
    }
    reader.Close();

    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted()) {
        gConsole.PrintErrorf(CHANNEL_RESOURCES, "TextureResource: no renderer to upload %s", path);
        MemoryFree(data);
        return false;
    }
    // The file's clamp bits 0x1 and 0x2 move up by one to 0x2 and 0x4, their places in the upload
    // flags. The droppable bit is masked out first.
    uint32_t uploadFlags = uint32_t(fileFlags & (TEXTUREFILE_CLAMP_U | TEXTUREFILE_CLAMP_V)) << 1;
    if (!(GetFlags() & TEXTURERESOURCE_NO_DEFAULT_UPLOAD))
        uploadFlags |= TEXTUREUPLOAD_DEFAULT;
    {
        // The job borrows the data instead of owning it, so this function must wait for it before
        // freeing the memory. Passing texture_ makes a repeated load refill the existing object,
        // and GetTexture then returns the same pointer.
        ImageUploadJob job(false, image, uploadFlags, texture_, data, uint32_t(keptBytes), true);
        job.Submit(true);
        texture_ = job.GetTexture();
    }
    MemoryFree(data);
    return texture_ != nullptr;
}

void TextureResource::UnloadData()
{
    if (!texture_)
        return;
    (new TextureDeleteJob(texture_, false, false, true))->Submit(false);
}

void TextureResource::RestoreData()
{
    if (texture_)
        LoadData();
}
