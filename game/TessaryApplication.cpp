#include "game/TessaryApplication.h"

#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/GameData.h"

#include "Engine/Game.h"
#include "Engine/GameInputState.h"
#include "Engine/GameTimer.h"
#include "core/base/GameConsole.h"
#include "render/TovrinRenderer.h"
#include "scene/mesh/MeshEntity.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"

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
    fade_.Clear();
    ScreenFade::SetActive(&fade_);
}

void TessaryApplication::OnClose()
{
    ScreenFade::SetActive(nullptr);
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer && renderer->IsStarted())
        fade_.ReleaseDeviceData(*renderer);
    startSequenceRunning_ = false;
    sounds_.DisableSounds();
    GameDelegate::OnClose();
    ClearDataFileNames();
    ReleaseGameData();
}

void TessaryApplication::OnSceneLoaded()
{
    sounds_.OnSceneLoaded();
    fade_.Clear();
    gSequenceSystem.StopAllSequences(true, false, nullptr);
    Sequence* start = gSequenceSystem.StartSequence(kStartSequence, false, false);
    startSequenceRunning_ = start != nullptr;
    if (!start)
        return;
    start->SetSkippableNow(true);
    gConsole.Printf(SEVERITY_PRINT, 0, "Tessary: sequence %s started (%d tracks)", kStartSequence,
                    start->GetTrackCount());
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

void TessaryApplication::OnAfterTick()
{
    fade_.Update(gGame.GetSmoothGameTimer().GetTime());
    if (!startSequenceRunning_)
        return;
    const Sequence* start = gSequenceSystem.FindSequence(kStartSequence);
    if (start && start->IsRunning())
        return;
    startSequenceRunning_ = false;
    gConsole.Printf(SEVERITY_PRINT, 0, "Tessary: sequence %s ended", kStartSequence);
}

void TessaryApplication::OnPostWorldDraw()
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer || !renderer->IsStarted())
        return;
    const ScreenDescription& screen = renderer->GetScreenDescription();
    fade_.PostDraw(*renderer, screen.renderWidth, screen.renderHeight);
}

Sequence* TessaryApplication::StartSequence(const char* sequenceName, bool gameplayClock)
{
    if (!sequenceName)
        return nullptr;
    return gSequenceSystem.StartSequence(sequenceName, gameplayClock, true);
}
