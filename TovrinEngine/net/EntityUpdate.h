#pragma once
// EntityUpdate: one change of a replicated entity, passed by value from the
// application thread to the multiplayer engine (the server's updates) and
// back (the updates a client received).
//
// Flags: 1 state (the changed-field mask and the snapshot follow), 2
// destroy, 4 create (the creation part follows), 1 + 2 + 8 tear off (the last
// state; the entity stays on the client as a local entity), 0x80 only
// relevant to its owner (sent to the owning peer only; server side).

#include "core/ids/GUID.h"
#include "net/PropertySnapshot.h"

#include <cstdint>

enum EntityUpdateFlag : uint8_t {
    ENTITYUPDATE_STATE = 1,
    ENTITYUPDATE_DESTROY = 2,
    ENTITYUPDATE_CREATE = 4,
    ENTITYUPDATE_TEAR_OFF = 1 | 2 | 8,
    ENTITYUPDATE_OWNER_RELEVANT = 0x80,
};

struct EntityUpdate {
    static constexpr uint16_t kNoId = 2047;

    uint16_t id = kNoId;
    uint32_t version = 0;
    uint8_t flags = 0;
    // Client: the local time of the update in microseconds.
    uint64_t time = 0;
    // Creation part.
    uint8_t templateIndex = 0;
    uint8_t creationVersion = 0;
    GUID templateGuid;
    uint16_t parentId = kNoId;  // kNoId: the scene root
    uint8_t isOwner = 0;        // the receiving peer owns the entity
    // 0 when the server's own player owns it.
    uint32_t ownerPeer = 0;
    // Bits 0 to 50: the property indices. The immediate mask is not sent.
    uint64_t changedMask = 0;
    uint64_t immediateMask = 0;
    // The fields that may be sent to the owning peer.
    uint64_t ownerMask = ~uint64_t(0);
    PropertySnapshot snapshot;

    bool Creates() const { return (flags & ENTITYUPDATE_CREATE) != 0; }
    bool Destroys() const { return (flags & ENTITYUPDATE_DESTROY) != 0; }
    bool HasState() const { return (flags & ENTITYUPDATE_STATE) != 0; }
    bool TearsOff() const { return (flags & ENTITYUPDATE_TEAR_OFF) == ENTITYUPDATE_TEAR_OFF; }
};
