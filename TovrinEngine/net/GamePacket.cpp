/*
 * Turns the bytes of one game packet into lists of items, and hands single items to a writer that
 * is building a packet. Parsing starts with the header, whose section counts say how many items to
 * expect, then reads templates, entity updates, acks, calls and texts in that order with one
 * reader, each section starting where the last one ended. The first failing item ends the parse,
 * and what was read before it stays in the output, so the contents count only when the verdict is
 * OK. Entity updates pass the same limit check in both directions.
 */
#include "net/GamePacket.h"

namespace {

// Every item takes at least this many bits, so no count read from a header
// makes a list longer than the packet can hold.
uint32_t Reserve(uint32_t count, uint32_t bitsLeft, uint32_t minimumBits)
{
    // A count that claims 5000 updates with 1500 bits left reserves 1500 / 15 = 100 entries. The
    // result only sizes the allocation: the loops still run to the full count and stop when a read
    // fails.
    const uint32_t fit = bitsLeft / minimumBits;
    return count < fit ? count : fit;
}

// The low 51 bits set, one for each property index from 0 to 50.
constexpr uint64_t kFieldMask = (uint64_t(1) << EntityUpdateItem::kMaxFields) - 1;

// The limits shared by reading and writing. The id must be below 2047, while a parent id may equal
// it, because there it means the scene root. On the reading side only the id and mask bits 51 to
// 55 can fail, since the field widths already bound the rest.
bool Fits(const EntityUpdateItem& update)
{
    return update.id < EntityUpdateItem::kNoId && update.parentId <= EntityUpdateItem::kNoId &&
           (update.changedMask & ~kFieldMask) == 0 && update.snapshotBits <= EntityUpdateItem::kMaxSnapshotBits;
}

// Expects a fresh update: the mask bytes are ORed in, and the parts whose flag is clear keep their
// defaults, which is also what Fits then judges.
GamePacketVerdict ReadEntityUpdate(PacketReader& reader, EntityUpdateItem& update)
{
    auto truncated = [&] { return GamePacketVerdict::TRUNCATED; };
    if (!reader.ReadValue(update.id, 11) || !reader.ReadValue(update.flags, 4))
        return truncated();
    if (update.flags & EntityUpdateItem::FLAG_CREATE) {
        uint8_t isOwner = 0;
        if (!reader.ReadValue(update.templateIndex) || !reader.ReadValue(update.creationVersion) ||
            !reader.ReadValue(update.parentId, 11) || !reader.ReadValue(isOwner, 1))
            return truncated();
        update.isOwner = isOwner != 0;
    }
    if (update.flags & EntityUpdateItem::FLAG_STATE) {
        uint8_t presence = 0;
        if (!reader.ReadValue(presence))
            return truncated();
        // A presence bit for the mask's eighth byte comes from no writer.
        if (presence & 0x80)
            return GamePacketVerdict::BAD_RECORD;
        // Only bytes with a presence bit are in the packet, lowest first. Presence 0x05 followed
        // by 0x01 and 0x80 sets bit 0 from byte 0 and bit 23 from byte 2.
        for (uint32_t k = 0; k < 7; ++k) {
            if (!(presence & (1u << k)))
                continue;
            uint8_t byte = 0;
            if (!reader.ReadValue(byte))
                return truncated();
            update.changedMask |= uint64_t(byte) << (8 * k);
        }
        // The length is at most 2047 bits even in the long form, so the bits always fit the
        // 256-byte snapshot array.
        uint8_t longForm = 0;
        if (!reader.ReadValue(longForm, 1) || !reader.ReadValue(update.snapshotBits, longForm ? 11 : 7) ||
            !reader.ReadBits(update.snapshot, update.snapshotBits))
            return truncated();
    }
    // Id 2047 names no entity; no property set holds fields past 50.
    return Fits(update) ? GamePacketVerdict::OK : GamePacketVerdict::BAD_RECORD;
}

}  // namespace

GamePacketVerdict ParseGamePacket(const uint8_t* bytes, uint32_t size, GamePacketContents& out)
{
    // Emptying the lists first lets a caller reuse one contents object, and a vector keeps its
    // capacity when cleared.
    out.templates.clear();
    out.updates.clear();
    out.acks.clear();
    out.calls.clear();
    out.texts.clear();
    // The reader lives in the output, so after the parse the caller still has the header, with the
    // read position behind the last item read.
    PacketReader& reader = out.header;
    if (size > netbits::kPacketBytes)
        return GamePacketVerdict::OVERSIZED;
    if (!reader.Init(bytes, size))
        return GamePacketVerdict::SHORT_HEADER;

    const uint32_t templates = reader.GetSectionCount(netbits::SECTION_TEMPLATES);
    // 136 bits are the one-byte index and the 16-byte GUID.
    out.templates.reserve(Reserve(templates, reader.BitsLeft(), 136));
    for (uint32_t i = 0; i < templates; ++i) {
        ReceivedTemplate entry;
        if (!reader.ReadTemplateEntry(entry.index, entry.guid))
            return GamePacketVerdict::TRUNCATED;
        out.templates.push_back(entry);
    }
    const uint32_t updates = reader.GetSectionCount(netbits::SECTION_ENTITIES);
    // 15 bits are the id and the flags alone, the size of an update with neither a creation part
    // nor state, such as a plain destroy.
    out.updates.reserve(Reserve(updates, reader.BitsLeft(), 15));
    for (uint32_t i = 0; i < updates; ++i) {
        // The update is read in place, which avoids copying its snapshot array. A refused one
        // therefore remains as the last element.
        out.updates.emplace_back();
        const GamePacketVerdict verdict = ReadEntityUpdate(reader, out.updates.back());
        if (verdict != GamePacketVerdict::OK)
            return verdict;
    }

    const uint32_t acks = reader.GetSectionCount(netbits::SECTION_ACKS);
    out.acks.reserve(Reserve(acks, reader.BitsLeft(), 16));
    for (uint32_t i = 0; i < acks; ++i) {
        uint16_t id = 0;
        if (!reader.ReadAck(id))
            return GamePacketVerdict::TRUNCATED;
        out.acks.push_back(id);
    }

    const uint32_t calls = reader.GetSectionCount(netbits::SECTION_CALLS);
    out.calls.reserve(Reserve(calls, reader.BitsLeft(), 44));
    for (uint32_t i = 0; i < calls; ++i) {
        ReceivedCall call;
        if (!reader.ReadValue(call.sequence))
            return GamePacketVerdict::TRUNCATED;
        // A failed reader means the packet ran out; a refusal with the reader intact means the
        // record itself was beyond its limits. The texts below make the same distinction.
        if (!call.message.Read(reader))
            return reader.Failed() ? GamePacketVerdict::TRUNCATED : GamePacketVerdict::BAD_RECORD;
        out.calls.push_back(call);
    }

    const uint32_t texts = reader.GetSectionCount(netbits::SECTION_TEXTS);
    out.texts.reserve(Reserve(texts, reader.BitsLeft(), 48));
    for (uint32_t i = 0; i < texts; ++i) {
        UnicodeTextRecord record;
        if (!ReadTextRecord(record, reader))
            return reader.Failed() ? GamePacketVerdict::TRUNCATED : GamePacketVerdict::BAD_RECORD;
        out.texts.push_back(record);
    }
    // The packet ends on the byte boundary after its last item.
    if (reader.BitsLeft() >= 8)
        return GamePacketVerdict::TRAILING_BYTES;
    // Up to seven unread bits are accepted as padding, and their values are not looked at. If the
    // items end 5 bits short of the last byte's end the packet passes; one more byte would leave
    // 13 bits and refuse it.
    return GamePacketVerdict::OK;
}

const char* GamePacketVerdictName(GamePacketVerdict verdict)
{
    switch (verdict) {
    case GamePacketVerdict::OK: return "ok";
    case GamePacketVerdict::SHORT_HEADER: return "short header";
    case GamePacketVerdict::OVERSIZED: return "larger than a packet";
    case GamePacketVerdict::TRUNCATED: return "truncated";
    case GamePacketVerdict::BAD_RECORD: return "record beyond its limits";
    case GamePacketVerdict::TRAILING_BYTES: return "trailing bytes";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new verdict lacks a name.
    return "?";
}

bool WriteEntityUpdateItem(PacketWriter& writer, const EntityUpdateItem& update)
{
    // Checked before the section is begun, so a refused update leaves the writer untouched.
    if (!Fits(update))
        return false;
    writer.BeginSection(netbits::SECTION_ENTITIES);
    // Only four flag bits travel; higher bits are dropped here without making the update unfit.
    const uint8_t flags = update.flags & 0x0F;
    writer.WriteBits(&update.id, 11);
    writer.WriteBits(&flags, 4);
    if (flags & EntityUpdateItem::FLAG_CREATE) {
        const uint8_t isOwner = update.isOwner ? 1 : 0;
        writer.WriteBits(&update.templateIndex, 8);
        writer.WriteBits(&update.creationVersion, 8);
        writer.WriteBits(&update.parentId, 11);
        writer.WriteBits(&isOwner, 1);
    }
    if (flags & EntityUpdateItem::FLAG_STATE) {
        // Seven presence bits are enough because Fits has already ruled out mask bits from 51 up.
        // A zero byte costs only its presence bit.
        uint8_t presence = 0;
        for (uint32_t k = 0; k < 7; ++k)
            if ((update.changedMask >> (8 * k)) & 0xFF)
                presence |= uint8_t(1u << k);
        writer.WriteBits(&presence, 8);
        for (uint32_t k = 0; k < 7; ++k)
            if (presence & (1u << k)) {
                const uint8_t byte = uint8_t(update.changedMask >> (8 * k));
                writer.WriteBits(&byte, 8);
            }
        // Up to 127 bits fit the 7-bit length; 128 needs the long form. The reader picks the
        // length's width from this bit, so it must come first.
        const uint8_t longForm = update.snapshotBits > 127 ? 1 : 0;
        writer.WriteBits(&longForm, 1);
        writer.WriteBits(&update.snapshotBits, longForm ? 11 : 7);
        writer.WriteBits(update.snapshot, update.snapshotBits);
    }
    writer.EndSection();
    return true;
}

// The sequence goes before the message because ParseGamePacket reads them in that order.
void WriteCallItem(PacketWriter& writer, uint32_t sequence, const NetMessage& message)
{
    writer.BeginSection(netbits::SECTION_CALLS);
    writer.WriteBits(&sequence, 32);
    message.Write(writer);
    writer.EndSection();
}

void WriteTextItem(PacketWriter& writer, const UnicodeTextRecord& record)
{
    WriteTextRecord(record, writer);
}
