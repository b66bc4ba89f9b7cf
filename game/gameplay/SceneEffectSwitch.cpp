/*
 * Switches a scene effect on and off, and saves its state and name so that the effect can be found
 * again. Binding puts the effect to rest whatever the stored flag says, so Restore binds first and
 * sets the state afterwards.
 */
#include "game/gameplay/SceneEffectSwitch.h"

#include "game/gameplay/CheckpointIO.h"

#include "Engine/loop/Game.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/SFXEntity.h"

namespace {

constexpr float kRestingAdvance = 100.0f;

}  // namespace

SceneEffectSwitch::SceneEffectSwitch(SFXEntity* effect) : madeInFrame_(gGame.GetGameTimer().GetFrameCounter())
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

void SceneEffectSwitch::Present(bool visible, bool force, bool instant, bool keepSound, bool trueHide)
{
    // Forcing repeats the work for an unchanged state, which a freshly bound effect needs. The
    // flag below changes even when there is no effect.
    if (visible == active_ && !force)
        return;
    active_ = visible;
    SFXEntity* effect = effect_.Get();
    if (!effect)
        return;
    if (visible) {
        effect->SetSoundsMuted(false, kSoundFade);
        effect->Show(false);
        // A fresh render object, its sounds not held back.
        effect->Restart(false, false);
        return;
    }
    if (!keepSound)
        effect->SetSoundsMuted(true, instant ? 0.0f : kSoundFade);
    effect->BreakLoop(nullptr);
    // Breaking the loop alone lets the effect run out; the advance skips that, also for a switch
    // made in this same frame.
    if (instant || gGame.GetGameTimer().GetFrameCounter() == madeInFrame_)
        effect->AdvanceTime(kRestingAdvance);
    if (trueHide)
        effect->Hide(false);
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
    // Kept even when no effect was found, so a later Write stores the same name.
    name_ = name;
    SetState(active, true);
}
