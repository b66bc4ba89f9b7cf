#include "TessaryApplication.h"

#include "scene/mesh/MeshEntity.h"

void TessaryApplication::OnPreInit()
{
    const int deviceClass = GetDeviceClass();
    MeshEntity::SetDefaultPresetName(deviceClass == 3 || deviceClass == 5 ? "iPad2" : "Default");
}
