#include "game/TessaryApplication.h"

#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"

#include "Engine/Game.h"
#include "Engine/GameInputState.h"
#include "scene/mesh/MeshEntity.h"

TessaryApplication::~TessaryApplication()
{
    ReleaseGameData();
}

void TessaryApplication::OnPreInit()
{
    const int deviceClass = GetDeviceClass();
    MeshEntity::SetDefaultPresetName(deviceClass == 3 || deviceClass == 5 ? "iPad2" : "Default");
}

void TessaryApplication::OnInit()
{
    SetStandardDataFileNames();
    GameDelegate::OnInit();
    InitGameData();
}

void TessaryApplication::OnClose()
{
    sounds_.DisableSounds();
    GameDelegate::OnClose();
    ClearDataFileNames();
    ReleaseGameData();
}

void TessaryApplication::OnSceneLoaded()
{
    sounds_.OnSceneLoaded();
}

void TessaryApplication::OnTick()
{
    sounds_.OnTick(gGame.GetGameTime());
}

void TessaryApplication::OnInputEvent(uint32_t kind, uint32_t)
{
    if (kind == INPUTEVENT_TAP_BEGAN)
        sounds_.OnTap();
}
