#include "game/sequences/EndlessActions.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitsConfig.h"

#include "Engine/composition/CameraServices.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/Entity.h"
#include "scene/camera/CameraCurves.h"
#include "scene/kinds/SFXEntity.h"

namespace {

// The camera move curve of the mission camera actions.
constexpr uint32_t kCameraCurve = GCCF_SINE;

// Generators and their walls shake the ground as they rise or sink (the
// abilities' quake of the units configuration).
void ShakeGround()
{
    BattleHost* host = GetBattleHost();
    if (host && gUnitsConfig) {
        const AbilityParams& quake = gUnitsConfig->GetAbilityParams();
        host->ShakeCamera(quake.quakeLifetime, quake.quakeAmplitudeX, quake.quakeAmplitudeY, quake.quakeFrequencyX,
                          quake.quakeFrequencyY, quake.quakeRGBShiftStrength);
    }
}

}  // namespace

EndlessWaveManager* GetEndlessWaveManager()
{
    return gGameSession ? dynamic_cast<EndlessWaveManager*>(gGameSession->GetWaveManager()) : nullptr;
}

void SequenceActionDrawNextGenerator::OnBegin(Sequence*, bool)
{
    if (EndlessWaveManager* manager = GetEndlessWaveManager())
        manager->DrawNextArea();
}

void SequenceActionSpawnNextWave::OnBegin(Sequence*, bool)
{
    if (EndlessWaveManager* manager = GetEndlessWaveManager())
        manager->StartNextWave();
}

void SequenceActionSpawnPendingGenerators::OnBegin(Sequence*, bool)
{
    EndlessWaveManager* manager = GetEndlessWaveManager();
    EndlessArea* area = manager ? manager->GetCurrentArea() : nullptr;
    if (!area)
        return;
    area->SpawnGenerators();
    ShakeGround();
}

void SequenceActionCameraGoToNextGenerator::OnBegin(Sequence*, bool skipping)
{
    EndlessWaveManager* manager = GetEndlessWaveManager();
    if (!manager)
        return;
    const EndlessArea* area = manager->GetCurrentArea();
    Vector target = area ? area->GetCorePosition() : Vector(0, 0, 0, 1);
    target.y = 0.0f;
    MoveGameCameraTo(target, skipping ? 0.0f : GetTime(), kCameraCurve);
}

void SequenceActionActivateAllEndlessDropTriggers::OnBegin(Sequence*, bool)
{
    if (EndlessWaveManager* manager = GetEndlessWaveManager())
        manager->SetTriggersActive(activate_);
}

void SequenceActionPresentGeneratorWalls::OnBegin(Sequence*, bool)
{
    direction_ = visible_ ? 1.0f : -1.0f;
    EndlessWaveManager* manager = GetEndlessWaveManager();
    Entity* walls = manager ? manager->GetCurrentGeneratorEntity() : nullptr;
    walls_.Set(walls);
    if (!walls)
        return;
    if (visible_)
        walls->Show(true);
    startPosition_ = walls->GetGlobalPosition();
    if (visible_)
        startPosition_.y -= kTravel;
    startScale_ = visible_ ? kSmallScale : 1.0f;
    walls->SetGlobalScale(Vector(startScale_, startScale_, startScale_, 1.0f));
    if (!visible_) {
        // The sinking walls throw up dust once.
        SafePointer<SFXEntity> dust;
        dust.Set(BattleEffects::CreateEffect(kSinkEffect, nullptr, walls->GetGlobalLocationMatrix()));
        BattleEffects::BreakAndRelease(dust);
        ShakeGround();
    }
    BattleEffects::PlaySound("DespawnGenerator", walls);
    gBattleEventLog.Record("walls %s %s", walls->GetName(), visible_ ? "rise" : "sink");
}

int SequenceActionPresentGeneratorWalls::OnTick(Sequence*, float, float progress, bool)
{
    Entity* walls = walls_.Get();
    if (!walls)
        return SEQUENCEACTION_FINISHED;
    if (progress >= 1.0f) {
        // The last step lands exactly: back at full height and size, or hidden below.
        Place(1.0f);
        if (!visible_)
            walls->Hide(true);
        return SEQUENCEACTION_FINISHED;
    }
    Place(progress);
    return SEQUENCEACTION_RUNNING;
}

void SequenceActionPresentGeneratorWalls::Place(float progress) const
{
    Entity* walls = walls_.Get();
    if (!walls)
        return;
    walls->SetGlobalPosition(startPosition_ + Vector(0.0f, progress * kTravel * direction_, 0.0f, 0.0f));
    const float scale = startScale_ + direction_ * progress * (1.0f - kSmallScale);
    walls->SetGlobalScale(Vector(scale, scale, scale, 1.0f));
}
