#pragma once
// The items of a game packet: template-table entries (section 0), entity
// updates (section 1, below), packet acknowledgements (section 2), method
// calls (section 3: u32 reliable sequence, 0 for unreliable, then the
// NetMessage) and text records (section 4, UnicodeTextRecord.h, its value
// the text sequence).
//
// An entity update: 11 bits multiplayer id, 4 bits flags; with the create
// flag 8 bits template index, 8 bits creation version, 11 bits parent id
// (2047: the scene root), 1 bit is-owner; with the state flag the changed
// fields' mask as a presence byte (bit k: byte k of the 64-bit mask follows,
// k = 0 to 6) and those bytes, then the snapshot: 1 bit long form, its
// length L in 11 bits (long form) or 7 bits, and the L bits of the changed
// fields, which the entity's property set reads.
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

struct EntityUpdateItem {
    enum Flag : uint8_t { FLAG_STATE = 1, FLAG_DESTROY = 2, FLAG_CREATE = 4, FLAG_TEAR_OFF = 8 };
    static constexpr uint16_t kNoId = 2047;
    static constexpr uint32_t kMaxFields = 51;
    static constexpr uint32_t kMaxSnapshotBits = 2047;

    uint16_t id = kNoId;  // 0 to 2046
    uint8_t flags = 0;    // low 4 bits
    // With FLAG_CREATE.
    uint8_t templateIndex = 0;
    uint8_t creationVersion = 0;
    uint16_t parentId = kNoId;
    bool isOwner = false;
    // With FLAG_STATE: the changed fields (bits 0 to 50) and their bits.
    uint64_t changedMask = 0;
    uint16_t snapshotBits = 0;
    uint8_t snapshot[256] = {};
};

struct GamePacketContents {
    PacketReader header;
    std::vector<ReceivedTemplate> templates;
    std::vector<EntityUpdateItem> updates;
    std::vector<uint16_t> acks;
    std::vector<ReceivedCall> calls;
    std::vector<UnicodeTextRecord> texts;
};

enum class GamePacketVerdict {
    OK,
    SHORT_HEADER,    // fewer bytes than a header
    OVERSIZED,       // more bytes than a packet
    TRUNCATED,       // an item runs past the packet's end
    BAD_RECORD,      // an argument record, text or entity update beyond its limits
    TRAILING_BYTES,  // whole bytes left behind the last item
};

GamePacketVerdict ParseGamePacket(const uint8_t* bytes, uint32_t size, GamePacketContents& out);
const char* GamePacketVerdictName(GamePacketVerdict verdict);

// Section 1, 3 and 4 items, written between the writer's rollback pair. An
// entity update no reader would take (an id past 2046, a parent past 2047,
// a mask beyond 51 fields, a snapshot over 2047 bits) is not written: false.
bool WriteEntityUpdateItem(PacketWriter& writer, const EntityUpdateItem& update);
void WriteCallItem(PacketWriter& writer, uint32_t sequence, const NetMessage& message);
void WriteTextItem(PacketWriter& writer, const UnicodeTextRecord& record);
