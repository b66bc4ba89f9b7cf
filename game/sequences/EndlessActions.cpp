#include "game/sequences/EndlessActions.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"

#include "Engine/CameraServices.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/camera/CameraCurves.h"

namespace {

template <class Action>
ClassDescriptor* DeclareAction(const char* className, const char* defaultName)
{
    return DeclareClass(className ? className : defaultName, SequenceAction::GetStaticClassDescriptor(),
                        &CreateReflectedObject<Action>);
}

// The camera move curve of the mission camera actions.
constexpr uint32_t kCameraCurve = GCCF_SINE;

} // namespace

EndlessWaveManager* GetEndlessWaveManager()
{
    return gGameSession ? dynamic_cast<EndlessWaveManager*>(gGameSession->GetWaveManager()) : nullptr;
}

ClassDescriptor* SequenceActionDrawNextGenerator::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (!d)
        d = DeclareAction<SequenceActionDrawNextGenerator>(className, "SequenceActionDrawNextGenerator");
    return d;
}

void SequenceActionDrawNextGenerator::OnBegin(Sequence*, bool)
{
    if (EndlessWaveManager* manager = GetEndlessWaveManager())
        manager->DrawNextArea();
}

ClassDescriptor* SequenceActionSpawnNextWave::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (!d)
        d = DeclareAction<SequenceActionSpawnNextWave>(className, "SequenceActionSpawnNextWave");
    return d;
}

void SequenceActionSpawnNextWave::OnBegin(Sequence*, bool)
{
    if (EndlessWaveManager* manager = GetEndlessWaveManager())
        manager->StartNextWave();
}

ClassDescriptor* SequenceActionSpawnPendingGenerators::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (!d)
        d = DeclareAction<SequenceActionSpawnPendingGenerators>(className, "SequenceActionSpawnPendingGenerators");
    return d;
}

void SequenceActionSpawnPendingGenerators::OnBegin(Sequence*, bool)
{
    EndlessWaveManager* manager = GetEndlessWaveManager();
    EndlessArea* area = manager ? manager->GetCurrentArea() : nullptr;
    if (!area)
        return;
    area->SpawnGenerators();
    // The generators shake the ground as they rise (the explosions' quake).
    BattleHost* host = GetBattleHost();
    if (host && gDamageConfig) {
        const DamageConfig::Quake quake = gDamageConfig->GetExplosionQuake();
        host->ShakeCamera(quake.time, quake.xAmplitude, quake.yAmplitude, quake.xFrequency, quake.yFrequency,
                          quake.rgbShift);
    }
}

ClassDescriptor* SequenceActionCameraGoToNextGenerator::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (!d)
        d = DeclareAction<SequenceActionCameraGoToNextGenerator>(className, "SequenceActionCameraGoToNextGenerator");
    return d;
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

ClassDescriptor* SequenceActionActivateAllEndlessDropTriggers::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = SequenceActionActivateAllEndlessDropTriggers;
    d = DeclareAction<C>(className, "SequenceActionActivateAllEndlessDropTriggers");
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Activate", &C::activate_));
    return d;
}

void SequenceActionActivateAllEndlessDropTriggers::OnBegin(Sequence*, bool)
{
    if (EndlessWaveManager* manager = GetEndlessWaveManager())
        manager->SetTriggersActive(activate_);
}
