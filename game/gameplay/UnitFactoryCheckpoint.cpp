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

#include "game/gameplay/Boss.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/SceneEffectSwitch.h"

#include "core/base/GameConsole.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ReflectionTypes.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/mesh/MeshEntity.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The smallest records: a switch (state and an empty name), a tracked
// entity, a decoy (an empty name and an empty solid form).
constexpr uint32_t kMinSwitchBytes = 1 + 4;
constexpr uint32_t kMinTrackedBytes = 16 + 64 + 1 + 1 + 4 + 4;
constexpr uint32_t kMinDecoyBytes = 4 + 4;

bool Fail(const char* what)
{
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "UnitFactory: the checkpoint cannot be restored: %s", what);
    return false;
}

// A decoy's solid form, as the section stores it, read into a decoy.
bool ReadDecoyForm(LocalDecoy& decoy, const std::vector<uint8_t>& solid)
{
    FileReader reader(new MemoryInputStream(solid.data(), uint32_t(solid.size())));
    return SolidDeserializeFromFileReader(decoy, reader, SERIALIZEFLAG_SKIP_IDENTITY) && reader.GetRemaining() == 0;
}

}  // namespace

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
             out.WriteValue(visible) && out.WriteValue(ghost) && WriteCheckpointString(out, record.animation.c_str()) &&
             out.WriteValue(age);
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
    // Everything is read and checked first: a section that fails leaves the
    // factory, its switches, the scene's entities and the decoys as they were.
    struct SwitchRecord {
        uint8_t state = 0;
        NameString name;
    };
    struct TrackedRecord {
        GUID guid;
        Matrix location;
        uint8_t visible = 0;
        uint8_t ghost = 0;
        NameString animation;
    };
    struct DecoyRecord {
        NameString name;
        std::vector<uint8_t> solid;  // the solid form as stored, read again into the decoy
    };

    uint32_t count = 0;
    if (!ReadCheckpointCount(in, kMinSwitchBytes, count))
        return Fail("the scene effect switch count is beyond the section");
    std::vector<SwitchRecord> switches(count);
    for (SwitchRecord& record : switches)
        if (!in.ReadValue(record.state) || !ReadCheckpointString(in, record.name))
            return Fail("a scene effect switch is cut or its name too long");

    uint8_t hasBoss = 0;
    if (!in.ReadValue(hasBoss))
        return Fail("the boss mark is missing");
    std::unique_ptr<Boss> boss;
    if (hasBoss) {
        boss = std::make_unique<Boss>(Vector(0, 0, 0, 1));
        if (!boss->RestoreState(in))
            return Fail("the boss's state is cut or damaged");
    }

    if (!ReadCheckpointCount(in, kMinTrackedBytes, count))
        return Fail("the tracked entity count is beyond the section");
    std::vector<TrackedRecord> tracked(count);
    for (TrackedRecord& record : tracked) {
        float age = 0.0f;
        if (!in.Read(record.guid.bytes, sizeof(record.guid.bytes)) ||
            !in.Read(&record.location, sizeof(record.location)) || !in.ReadValue(record.visible) ||
            !in.ReadValue(record.ghost) || !ReadCheckpointString(in, record.animation) || !in.ReadValue(age))
            return Fail("a tracked entity is cut or its animation name too long");
    }

    if (!ReadCheckpointCount(in, kMinDecoyBytes, count))
        return Fail("the decoy count is beyond the section");
    std::vector<DecoyRecord> decoys(count);
    for (DecoyRecord& record : decoys) {
        if (!ReadCheckpointString(in, record.name))
            return Fail("a decoy's name is cut or too long");
        uint32_t size = 0;
        if (!in.ReadValue(size) || size > in.GetRemaining())
            return Fail("a decoy's properties are cut or damaged");
        record.solid.resize(sizeof(size) + size);
        std::memcpy(record.solid.data(), &size, sizeof(size));
        if (size > 0 && !in.Read(record.solid.data() + sizeof(size), size))
            return Fail("a decoy's properties are cut or damaged");
        LocalDecoy scratch;
        if (!ReadDecoyForm(scratch, record.solid))
            return Fail("a decoy's properties are cut or damaged");
    }

    // Every record is sound: the section is applied.
    DeleteSceneEffectSwitches();
    for (const SwitchRecord& record : switches) {
        auto* restored = new SceneEffectSwitch(nullptr);
        restored->Restore(record.name, record.state != 0);
        switches_.Add(restored);
    }
    SetBoss(boss.release());

    ResetTrackedEntities();
    for (const TrackedRecord& record : tracked) {
        // A record whose entity is no longer in the scene is skipped.
        Entity* entity = gEntityManager.FindEntityByGUID(record.guid);
        if (!entity)
            continue;
        const int index = TrackSceneEntity(entity);
        entity->SetGlobalLocationMatrix(record.location);
        if (record.visible)
            entity->Show(true);
        else
            entity->Hide(true);
        if (record.ghost)
            entity->RaiseFlag(ENTITYFLAG_GHOSTMODE, true);
        else
            entity->ClearFlag(ENTITYFLAG_GHOSTMODE, true);
        if (!record.animation.IsEmpty() && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
            static_cast<MeshEntity*>(entity)->StartAnimation("root", record.animation.c_str(), nullptr);
        tracked_[index].animation = record.animation;
    }

    DeleteLocalDecoys();
    for (const DecoyRecord& record : decoys) {
        // Without its scene entity the decoy's state is dropped.
        LocalDecoy* decoy = GetLocalDecoy(record.name, true, true);
        if (!decoy)
            continue;
        ReadDecoyForm(*decoy, record.solid);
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
