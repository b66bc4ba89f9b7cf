// Game packets as the multiplayer engine receives them from a peer: the
// 25-byte header, template entries, entity updates, acknowledgements,
// method-call records and text records, every read bounded by the
// datagram's length.
//
// Each accepted entity update's state is then read the way a client reads
// it, into the properties of an entity of every property kind.
//
// Oracle: an accepted packet names no entity id past 2047, and written again
// from what was read it is accepted again with the same header and items. A
// state is read only when its mask names properties the entity has and its
// snapshot holds all their bits, and what it reads stays within each
// property's range.

#include "common/FuzzSupport.h"

#include "Engine/composition/EntityReplication.h"
#include "net/GamePacket.h"
#include "scene/ReplicatedPropertySet.h"

#include <cmath>
#include <cstring>

namespace {

bool SameCall(const ReceivedCall& a, const ReceivedCall& b)
{
    if (a.sequence != b.sequence || a.message.GetMethodId() != b.message.GetMethodId() ||
        a.message.GetArgCount() != b.message.GetArgCount() || a.message.GetDataLength() != b.message.GetDataLength())
        return false;
    for (int i = 0; i < a.message.GetArgCount(); ++i)
        if (a.message.GetArgType(i) != b.message.GetArgType(i))
            return false;
    return true;
}

bool SameUpdate(const EntityUpdateItem& a, const EntityUpdateItem& b)
{
    return a.id == b.id && a.flags == b.flags && a.templateIndex == b.templateIndex &&
           a.creationVersion == b.creationVersion && a.parentId == b.parentId && a.isOwner == b.isOwner &&
           a.changedMask == b.changedMask && a.snapshotBits == b.snapshotBits &&
           std::memcmp(a.snapshot, b.snapshot, (a.snapshotBits + 7u) / 8u) == 0;
}

// An entity with one property of each kind after the three built-in ones.
struct EveryKind {
    ReplicatedPropertySet set;
    int integer = set.AddInt(0, MPPROPTYPE_INT, 0, -20, 1000, "Int");
    int number = set.AddFloat(0, MPPROPTYPE_FLOAT, 0, -5, 5, 0.1f, "Float");
    int progress = set.AddFloat(0, MPPROPTYPE_FLOAT_ANIM_PROGRESS, 0, 0, 1, 0, "Progress");
    int angles = set.AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_ANGLEXY, 0, "Angles");
    int scale = set.AddVector(Vector(1, 1, 1, 1), MPPROPTYPE_VEC_SCALE, 0, "Scale");
    int position = set.AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_POS, 0, "Position");
    int flag = set.AddBool(false, MPPROPTYPE_BOOL, 0, "Bool");
    int anim = set.AddAnim(0, "Anim");
    int entity = set.AddEntity(0, "Entity");
};

uint32_t KindBits(const ReplicatedPropertySet& set, int index)
{
    switch (set.GetType(uint32_t(index))) {
    case MPPROPTYPE_INT:
    case MPPROPTYPE_FLOAT: return set.GetBits(uint32_t(index));
    case MPPROPTYPE_FLOAT_POSY: return 16;
    case MPPROPTYPE_FLOAT_ANIM_PROGRESS: return 8;
    case MPPROPTYPE_VEC_ANGLEY: return 10;
    case MPPROPTYPE_VEC_ANGLEXY:
    case MPPROPTYPE_ANIM: return 16;
    case MPPROPTYPE_VEC_POSXZ: return 32;
    case MPPROPTYPE_VEC_SCALE:
    case MPPROPTYPE_VEC_POS: return 48;
    case MPPROPTYPE_BOOL: return 1;
    case MPPROPTYPE_ENTITY: return 11;
    default: return 0;
    }
}

void ReadState(const EntityUpdateItem& update)
{
    if (!(update.flags & EntityUpdateItem::FLAG_STATE))
        return;
    EveryKind entity;
    ReplicatedPropertySet& set = entity.set;
    uint64_t needed = 0;
    bool fits = true;
    for (int i = 0; i < 64; ++i)
        if (update.changedMask & (uint64_t(1) << i)) {
            if (i >= set.GetCount())
                fits = false;
            else
                needed += KindBits(set, i);
        }
    fits = fits && needed <= update.snapshotBits;
    PropertySnapshot snapshot;
    snapshot.SetReceived(update.snapshot, update.snapshotBits);
    const bool read = DecodeReplicatedProperties(set, snapshot, update.changedMask, 0, 2000000, 1800000, true);
    FUZZ_CHECK(read == fits);
    FUZZ_CHECK(set.GetInt(uint32_t(entity.integer)) >= -20 && set.GetInt(uint32_t(entity.integer)) <= 1003);
    FUZZ_CHECK(std::fabs(set.GetFloat(uint32_t(entity.number))) <= 5.001f);
    FUZZ_CHECK(set.GetFloat(uint32_t(entity.progress)) >= 0.0f && set.GetFloat(uint32_t(entity.progress)) <= 1.0f);
    const Vector angles = set.GetVector(uint32_t(entity.angles));
    FUZZ_CHECK(angles.x >= 0.0f && angles.x <= 360.0f && angles.y >= 0.0f && angles.y <= 360.0f);
    const Vector rotation = set.GetVector(ReplicatedPropertySet::kRot);
    FUZZ_CHECK(rotation.y >= 0.0f && rotation.y <= 360.0f);
    const ReplicatedAnim state = set.GetAnim(uint32_t(entity.anim));
    FUZZ_CHECK(state.index == 255 || state.index < 128);
    FUZZ_CHECK(set.GetEntity(uint32_t(entity.entity)) == nullptr);  // no entity has an id here
    FUZZ_CHECK(std::isfinite(set.GetVector(uint32_t(entity.position)).x));
    FUZZ_CHECK(std::isfinite(set.GetVector(uint32_t(entity.scale)).y));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    GamePacketContents first;
    if (ParseGamePacket(data, uint32_t(size), first) != GamePacketVerdict::OK)
        return 0;
    const PacketReader& header = first.header;
    FUZZ_CHECK(size <= netbits::kPacketBytes);
    // An accepted call names entities by multiplayer ids up to 2047 (none).
    for (const ReceivedCall& call : first.calls)
        for (int i = 0; i < call.message.GetArgCount(); ++i)
            if (call.message.GetArgType(i) == NETARG_ENTITY)
                FUZZ_CHECK(call.message.GetEntityId(i) <= NetMessage::kNoEntity);

    for (const EntityUpdateItem& update : first.updates)
        ReadState(update);

    PacketWriter writer;
    writer.SetHeader(header.GetUpdateTimeUs(), header.GetLastCallReceived(), header.GetLastTextReceived());
    writer.SetPacketId(header.GetPacketId());
    writer.SetPartCount(header.GetPartCount());
    for (const ReceivedTemplate& entry : first.templates)
        writer.WriteTemplateEntry(entry.index, entry.guid);
    for (const EntityUpdateItem& update : first.updates)
        FUZZ_CHECK(WriteEntityUpdateItem(writer, update));
    for (uint16_t ack : first.acks)
        writer.WriteAck(ack);
    for (const ReceivedCall& call : first.calls)
        WriteCallItem(writer, call.sequence, call.message);
    for (const UnicodeTextRecord& text : first.texts)
        WriteTextItem(writer, text);
    // The copy's texts may take another width (a narrow unit 255 is written
    // wide again, a wide text of small units narrow), so its size differs and
    // it may not fit a packet.
    if (writer.Overflowed())
        return 0;
    uint8_t packet[netbits::kPacketBytes];
    const uint32_t written = writer.Finish(packet);

    GamePacketContents second;
    FUZZ_CHECK(ParseGamePacket(packet, written, second) == GamePacketVerdict::OK);
    FUZZ_CHECK(second.header.GetUpdateTimeUs() == header.GetUpdateTimeUs());
    FUZZ_CHECK(second.header.GetPacketId() == header.GetPacketId());
    FUZZ_CHECK(second.templates.size() == first.templates.size());
    FUZZ_CHECK(second.updates.size() == first.updates.size());
    for (size_t i = 0; i < first.updates.size(); ++i)
        FUZZ_CHECK(SameUpdate(first.updates[i], second.updates[i]));
    FUZZ_CHECK(second.acks == first.acks);
    FUZZ_CHECK(second.calls.size() == first.calls.size());
    for (size_t i = 0; i < first.calls.size(); ++i)
        FUZZ_CHECK(SameCall(first.calls[i], second.calls[i]));
    FUZZ_CHECK(second.texts.size() == first.texts.size());
    for (size_t i = 0; i < first.texts.size(); ++i)
        FUZZ_CHECK(second.texts[i].length == first.texts[i].length && second.texts[i].value == first.texts[i].value);
    return 0;
}
