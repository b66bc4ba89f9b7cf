/*
 * Fixes the numeric values of the network module's error, lobby, chat, player-sync and packet
 * kinds, together with a few limits and defaults.
 */
#pragma once
// The network module's constants as scripts see them.

#include <cstdint>

// Zero is the success value that the session callbacks test for. A client refused by its host gets
// NETERROR_REJECTED as the disconnect reason.
enum NetError : uint32_t {
    NETERROR_OK = 0,
    NETERROR_INVALID_ADDRESS = 1,
    NETERROR_PORT_IN_USE = 2,
    NETERROR_TIMEOUT = 3,
    NETERROR_REJECTED = 4,
    NETERROR_INPROGRESS = 5,
    NETERROR_INVALIDSTATE = 6,
    NETERROR_NOT_SUPPORTED = 7,
    NETERROR_UNRECOVERABLE = 8,
};

// ELOBBYMEMBERID_MAX is one past the last member, so it doubles as the member count.
enum LobbyMemberId : uint32_t { ELOBBYMEMBERID_SELF = 0, ELOBBYMEMBERID_PEER = 1, ELOBBYMEMBERID_MAX = 2 };
enum LobbyTeam : uint32_t { ELOBBYTEAM_SQUAD = 0, ELOBBYTEAM_TOWERS = 1, ELOBBYTEAM_ANY = 2 };

// Values run from 0 without gaps, so ECHATENTRYTYPE_MAX equals the number of entry kinds.
enum ChatEntryType : uint32_t {
    ECHATENTRYTYPE_HOST_MSG = 0,
    ECHATENTRYTYPE_PEER_MSG = 1,
    ECHATENTRYTYPE_PEER_JOINS = 2,
    ECHATENTRYTYPE_PEER_LEAVES = 3,
    ECHATENTRYTYPE_SWITCHED_SIDES = 4,
    ECHATENTRYTYPE_MAX = 5,
};

inline constexpr uint32_t REPLICATEMETHOD_NOLOG = 1;
inline constexpr int LOBBY_MIN_SKILL = 800;
inline constexpr int LOBBY_MAX_SKILL = 3000;
inline constexpr int LOBBY_DEFAULT_SKILL = 1200;
inline constexpr float STATE_UPDATE_LAG_S = 0.2f;

enum PlayerSyncState : uint32_t {
    PLAYERSYNCSTATE_NONE = 0,
    PLAYERSYNCSTATE_READY_TO_SYNC = 1,
    PLAYERSYNCSTATE_SYNCING = 2,
    PLAYERSYNCSTATE_READY = 3,
};

// Kinds of packets a transport carries for the engine.
enum NetPacketKind : uint32_t {
    NETPACKET_GAME = 0,
    NETPACKET_TIME_SYNC = 1,
};

// The port hosted and joined when none is given.
inline constexpr uint16_t kDefaultNetPort = 9876;
