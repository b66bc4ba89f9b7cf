/*
 * Packs the properties of replicated entities into bit fields on the server and turns received
 * updates back into entities and values on a client. On the serving side the entity hooks collect
 * flags per multiplayer id, and Flush compares transforms, empties that queue through PostUpdate
 * and has the engine send. Destruction and tear-off bypass the queue and are posted at once. On
 * the receiving side Apply creates, changes or removes proxies, and UpdateFromReplication advances
 * their values over time. The per-id arrays are indexed by multiplayer id, so ids are
 * range-checked first.
 */
#include "Engine/composition/EntityReplication.h"

#include "core/base/GameConsole.h"
#include "core/math/Matrix.h"
#include "net/MultiplayerEngine.h"
#include "net/NetConstants.h"
#include "net/Player.h"
#include "net/Quantization.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityTemplate.h"
#include "scene/ReplicatedPropertySet.h"
#include "scene/TemplateRegistry.h"

#include <cmath>
#include <memory>

namespace {

constexpr int kChannel = CHANNEL_NET;
// In microseconds, like the update times; the added 0.5 rounds, so a lag of 0.1 s would give
// 100000.
constexpr int64_t kStateUpdateLag = int64_t(STATE_UPDATE_LAG_S * 1000000.0f + 0.5f);

// Brings an angle into 0 up to 360. The inner fmod keeps the sign, so -90 becomes 270 after adding
// 360, and the outer one takes the surplus off again: 450 gives 90, then 450, then 90.
float Normalised(float degrees)
{
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
}

// Returns the distance from low, not the clamped value itself: in the range -10 to 10, 7 gives 17
// and 50 gives 20. DecodeOne adds the minimum back.
uint32_t Clamp(int64_t value, int64_t low, int64_t high)
{
    return uint32_t((value < low ? low : value > high ? high : value) - low);
}

// The bits of one property of the set (the types' table).
bool EncodeOne(const ReplicatedPropertySet& set, uint32_t index, PropertySnapshot& snapshot)
{
    const ReplicatedValue& value = set.GetCurrent(index);
    uint64_t bits = 0;
    uint32_t width = 0;
    // Every field is stored with a reference; only the entity type below replaces this default.
    uint16_t reference = PropertySnapshot::kNoReference;
    switch (set.GetType(index)) {
    case MPPROPTYPE_INT: {
        width = set.GetBits(index);
        bits = Clamp(value.integer, set.GetIntMinimum(index), set.GetIntMaximum(index));
        break;
    }
    case MPPROPTYPE_FLOAT: {
        width = set.GetBits(index);
        const float low = set.GetFloatMinimum(index);
        const float high = set.GetFloatMaximum(index);
        const float v = value.number < low ? low : value.number > high ? high : value.number;
        // Rounds to the nearest step: with minimum 0 and step 0.5, 1.3 becomes 3 and decodes as
        // 1.5.
        bits = uint64_t((v - low) / set.GetFloatStep(index) + 0.5f);
        // Rounding up at the top of the range can give a number too large for the field; at width
        // 4, 16 is cut to 15. The shift needs a width below 64.
        bits = std::min<uint64_t>(bits, (uint64_t(1) << width) - 1);
        break;
    }
    case MPPROPTYPE_FLOAT_POSY: {
        PositionRecord record;
        QuantizePosY(value.number, record);
        width = 16;
        bits = record.y;
        break;
    }
    case MPPROPTYPE_FLOAT_ANIM_PROGRESS: {
        const float v = value.number < 0.0f ? 0.0f : value.number > 1.0f ? 1.0f : value.number;
        width = 8;
        bits = uint64_t(v * 255.0f + 0.5f);
        break;
    }
    case MPPROPTYPE_VEC_ANGLEY:
        width = 10;
        // Ten bits for a full turn: 90 degrees becomes 256, which decodes as about 90.09.
        bits = uint64_t(Normalised(value.vector.y) * 1023.0f / 360.0f + 0.5f) & 1023u;
        break;
    case MPPROPTYPE_VEC_ANGLEXY:
        width = 16;
        // Eight bits for each angle, x in the low byte and y in the high one: 90 degrees becomes
        // 64, which decodes as about 90.35.
        bits = (uint64_t(Normalised(value.vector.x) * 255.0f / 360.0f + 0.5f) & 255u) |
               ((uint64_t(Normalised(value.vector.y) * 255.0f / 360.0f + 0.5f) & 255u) << 8);
        break;
    case MPPROPTYPE_VEC_SCALE: {
        ScaleRecord record;
        QuantizeScale(value.vector, record);
        width = 48;
        bits = uint64_t(record.x) | (uint64_t(record.y) << 16) | (uint64_t(record.z) << 32);
        break;
    }
    case MPPROPTYPE_VEC_POS: {
        PositionRecord record;
        QuantizePosXYZ(value.vector, record);
        width = 48;
        // The order is x, z, y, unlike the scale's x, y, z. DecodeOne unpacks in the same order,
        // so the two must change together.
        bits = uint64_t(record.x) | (uint64_t(record.z) << 16) | (uint64_t(record.y) << 32);
        break;
    }
    case MPPROPTYPE_VEC_POSXZ: {
        PositionRecord record;
        QuantizePosXZ(value.vector, record);
        width = 32;
        bits = uint64_t(record.x) | (uint64_t(record.z) << 16);
        break;
    }
    case MPPROPTYPE_BOOL:
        width = 1;
        bits = value.boolean ? 1 : 0;
        break;
    case MPPROPTYPE_ANIM: {
        const float progress = value.anim.time < 0.0f ? 0.0f : value.anim.time > 1.0f ? 1.0f : value.anim.time;
        // The low seven bits hold the index and the top bit holds flag bit 0: index 5 with the
        // flag set gives 133. The value 255 is passed whole and decodes with flags 0.
        const uint8_t packed =
            value.anim.index == 255 ? 255 : uint8_t((value.anim.index & 0x7F) | ((value.anim.flags & 1) ? 0x80 : 0));
        width = 16;
        bits = uint64_t(packed) | (uint64_t(uint8_t(progress * 255.0f + 0.5f)) << 8);
        break;
    }
    case MPPROPTYPE_ENTITY: {
        const Entity* entity = value.entity.Get();
        // The id is handed over twice, as the field's bits and as its reference. A null entity
        // sends kNoReference, which the decoder leaves as no entity.
        reference = entity ? entity->GetMultiplayerId() : PropertySnapshot::kNoReference;
        width = 11;
        bits = reference;
        break;
    }
    default: break;
    }
    return snapshot.AddField(&bits, width, reference);
}

// Must agree with the width EncodeOne writes for the same type. Fields follow each other without
// markers, so one wrong width would shift every field read after it.
uint32_t WidthOf(const ReplicatedPropertySet& set, uint32_t index)
{
    switch (set.GetType(index)) {
    case MPPROPTYPE_INT:
    case MPPROPTYPE_FLOAT: return set.GetBits(index);
    case MPPROPTYPE_FLOAT_POSY: return 16;
    case MPPROPTYPE_FLOAT_ANIM_PROGRESS: return 8;
    case MPPROPTYPE_VEC_ANGLEY: return 10;
    case MPPROPTYPE_VEC_ANGLEXY: return 16;
    case MPPROPTYPE_VEC_SCALE:
    case MPPROPTYPE_VEC_POS: return 48;
    case MPPROPTYPE_VEC_POSXZ: return 32;
    case MPPROPTYPE_BOOL: return 1;
    case MPPROPTYPE_ANIM: return 16;
    case MPPROPTYPE_ENTITY: return 11;
    default: return 0;
    }
}

// Undoes EncodeOne up to the rounding, so a decoded value is the nearest step and need not equal
// the one sent. The bits must have been read with WidthOf of the same property.
ReplicatedValue DecodeOne(const ReplicatedPropertySet& set, uint32_t index, uint64_t bits)
{
    ReplicatedValue value;
    switch (set.GetType(index)) {
    // Added in 64 bits so that a large offset on a negative minimum cannot overflow before the
    // cast: -10 and 17 give 7.
    case MPPROPTYPE_INT: value.integer = int32_t(int64_t(set.GetIntMinimum(index)) + int64_t(bits)); break;
    case MPPROPTYPE_FLOAT: value.number = set.GetFloatMinimum(index) + set.GetFloatStep(index) * float(bits); break;
    case MPPROPTYPE_FLOAT_POSY: {
        PositionRecord record;
        record.y = uint16_t(bits);
        value.number = DequantizePosY(record);
        break;
    }
    case MPPROPTYPE_FLOAT_ANIM_PROGRESS: value.number = float(bits) / 255.0f; break;
    case MPPROPTYPE_VEC_ANGLEY: value.vector = Vector(0.0f, float(bits) * 360.0f / 1023.0f, 0.0f, 1.0f); break;
    case MPPROPTYPE_VEC_ANGLEXY:
        value.vector =
            Vector(float(bits & 255u) * 360.0f / 255.0f, float((bits >> 8) & 255u) * 360.0f / 255.0f, 0.0f, 1.0f);
        break;
    case MPPROPTYPE_VEC_SCALE: {
        ScaleRecord record;
        record.x = uint16_t(bits);
        record.y = uint16_t(bits >> 16);
        record.z = uint16_t(bits >> 32);
        value.vector = DequantizeScale(record);
        value.vector.w = 1.0f;
        break;
    }
    case MPPROPTYPE_VEC_POS: {
        PositionRecord record;
        record.x = uint16_t(bits);
        record.z = uint16_t(bits >> 16);
        record.y = uint16_t(bits >> 32);
        value.vector = DequantizePosXYZ(record);
        break;
    }
    case MPPROPTYPE_VEC_POSXZ: {
        PositionRecord record;
        record.x = uint16_t(bits);
        record.z = uint16_t(bits >> 16);
        const Vector xz = DequantizePosXZ(record);
        // This type carries no height, so y is 0; Apply takes the height from kPosY.
        value.vector = Vector(xz.x, 0.0f, xz.z, 1.0f);
        break;
    }
    case MPPROPTYPE_BOOL: value.boolean = uint8_t(bits & 1); break;
    case MPPROPTYPE_ANIM: {
        const uint8_t packed = uint8_t(bits);
        value.anim.index = packed == 255 ? 255 : uint8_t(packed & 0x7F);
        value.anim.flags = packed != 255 && (packed & 0x80) ? 1 : 0;
        value.anim.time = float((bits >> 8) & 255u) / 255.0f;
        break;
    }
    case MPPROPTYPE_ENTITY: {
        const uint32_t id = uint32_t(bits);
        if (id != PropertySnapshot::kNoReference) {
            // The lookup happens while decoding, so the referenced entity must already be in the
            // id table. An unknown id logs a warning and leaves the reference null.
            Entity* entity = gEntityManager.GetReplicatedEntity(id);
            if (!entity)
                gConsole.Printf(SEVERITY_WARNING, kChannel, "Deserialize: can't find entity mid:%d", int(id));
            value.entity.Set(entity);
        }
        break;
    }
    default: break;
    }
    return value;
}

// The cast is unchecked: a descriptor must be a ReplicatedPropertySet, as
// CreateReplicationDescriptor makes it. A null entity gives null, so callers can test the set
// alone.
ReplicatedPropertySet* SetOf(Entity* entity)
{
    return entity ? static_cast<ReplicatedPropertySet*>(entity->GetReplicationDescriptor()) : nullptr;
}

}  // namespace

// Encodes all properties, changed or not, so that field i of the snapshot is property i and one
// mask can select from both. A false return leaves the snapshot and the mask partly filled. Bit i
// of a 64-bit mask limits a set to 64 properties.
bool EncodeReplicatedProperties(const ReplicatedPropertySet& set, PropertySnapshot& snapshot, uint64_t& immediateMask)
{
    snapshot.Clear();
    immediateMask = 0;
    for (int i = 0; i < set.GetCount(); ++i) {
        if (!EncodeOne(set, uint32_t(i), snapshot))
            return false;
        if (set.IsImmediate(uint32_t(i)))
            immediateMask |= uint64_t(1) << i;
    }
    return true;
}

// Reads the fields named by changedMask in index order and hands each to the set with its times. A
// false return means that neither the set nor the read position has changed.
bool DecodeReplicatedProperties(ReplicatedPropertySet& set, PropertySnapshot& snapshot, uint64_t changedMask,
                                uint64_t immediateMask, int64_t updateTime, int64_t applyTime, bool creating)
{
    const int count = set.GetCount();
    // A bit at or above count names a property this set does not have: with 3 properties, mask 8
    // shifted by 3 leaves 1 and is refused. At 64 every bit is valid and the shift itself would be
    // undefined.
    if (count < 64 && (changedMask >> count) != 0)
        return false;
    // Every field is read before any is applied: a short snapshot changes nothing.
    uint64_t values[PropertySnapshot::kMaxFields] = {};
    const uint32_t start = snapshot.readBit;
    for (int i = 0; i < count; ++i)
        if ((changedMask & (uint64_t(1) << i)) && !snapshot.Read(values[i], WidthOf(set, uint32_t(i)))) {
            // Fields read before the failure have moved the position, so it is put back for the
            // caller.
            snapshot.readBit = start;
            return false;
        }
    for (int i = 0; i < count; ++i)
        if (changedMask & (uint64_t(1) << i))
            set.Receive(uint32_t(i), DecodeOne(set, uint32_t(i), values[i]), updateTime, applyTime,
                        (immediateMask & (uint64_t(1) << i)) != 0, creating);
    return true;
}

// --- EntityReplication ---------------------------------------------------------------------------------------

EntityReplication::EntityReplication(EngineSource engine)
    : engine_(std::move(engine)),
      templates_([](const GUID& guid) { return TemplateRegistry::FindTemplateByGUID(guid, TEMPLATELOAD_CREATE); })
{
}

EntityReplication::~EntityReplication() = default;

// Asks the source for the engine on each call, so an engine created or deleted between calls is
// noticed. No source or no engine counts as not serving.
bool EntityReplication::Serving() const
{
    MultiplayerEngine* engine = engine_ ? engine_() : nullptr;
    return engine && engine->IsServer() && engine->IsInSession();
}

void EntityReplication::Pend(Entity* entity, uint8_t flags)
{
    const uint16_t id = entity->GetMultiplayerId();
    if (id >= NULL_ENTITY_MULTIPLAYER_ID)
        return;
    // An id is queued when its flags go from none to some; later calls only add flags, so a
    // creation followed by three state changes is still one entry.
    if (pendingFlags_[id] == 0)
        pending_.push_back(id);
    pendingFlags_[id] |= flags;
}

void EntityReplication::OnEntityCreated(Entity* entity)
{
    if (!entity || !Serving())
        return;
    // An entity of the game joins the replication when the game asks for it
    // and its parent can be replicated.
    if (!entity->IsMultiplayerEntity() && filter_ && filter_(entity)) {
        Entity* parent = entity->GetParent();
        // An update names its parent by multiplayer id, so below a parent that is not replicated
        // the entity would have no place on the client.
        if (!parent || parent == gEntityManager.GetRootEntity() || parent->IsMultiplayerAuthority())
            entity->SetMultiplayerRole(ENTITYROLE_AUTHORITY);
    }
    if (!entity->IsMultiplayerAuthority())
        return;
    const uint16_t id = gEntityManager.AllocateMultiplayerId();
    if (id >= NULL_ENTITY_MULTIPLAYER_ID) {
        gConsole.Printf(SEVERITY_ERROR, kChannel, "Replication: no multiplayer id left; entity not replicated");
        // Made local so that the later dirty and destroy hooks pass it by.
        entity->SetMultiplayerRole(ENTITYROLE_LOCAL);
        return;
    }
    gEntityManager.SetReplicatedEntity(id, entity);
    entity->SetMultiplayerId(id);
    // The id may have had an earlier user: a leftover destroyPosted_ would suppress this entity's
    // destruction, and a leftover sentMask_ would stamp properties it never sent.
    destroyPosted_[id] = false;
    sentMask_[id] = 0;
    served_[id] = entity;
    Pend(entity, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE);
}

void EntityReplication::OnEntityDirty(Entity* entity)
{
    if (entity && Serving() && entity->IsMultiplayerAuthority())
        Pend(entity, ENTITYUPDATE_STATE);
}

void EntityReplication::OnEntityDestroyed(Entity* entity)
{
    if (entity && entity->IsMultiplayerAuthority())
        AnnounceDestruction(entity);
}

// Ends the replication of one entity. If its creation is still waiting, the id is simply
// withdrawn; otherwise a destroy update is posted. destroyPosted_ makes a second call for the same
// entity do nothing.
void EntityReplication::AnnounceDestruction(Entity* entity)
{
    if (!Serving())
        return;
    const uint16_t id = entity->GetMultiplayerId();
    if (id >= NULL_ENTITY_MULTIPLAYER_ID || destroyPosted_[id])
        return;
    const uint8_t flags = pendingFlags_[id];
    // The id may remain in pending_; with its flags at 0, Flush skips it.
    pendingFlags_[id] = 0;
    served_[id] = nullptr;
    // The creation was never posted, so no client knows the id and it can be freed at once. After
    // a posted creation the id stays taken until OnIdFreed.
    if (flags & ENTITYUPDATE_CREATE) {
        gConsole.Printf(SEVERITY_WARNING, kChannel,
                        "Created and destroyed authoritive entity mid:%d in same frame before flushing update. "
                        "Entity won't be replicated.",
                        int(id));
        gEntityManager.SetReplicatedEntity(id, nullptr);
        entity->SetMultiplayerId(NULL_ENTITY_MULTIPLAYER_ID);
        gEntityManager.FreeMultiplayerId(id);
        return;
    }
    PostUpdate(entity, ENTITYUPDATE_DESTROY);
}

void EntityReplication::OnEntityTornOff(Entity* entity)
{
    if (!entity || !Serving() || !entity->IsMultiplayerAuthority())
        return;
    const uint16_t id = entity->GetMultiplayerId();
    if (id >= NULL_ENTITY_MULTIPLAYER_ID || destroyPosted_[id])
        return;
    // Waiting create and state flags go along, so even an entity created and torn off in the same
    // frame reaches the clients with its last state.
    const uint8_t flags = uint8_t(pendingFlags_[id] | ENTITYUPDATE_TEAR_OFF);
    pendingFlags_[id] = 0;
    PostUpdate(entity, flags);
}

void EntityReplication::ReleaseReplicationDescriptor(Entity* entity)
{
    // An authority entity destroyed directly (its role already dropped by
    // the network teardown) is announced now, or the clients would keep it.
    const uint16_t id = entity->GetMultiplayerId();
    // served_ is compared by pointer because the id may belong to another entity by now. This has
    // to come before the delete, as PostUpdate needs a descriptor and would build a new one.
    if (id < NULL_ENTITY_MULTIPLAYER_ID && served_[id] == entity)
        AnnounceDestruction(entity);
    delete SetOf(entity);
    entity->SetReplicationDescriptor(nullptr);
    // Without this, ReleaseAllDescriptors would later reach through a pointer to a destroyed
    // entity.
    described_.erase(entity);
}

void EntityReplication::ReleaseAllDescriptors()
{
    for (Entity* entity : described_) {
        delete SetOf(entity);
        entity->SetReplicationDescriptor(nullptr);
    }
    described_.clear();
}

void EntityReplication::CreateReplicationDescriptor(Entity* entity)
{
    if (!entity || entity->GetReplicationDescriptor())
        return;
    // A proxy's set gets no source entity; its values arrive through Receive.
    auto* set = new ReplicatedPropertySet(entity->IsMultiplayerProxy() ? nullptr : entity);
    entity->SetReplicationDescriptor(set);
    described_.insert(entity);
    if (entity->IsMultiplayerAuthority())
        for (uint32_t i = 0; i < 3; ++i)
            entity->MarkPropertyChanged(i);
}

// Builds one update from the flags and posts it to the engine. Flush calls it for creations and
// state, while destruction and tear-off call it directly. After a destroy it goes on to the
// children.
void EntityReplication::PostUpdate(Entity* entity, uint8_t flags)
{
    MultiplayerEngine* engine = engine_ ? engine_() : nullptr;
    const uint16_t id = entity->GetMultiplayerId();
    if (!engine || id >= NULL_ENTITY_MULTIPLAYER_ID)
        return;
    // The state branch dereferences the set without a check, so one must exist by then.
    if (!entity->GetReplicationDescriptor())
        CreateReplicationDescriptor(entity);
    auto update = std::make_unique<EntityUpdate>();
    update->id = id;
    update->flags = flags;
    if (flags & ENTITYUPDATE_CREATE) {
        if (const EntityTemplate* entityTemplate = entity->GetTemplate())
            update->templateGuid = entityTemplate->GetGUID();
        const Entity* parent = entity->GetParent();
        update->parentId =
            parent && parent != gEntityManager.GetRootEntity() ? parent->GetMultiplayerId() : EntityUpdate::kNoId;
    }
    if (flags & ENTITYUPDATE_STATE) {
        const ReplicatedPropertySet& set = *SetOf(entity);
        uint64_t mask = entity->GetChangedPropertiesMask();
        // A new entity sends every property, not just the changed ones: 3 properties give mask 7.
        // A count of 64 is handled apart because a shift by 64 is undefined.
        if (flags & ENTITYUPDATE_CREATE)
            mask |= set.GetCount() >= 64 ? ~uint64_t(0) : (uint64_t(1) << set.GetCount()) - 1;
        // All properties are encoded, but only the selected ones count towards the size limit. On
        // failure just the state is dropped; a creation or tear-off in the same update still goes
        // out.
        if (!EncodeReplicatedProperties(set, update->snapshot, update->immediateMask) ||
            update->snapshot.SelectedBits(mask) > PropertySnapshot::kMaxWireBits) {
            gConsole.Printf(SEVERITY_ERROR, kChannel,
                            "Replication: the properties of entity mid:%d exceed an update (%u bits at most); its "
                            "state is not sent",
                            int(id), PropertySnapshot::kMaxWireBits);
            update->flags &= uint8_t(~ENTITYUPDATE_STATE);
            mask = 0;
        }
        update->changedMask = mask;
        // Collects until FlushReplicationChanges stamps the properties: masks 1 and 4 from two
        // sends leave 5.
        sentMask_[id] |= mask;
        for (int i = 0; i < set.GetCount(); ++i)
            if (set.GetFlags(uint32_t(i)) & MPPROPFLAG_OWNEDBYCLIENT)
                update->ownerMask &= ~(uint64_t(1) << i);
    }
    // A remote player's entity: its peer gets what the owner may see, and
    // not the properties it is the source of.
    if (const auto* owner = dynamic_cast<const Player*>(entity->GetPlayerOwner()); owner && !owner->IsLocal())
        update->ownerPeer = uint32_t(owner->GetPeerId());
    if (entity->CheckReplicationFlag(ENTITYREPLICATION_ONLY_OWNER_RELEVANT))
        update->flags |= ENTITYUPDATE_OWNER_RELEVANT;
    engine->PostEntityUpdate(*update);
    if (flags & ENTITYUPDATE_DESTROY) {
        // Closes the id: transforms are no longer compared and no second destruction or tear-off
        // is posted, until the id is freed, assigned again or the session is reset.
        destroyPosted_[id] = true;
        if ((flags & ENTITYUPDATE_TEAR_OFF) != ENTITYUPDATE_TEAR_OFF) {
            ++counts_.destroyed;
            // Children under authority are announced after their parent, and each call descends
            // further in the same way. A tear-off leaves the children replicated.
            for (int i = 0; i < entity->GetChildrenCount(); ++i) {
                Entity* child = entity->GetChild(i);
                if (child && child->IsMultiplayerAuthority())
                    OnEntityDestroyed(child);
            }
        } else {
            ++counts_.tornOff;
        }
    } else if (flags & ENTITYUPDATE_CREATE) {
        ++counts_.created;
    } else {
        ++counts_.updated;
    }
}

// Finds movement by comparing each served entity's transform with the values in its set and marks
// what differs, so game code need not report a move. The id table is scanned in full; empty slots
// give a null set and are skipped.
void EntityReplication::CopyTransforms()
{
    for (uint32_t id = 0; id < NULL_ENTITY_MULTIPLAYER_ID; ++id) {
        Entity* entity = gEntityManager.GetReplicatedEntity(id);
        ReplicatedPropertySet* set = SetOf(entity);
        if (!set || !entity->IsMultiplayerAuthority() || destroyPosted_[id])
            continue;
        const Vector position = entity->GetLocalPosition();
        if (set->SetVector(ReplicatedPropertySet::kPosXZ, position, false))
            entity->MarkPropertyChanged(ReplicatedPropertySet::kPosXZ);
        if (set->SetFloat(ReplicatedPropertySet::kPosY, position.y, false))
            entity->MarkPropertyChanged(ReplicatedPropertySet::kPosY);
        if (set->SetVector(ReplicatedPropertySet::kRot, entity->GetLocalRotation(), false))
            entity->MarkPropertyChanged(ReplicatedPropertySet::kRot);
    }
}

void EntityReplication::Flush(uint64_t updateTimeUs)
{
    MultiplayerEngine* engine = engine_ ? engine_() : nullptr;
    if (!engine)
        return;
    if (Serving()) {
        // Runs before the queue is taken, so that whatever it queues still goes out in this flush.
        CopyTransforms();
        std::vector<uint16_t> pending;
        // With the queue swapped out, an id pended during the loop lands in the empty pending_ for
        // the next flush and cannot disturb the iteration.
        pending.swap(pending_);
        for (uint16_t id : pending) {
            const uint8_t flags = pendingFlags_[id];
            // Cleared before PostUpdate, so that a change made during it can queue the id again.
            pendingFlags_[id] = 0;
            Entity* entity = gEntityManager.GetReplicatedEntity(id);
            // Also catches an id that stands in the queue twice: the first pass took its flags.
            if (!entity || flags == 0)
                continue;
            PostUpdate(entity, flags);
            // Must follow PostUpdate, which reads the changed mask these marks make up.
            entity->ClearReplicationMarks();
            if (sentMask_[id] != 0 && events_)
                events_->QueueForSend(entity);
        }
    }
    // Outside the serving branch, so a client's engine is flushed too.
    engine->FlushReplication(updateTimeUs);
}

// Forgets all per-id state of the ended session. Going through pending_ is enough to clear the
// flags, since Pend queues an id as soon as it has one. The entity manager's id table is not
// touched here.
void EntityReplication::ResetSession()
{
    for (uint16_t id : pending_)
        pendingFlags_[id] = 0;
    pending_.clear();
    for (uint32_t id = 0; id < uint32_t(kMultiplayerIdTableSize); ++id) {
        destroyPosted_[id] = false;
        sentMask_[id] = 0;
        served_[id] = nullptr;
    }
    lastCompleteUpdate_ = 0;
}

void EntityReplication::OnIdFreed(uint16_t id)
{
    if (id >= NULL_ENTITY_MULTIPLAYER_ID)
        return;
    destroyPosted_[id] = false;
    served_[id] = nullptr;
    // The entity loses the id before the id returns to the pool, or a new entity could share it.
    // The comparison spares an entity that carries a different id by now.
    if (Entity* entity = gEntityManager.GetReplicatedEntity(id))
        if (entity->GetMultiplayerId() == id)
            entity->SetMultiplayerId(NULL_ENTITY_MULTIPLAYER_ID);
    gEntityManager.SetReplicatedEntity(id, nullptr);
    gEntityManager.FreeMultiplayerId(id);
}

// --- client ---------------------------------------------------------------------------------------------------

void EntityReplication::Apply(const EntityUpdate& update)
{
    const uint16_t id = update.id;
    if (id >= NULL_ENTITY_MULTIPLAYER_ID)
        return;
    const int64_t time = int64_t(update.time);
    // Values take effect later than their stamp suggests: both times go to Receive, and with a lag
    // of 100000, an update stamped 5000000 has apply time 4900000.
    const int64_t applyTime = time - kStateUpdateLag;
    // An entity that came and went within one update never needs to exist here. A tear-off is let
    // through, because its entity lives on locally.
    if (update.Creates() && update.Destroys() && !update.TearsOff())
        return;
    if (update.Destroys() && !update.TearsOff()) {
        Entity* entity = gEntityManager.GetReplicatedEntity(id);
        if (!entity)
            return;
        ++counts_.destroyed;
        // The slot is emptied first, so a later update for the id cannot reach the departing
        // entity. With an event queue the destruction is handed over as an event instead of being
        // done here.
        gEntityManager.SetReplicatedEntity(id, nullptr);
        if (events_)
            events_->InsertEvent(update.time, MPENTITYEVENT_DESTROYED, entity);
        else
            entity->Destroy();
        return;
    }
    bool created = false;
    // If the id is already in the table, a repeated creation is treated as a plain state update
    // and makes no second entity.
    if (update.Creates() && !gEntityManager.GetReplicatedEntity(id)) {
        EntityTemplate* entityTemplate = templates_ ? templates_(update.templateGuid) : nullptr;
        if (!entityTemplate) {
            gConsole.Printf(SEVERITY_ERROR, kChannel,
                            "Couldn't create replicated entity with id %u. Entity template with GUID %s doesn't exist.",
                            unsigned(id), GUIDText(update.templateGuid).c_str());
            return;
        }
        Entity* parent = update.parentId < NULL_ENTITY_MULTIPLAYER_ID
                             ? gEntityManager.GetReplicatedEntity(update.parentId)
                             : nullptr;
        // A missing or unknown parent id puts the entity under the root.
        if (!parent)
            parent = gEntityManager.GetRootEntity();
        Entity* entity =
            gEntityManager.CreateEntity(entityTemplate, parent, Matrix::ONE, ENTITYCREATION_MULTIPLAYER_PROXY, nullptr);
        if (!entity) {
            gConsole.Printf(SEVERITY_ERROR, kChannel,
                            "Couldn't create replicated entity with id %u. CreateEntity failed!", unsigned(id));
            return;
        }
        gEntityManager.InitMPProperties(entity);
        // While this flag is up, UpdateFromReplication holds back the properties callback. Without
        // an event queue it is cleared further down.
        entity->RaiseFlag(ENTITYFLAG_PENDINGREPLICATION, false);
        gEntityManager.SetReplicatedEntity(id, entity);
        created = true;
    }
    Entity* entity = gEntityManager.GetReplicatedEntity(id);
    ReplicatedPropertySet* set = SetOf(entity);
    if (!set)
        return;
    if (update.HasState()) {
        // Decoding moves the read position, so it works on a copy and leaves the caller's update
        // as it was.
        PropertySnapshot snapshot = update.snapshot;
        if (!DecodeReplicatedProperties(*set, snapshot, update.changedMask, 0, time, applyTime, created)) {
            ++counts_.dropped;
            gConsole.Printf(SEVERITY_WARNING, kChannel,
                            "Replication: update of entity mid:%d names properties it lacks or ends early; dropped",
                            int(id));
            // A new entity goes on without its state, because its initialisation below still has
            // to be finished.
            if (!created)
                return;
        }
    }
    if (created) {
        // The state has been received by now, so the entity can be placed from its set before
        // FinishEntityInit runs. The scale starts at 1.
        const Vector xz = set->GetVector(ReplicatedPropertySet::kPosXZ);
        Matrix location;
        location.LoadComplexTransformation(Vector(xz.x, set->GetFloat(ReplicatedPropertySet::kPosY), xz.z, 1.0f),
                                           set->GetVector(ReplicatedPropertySet::kRot), Vector(1, 1, 1, 1));
        entity->SetLocalLocationMatrix(location);
        gEntityManager.FinishEntityInit(entity);
        ++counts_.created;
        if (events_)
            events_->InsertEvent(update.time, MPENTITYEVENT_CREATED, entity);
        else
            entity->ClearFlag(ENTITYFLAG_PENDINGREPLICATION, false);
    } else {
        ++counts_.updated;
    }
    if (events_)
        events_->QueueForReceive(entity);
    // Comes last, so that the final state is in before the tie is cut. The entity stays, but its
    // empty slot means that later updates no longer find it.
    if (update.TearsOff()) {
        ++counts_.tornOff;
        gEntityManager.SetReplicatedEntity(id, nullptr);
        if (events_)
            events_->InsertEvent(update.time, MPENTITYEVENT_TORNOFF, entity);
        else
            entity->SetMultiplayerRole(ENTITYROLE_LOCAL);
    }
}

// Advances an entity's replicated values to the given time and returns what Tick reports about
// movement. Entities without a set, or that are neither authority nor proxy, are left alone.
bool EntityReplication::UpdateFromReplication(Entity* entity, uint64_t time)
{
    ReplicatedPropertySet* set = SetOf(entity);
    const bool authority = set && entity->IsMultiplayerAuthority();
    if (!set || (!authority && !entity->IsMultiplayerProxy()))
        return false;
    bool callback = false;
    // The authority's applied values follow what its send pass stamped; its
    // transform stays the game's own (a rebuilt one would lag behind it).
    const bool moving = set->Tick(authority ? nullptr : entity, int64_t(time), lastCompleteUpdate_, &callback);
    // A proxy not yet announced to the game (its creation event pending) raises nothing.
    if (callback && propertiesCallback_ && !entity->CheckFlag(ENTITYFLAG_PENDINGREPLICATION)) {
        // The callback may destroy the entity and its set with it, so the set is not touched again
        // until this pointer has been checked.
        SafePointer<Entity> alive(entity);
        set->SetInCallback(true);
        propertiesCallback_(entity);
        if (!alive)
            return false;
        set->SetInCallback(false);
    }
    // Cleared after the callback, which can still see what changed.
    set->ClearChanged();
    return moving;
}

// Pending means sent by PostUpdate but not yet stamped; changes still waiting for Flush do not
// count.
bool EntityReplication::HasPendingReplicationChanges(Entity* entity)
{
    if (!entity || !entity->IsMultiplayerAuthority())
        return false;
    const uint16_t id = entity->GetMultiplayerId();
    return id < NULL_ENTITY_MULTIPLAYER_ID && sentMask_[id] != 0 && SetOf(entity) != nullptr;
}

void EntityReplication::FlushReplicationChanges(Entity* entity, uint64_t time, uint64_t earlierTime)
{
    if (!HasPendingReplicationChanges(entity))
        return;
    const uint16_t id = entity->GetMultiplayerId();
    // Stamps exactly the properties sent since the last call. Clearing the mask afterwards keeps
    // them from being stamped twice.
    SetOf(entity)->StampChanged(sentMask_[id], int64_t(time), int64_t(earlierTime));
    sentMask_[id] = 0;
}
