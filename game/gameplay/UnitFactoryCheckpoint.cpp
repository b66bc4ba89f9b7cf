// The unit factory's section of the checkpoint (native little-endian):
//
//   u32 switchCount, switchCount x {u8 state, string name}
//   u8 hasBoss, then the boss's own state when 1
//   u32 trackedCount, trackedCount x {GUID 16 bytes, 16 f32 location,
//       u8 visible, u8 ghost, string animation, f32 age in seconds}
//   u32 decoyCount, decoyCount x {string name, the decoy's solid form
//       without its identity properties}
//
// Strings are a u32 length and the bytes (0: empty), at most 1023 bytes.
// The towers, generators, drops and decoys' own lists are the factory's
// reflected properties, which the saved game stores beside this section.

#include "game/gameplay/UnitFactory.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/SceneEffectSwitch.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/mesh/MeshEntity.h"

namespace {

// The smallest records: a switch (state and an empty name), a tracked
// entity, a decoy (an empty name and an empty solid form).
constexpr uint32_t kMinSwitchBytes = 1 + 4;
constexpr uint32_t kMinTrackedBytes = 16 + 64 + 1 + 1 + 4 + 4;
constexpr uint32_t kMinDecoyBytes = 4 + 4;

bool Fail(const char* what)
{
    gConsole.PrintErrorf(4, "UnitFactory: the checkpoint cannot be restored: %s", what);
    return false;
}

} // namespace

bool UnitFactory::SaveState(FileWriter& out) const
{
    bool ok = out.WriteValue(uint32_t(switches_.Count()));
    for (const SceneEffectSwitch* record : switches_)
        ok = ok && record->Write(out);

    const uint8_t hasBoss = boss_ ? 1 : 0;
    ok = ok && out.WriteValue(hasBoss);
    if (boss_)
        ok = ok && boss_->SaveState(out);

    ok = ok && out.WriteValue(uint32_t(tracked_.Count()));
    const int64_t now = BattleClock::GameNow();
    for (const TrackedSceneEntity& record : tracked_) {
        const Entity* entity = record.entity.Get();
        const Matrix location = entity ? entity->GetGlobalLocationMatrix() : record.location;
        const uint8_t visible = entity ? (entity->IsHidden() ? 0 : 1) : (record.visible ? 1 : 0);
        const uint8_t ghost = entity ? (entity->IsGhostMode() ? 1 : 0) : (record.ghost ? 1 : 0);
        const float age = BattleClock::Seconds(now - record.stamp);
        ok = ok && out.Write(record.guid.bytes, sizeof(record.guid.bytes)) && out.Write(&location, sizeof(location)) &&
             out.WriteValue(visible) && out.WriteValue(ghost) &&
             WriteCheckpointString(out, record.animation.c_str()) && out.WriteValue(age);
    }

    int decoys = 0;
    for (const SafePointer<LocalDecoy>& slot : localDecoys_)
        decoys += slot.Get() ? 1 : 0;
    ok = ok && out.WriteValue(uint32_t(decoys));
    for (const SafePointer<LocalDecoy>& slot : localDecoys_) {
        const LocalDecoy* decoy = slot.Get();
        if (!decoy)
            continue;
        const Entity* entity = decoy->GetEntity();
        ok = ok && WriteCheckpointString(out, entity ? entity->GetName() : decoy->GetName().c_str()) &&
             SolidSerializeToFileWriter(*decoy, out, SERIALIZEFLAG_SKIP_IDENTITY);
    }
    return ok;
}

bool UnitFactory::RestoreState(FileReader& in)
{
    DeleteSceneEffectSwitches();
    uint32_t count = 0;
    if (!ReadCheckpointCount(in, kMinSwitchBytes, count))
        return Fail("the scene effect switch count is beyond the section");
    for (uint32_t i = 0; i < count; ++i) {
        auto* record = new SceneEffectSwitch(nullptr);
        if (!record->Read(in)) {
            delete record;
            return Fail("a scene effect switch is cut or its name too long");
        }
        switches_.Add(record);
    }

    SetBoss(nullptr);
    uint8_t hasBoss = 0;
    if (!in.ReadValue(hasBoss))
        return Fail("the boss mark is missing");
    if (hasBoss)
        return Fail("it holds a boss, which this game cannot restore");

    ResetTrackedEntities();
    if (!ReadCheckpointCount(in, kMinTrackedBytes, count))
        return Fail("the tracked entity count is beyond the section");
    for (uint32_t i = 0; i < count; ++i) {
        GUID guid;
        Matrix location;
        uint8_t visible = 0;
        uint8_t ghost = 0;
        NameString animation;
        float age = 0.0f;
        if (!in.Read(guid.bytes, sizeof(guid.bytes)) || !in.Read(&location, sizeof(location)) ||
            !in.ReadValue(visible) || !in.ReadValue(ghost) || !ReadCheckpointString(in, animation) ||
            !in.ReadValue(age))
            return Fail("a tracked entity is cut or its animation name too long");
        // A record whose entity is no longer in the scene is skipped.
        Entity* entity = gEntityManager.FindEntityByGUID(guid);
        if (!entity)
            continue;
        const int index = TrackSceneEntity(entity);
        entity->SetGlobalLocationMatrix(location);
        if (visible)
            entity->Show(true);
        else
            entity->Hide(true);
        if (ghost)
            entity->RaiseFlag(ENTITYFLAG_GHOSTMODE, true);
        else
            entity->ClearFlag(ENTITYFLAG_GHOSTMODE, true);
        if (!animation.IsEmpty() && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
            static_cast<MeshEntity*>(entity)->StartAnimation("root", animation.c_str(), nullptr);
        tracked_[index].animation = animation;
    }

    DeleteLocalDecoys();
    if (!ReadCheckpointCount(in, kMinDecoyBytes, count))
        return Fail("the decoy count is beyond the section");
    for (uint32_t i = 0; i < count; ++i) {
        NameString name;
        if (!ReadCheckpointString(in, name))
            return Fail("a decoy's name is cut or too long");
        LocalDecoy* decoy = GetLocalDecoy(name, true, true);
        // Without its scene entity the decoy's state is read and dropped.
        LocalDecoy scratch;
        if (!SolidDeserializeFromFileReader(decoy ? *decoy : scratch, in, SERIALIZEFLAG_SKIP_IDENTITY))
            return Fail("a decoy's properties are cut or damaged");
        if (!decoy)
            continue;
        if (Entity* entity = decoy->GetEntity()) {
            if (decoy->GetHP() > 0.0f)
                entity->Show(false);
            else
                entity->Hide(false);
        }
    }

    // The drops were read with the factory's properties: their markers' slots.
    for (SafePointer<Drop>& slot : dropsByMarker_)
        slot.Set(nullptr);
    for (const SafePointer<Drop>& slot : drops_) {
        Drop* drop = slot.Get();
        if (!drop || drop->GetMarkerIndex() < 0)
            continue;
        while (dropsByMarker_.Count() <= drop->GetMarkerIndex())
            dropsByMarker_.Add(SafePointer<Drop>());
        dropsByMarker_[drop->GetMarkerIndex()].Set(drop);
    }
    return true;
}
