/*
 * These actions pass their parameters on to the screen fade, the game camera, a scene parameters
 * box or the mission host, each fetched at the moment of use because it may be absent. The fade
 * works on every tick, the others when they begin. Only the quake carries state from OnBegin to
 * OnEnd, to know whether there is a shake of its own to stop.
 */
#include "game/sequences/ScreenEffectActions.h"

#include "game/hud/ScreenFade.h"
#include "game/sequences/MissionActionHost.h"

#include "Engine/composition/CameraServices.h"
#include "core/base/GameConsole.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/SceneParametersEntity.h"
#include "scene/camera/GameCameraController.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

int SequenceActionFade::OnTick(Sequence*, float, float progress, bool)
{
    HDRColor colour;
    // Computed from progress alone, so uneven ticks add up no error: at 0.25, a channel going from
    // 0 to 1 stands at 0.25.
    colour.Lerp(startColor_, endColor_, progress);
    ScreenFade* fade = ScreenFade::Active();
    if (!fade)
        return SEQUENCEACTION_FINISHED;
    fade->FadeTo(colour, 0.0f, 0);
    return progress >= 1.0f ? SEQUENCEACTION_FINISHED : SEQUENCEACTION_RUNNING;
}

void SequenceActionHideFade::OnBegin(Sequence*, bool)
{
    if (ScreenFade* fade = ScreenFade::Active())
        fade->Reset();
}

// --- quake ---------------------------------------------------------------------------------------------------------

void SequenceActionQuake::OnBegin(Sequence*, bool skipping)
{
    // Cleared before the skip test, so that a skipped begin leaves it false and OnEnd stops
    // nothing.
    shakeStarted_ = false;
    if (skipping)
        return;
    if (GameCameraController* camera = GetGameCameraController()) {
        constexpr uint32_t kConstantScale = 8;
        camera->StartCameraShakeEffect(GetTime(), xAmplitude_, yAmplitude_, xFrequency_, yFrequency_, rgbShiftScale_,
                                       constantScale_ ? kConstantScale : 0);
    }
    shakeStarted_ = true;
}

void SequenceActionQuake::OnEnd(Sequence*, bool skipping)
{
    // Both conditions are needed: without shakeStarted_, a quake skipped from the start would cut
    // off a shake begun by something else.
    if (skipping && shakeStarted_)
        if (GameCameraController* camera = GetGameCameraController())
            camera->ResetCameraShakeEffect();
    shakeStarted_ = false;
}

// --- full-screen effect --------------------------------------------------------------------------------------------

void SequenceActionActivateFse::OnBegin(Sequence*, bool)
{
    if (name_.IsEmpty()) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceActionActivateFse: Name parameter is empty! Skipping...");
        return;
    }
    // The parameters are checked before the entity search, so each bad value gets its own warning.
    if (blendTime_ <= 0.0f) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT,
                               "SequenceActionActivateFse: Time parameter is less or equal to zero! Skipping...");
        return;
    }
    Entity* entity = gEntityManager.FindEntityByName(name_.c_str());
    // An unknown name and an entity of another kind both end as null and share one warning.
    auto* box = entity && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_SCENEPARAMBOX)
                    ? dynamic_cast<SceneParametersEntity*>(entity)
                    : nullptr;
    if (!box) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "SequenceActionActivateFse: FSE entity '%s' was not found! Skipping...",
                               name_.c_str());
        return;
    }
    constexpr uint32_t kSystemClockCurvedBlend = 40;
    box->Activate(kSystemClockCurvedBlend, blendTime_);
}

// --- entity blink --------------------------------------------------------------------------------------------------

void SequenceActionBlinkEntity::OnBegin(Sequence*, bool)
{
    // The colour's fourth component is fixed at 1, as the schema offers only red, green and blue.
    if (MissionActionHost* host = GetMissionActionHost())
        host->BlinkEntity(name_.c_str(), enable_, Vector(red_, green_, blue_, 1.0f), speed_);
}
