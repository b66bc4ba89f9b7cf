// Game packets as the multiplayer engine receives them from a peer: the
// 25-byte header, template entries, entity updates, acknowledgements,
// method-call records and text records, every read bounded by the
// datagram's length.
//
// Oracle: an accepted packet names no entity id past 2047, and written again
// from what was read it is accepted again with the same header and items.

#include "common/FuzzSupport.h"

#include "net/GamePacket.h"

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
