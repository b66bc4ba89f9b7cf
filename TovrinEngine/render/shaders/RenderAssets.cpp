#include "render/shaders/RenderAssets.h"

#include "render/fonts/BinFont.h"
#include "render/fonts/UIFontTable.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include "core/resources/ResourceManager.h"

void RegisterRenderResourceKinds()
{
    ResourceManager::SetContainerFactory(RESOURCE_TEXTURE, &CreateTextureResourceContainer);
    ResourceManager::SetContainerFactory(RESOURCE_SHADER, &CreateShaderSourceContainer);
    ResourceManager::SetContainerFactory(RESOURCE_FONT, &CreateBinFontContainer);
}

bool LoadShaderDefinitions()
{
    return gShaderManager.Initialize(1);
}

void ReleaseShaderDefinitions()
{
    gShaderManager.Close();
}

bool LoadFontConfiguration()
{
    return gUIFontTable.Load();
}
