#include "game/gameplay/SceneEffectSwitch.h"

#include "game/gameplay/CheckpointIO.h"

#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/SFXEntity.h"

namespace {

constexpr float kRestingAdvance = 100.0f;

}  // namespace

SceneEffectSwitch::SceneEffectSwitch(SFXEntity* effect)
{
    Bind(effect);
}

void SceneEffectSwitch::Bind(SFXEntity* effect)
{
    effect_.Set(effect);
    if (!effect)
        return;
    name_ = effect->GetName();
    effect->SetDeleteAtStop(false);
    effect->BreakLoop(nullptr);
    effect->AdvanceTime(kRestingAdvance);
}

void SceneEffectSwitch::SetState(bool active, bool force)
{
    if (active == active_ && !force)
        return;
    active_ = active;
    SFXEntity* effect = effect_.Get();
    if (!effect)
        return;
    if (active) {
        effect->Show(false);
        effect->Restart(true, false);
    } else {
        effect->BreakLoop(nullptr);
        effect->AdvanceTime(kRestingAdvance);
        effect->Hide(false);
    }
}

bool SceneEffectSwitch::Write(FileWriter& out) const
{
    const uint8_t state = active_ ? 1 : 0;
    return out.WriteValue(state) && WriteCheckpointString(out, name_.c_str());
}

void SceneEffectSwitch::Restore(const NameString& name, bool active)
{
    Entity* entity = gEntityManager.FindEntityByName(name.c_str());
    if (entity && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_SFX))
        Bind(static_cast<SFXEntity*>(entity));
    name_ = name;
    SetState(active, true);
}
