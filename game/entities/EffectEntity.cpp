// The effect group's behaviour apart from its descriptor
// (GameEntityClasses.cpp): starting and stopping its SFX and particle parts,
// so a program that only reads effect groups (the content tools) links no
// particle emitter or SFX playback through them.

#include "game/entities/GameEntityClasses.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/kinds/SFXEntity.h"

namespace {

// Ghost mode: a stopped effect group's plain parts.
constexpr uint32_t kStoppedPartFlag = ENTITYFLAG_GHOSTMODE;

}  // namespace

// Visits the parts depth first, a parent before its children. A child without the compound flag is
// skipped together with everything below it, so entities merely attached to the group keep their
// own state.
template <class Visit>
void VKTEffectEntity::ForEachOwnPart(Entity* parent, Visit visit)
{
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
        Entity* child = parent->GetChild(i);
        if (!child || !(child->GetFlags() & ENTITYFLAG_PARTOFCOMPOUND))
            continue;
        visit(child);
        ForEachOwnPart(child, visit);
    }
}

void VKTEffectEntity::InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags)
{
    CompoundEntity::InitFromTemplate(entityTemplate, creationFlags);
    ForEachOwnPart(this, [](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part)) {
            // Start and Stop decide when the sound plays, and the part must outlive a stop so that
            // a later Start can restart it.
            sfx->SetStartAtGameInit(false);
            sfx->SetDeleteAtStop(false);
        } else if (auto* particles = dynamic_cast<ParticleEntity*>(part)) {
            particles->SetSpawnInGame(false);
        }
    });
}

void VKTEffectEntity::OnInitialized()
{
    CompoundEntity::OnInitialized();
    // Stop returns early on a group that is not started, so the flag is raised first to make it
    // really run; the group thus begins stopped, with its plain parts hidden.
    started_ = true;
    Stop(false);
}

bool VKTEffectEntity::Start(bool restart)
{
    // A running group is left alone even when restart is true; that argument only reaches the SFX
    // parts of a stopped one.
    if (started_)
        return false;
    started_ = true;
    ForEachOwnPart(this, [restart](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part)) {
            sfx->Restart(restart, true);
            sfx->ActivateLoop(nullptr);
        } else if (auto* particles = dynamic_cast<ParticleEntity*>(part)) {
            particles->StartSpawning();
        } else {
            // Undoes what Stop did to a plain part, the ghost mode flag and the hiding.
            part->ClearFlag(kStoppedPartFlag, false);
            part->Show(false);
        }
    });
    return true;
}

bool VKTEffectEntity::Stop(bool immediately)
{
    // A second call changes nothing, even if it now asks for an immediate stop.
    if (!started_)
        return false;
    started_ = false;
    ForEachOwnPart(this, [immediately](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part)) {
            if (immediately)
                sfx->DeleteRenderingContext();
            else
                sfx->BreakLoop(nullptr);
        } else if (auto* particles = dynamic_cast<ParticleEntity*>(part)) {
            // Spawning ends either way; only an immediate stop also drops the rendering context.
            // Plain parts below vanish at once in both cases.
            particles->StopSpawning();
            if (immediately)
                particles->DeleteRenderingContext();
        } else {
            part->RaiseFlag(kStoppedPartFlag, false);
            part->Hide(false);
        }
    });
    return true;
}

void VKTEffectEntity::AdvanceTime(float seconds)
{
    // Only SFX parts are moved on, whether or not the group is started.
    ForEachOwnPart(this, [seconds](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part))
            sfx->AdvanceTime(seconds);
    });
}
