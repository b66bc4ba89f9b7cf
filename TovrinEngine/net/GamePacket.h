#pragma once
// The items of a game packet that the transport layer reads itself:
// template-table entries (section 0), packet acknowledgements (section 2),
// method calls (section 3: u32 reliable sequence, 0 for unreliable, then the
// NetMessage) and text records (section 4, UnicodeTextRecord.h, its value
// the text sequence). Entity updates (section 1) belong to the entity
// replication on top; a packet that carries any is refused here.
//
// ParseGamePacket reads a whole packet from a peer. The bytes are not
// trusted: every read is bounded by the packet's length, and a packet that
// ends early, carries a record beyond its limits or has bits of another
// packet behind its last item is refused as a whole. Engine thread (any
// thread may parse its own copy).

#include "core/text/UnicodeTextRecord.h"
#include "net/NetMessage.h"
#include "net/PacketReader.h"
#include "net/PacketWriter.h"

#include <vector>

struct ReceivedCall {
    uint32_t sequence = 0;
    NetMessage message;
};

struct ReceivedTemplate {
    uint8_t index = 0;
    uint8_t guid[16] = {};
};

struct GamePacketContents {
    PacketReader header;
    std::vector<ReceivedTemplate> templates;
    std::vector<uint16_t> acks;
    std::vector<ReceivedCall> calls;
    std::vector<UnicodeTextRecord> texts;
};

enum class GamePacketVerdict {
    OK,
    SHORT_HEADER,    // fewer bytes than a header, or more than a packet
    TRUNCATED,       // an item runs past the packet's end
    BAD_RECORD,      // an argument record or text beyond its limits
    ENTITY_UPDATES,  // carries entity updates, not read at this level
    TRAILING_BYTES,  // whole bytes left behind the last item
};

GamePacketVerdict ParseGamePacket(const uint8_t* bytes, uint32_t size, GamePacketContents& out);
const char* GamePacketVerdictName(GamePacketVerdict verdict);

// Section 3 and 4 items, written between the writer's rollback pair.
void WriteCallItem(PacketWriter& writer, uint32_t sequence, const NetMessage& message);
void WriteTextItem(PacketWriter& writer, const UnicodeTextRecord& record);
