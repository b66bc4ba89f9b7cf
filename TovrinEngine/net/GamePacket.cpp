#include "net/GamePacket.h"

namespace {

// Every item takes at least this many bits, so no count read from a header
// makes a list longer than the packet can hold.
uint32_t Reserve(uint32_t count, uint32_t bitsLeft, uint32_t minimumBits)
{
    const uint32_t fit = bitsLeft / minimumBits;
    return count < fit ? count : fit;
}

}  // namespace

GamePacketVerdict ParseGamePacket(const uint8_t* bytes, uint32_t size, GamePacketContents& out)
{
    out.templates.clear();
    out.acks.clear();
    out.calls.clear();
    out.texts.clear();
    PacketReader& reader = out.header;
    if (!reader.Init(bytes, size))
        return GamePacketVerdict::SHORT_HEADER;

    const uint32_t templates = reader.GetSectionCount(netbits::SECTION_TEMPLATES);
    out.templates.reserve(Reserve(templates, reader.BitsLeft(), 136));
    for (uint32_t i = 0; i < templates; ++i) {
        ReceivedTemplate entry;
        if (!reader.ReadTemplateEntry(entry.index, entry.guid))
            return GamePacketVerdict::TRUNCATED;
        out.templates.push_back(entry);
    }
    if (reader.GetSectionCount(netbits::SECTION_ENTITIES) != 0)
        return GamePacketVerdict::ENTITY_UPDATES;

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
    return GamePacketVerdict::OK;
}

const char* GamePacketVerdictName(GamePacketVerdict verdict)
{
    switch (verdict) {
    case GamePacketVerdict::OK: return "ok";
    case GamePacketVerdict::SHORT_HEADER: return "short header";
    case GamePacketVerdict::TRUNCATED: return "truncated";
    case GamePacketVerdict::BAD_RECORD: return "record beyond its limits";
    case GamePacketVerdict::ENTITY_UPDATES: return "entity updates";
    case GamePacketVerdict::TRAILING_BYTES: return "trailing bytes";
    }
    return "?";
}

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
