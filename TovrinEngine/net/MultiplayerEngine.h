#pragma once
// MultiplayerEngine: runs a multiplayer session next to the game, on its own
// thread "MultiplayerEngine". The application thread drives it with commands
// (Host, Join, Disconnect, method calls, chat, the send pass) and empties its
// callback queue once per frame (ProcessMessages), which turns the results
// into calls of the MultiplayerDelegate. The engine thread owns the peers,
// the template table and the time syncs, and talks to the network only
// through its NetworkSession, whose reports it receives as the
// NetworkSessionListener. The threads share nothing but the two queues.
//
// Reliable method calls and text records carry per-peer sequence numbers. The
// sender sends every unacknowledged one in each send pass; the receiver takes
// only the next in sequence and acknowledges the last it took in the header
// of each packet it sends. So each arrives exactly once and in order over a
// link that loses, repeats and reorders packets. Unreliable calls go once.
//
// Commands (application thread to engine thread):
//   8 reset peers, 9 host {u32 port}, 10 join {u32 port, u32 second port,
//   name}, 11 leave {u8 force}, 12 connection verdict {u32 peer, u8}, 14 call
//   {u32 peer, NetMessage, u8 reliable}, 15 chat {u32 n, n UTF-16, u8 flag},
//   13 entity update {EntityUpdate}, 16 synchronise {u32 peer}, 17 send pass
//   {u64 update time}, 18 network parameters {6 x u32}.
// Callbacks (engine thread to application thread):
//   8 hosted, 9 joined, 10 disconnected {u32 result}, 11 connecting,
//   12 connected, 13 ready {u32 peer}, 14 player gone {u32 peer, u32 reason},
//   15 method call {u32 peer, NetMessage}, 16 chat {u32 value, u32 name
//   length, u32 text length, name, UTF-16 text, u8 type}, 17 entity update
//   {EntityUpdate} (client), 18 multiplayer id free {u16} (server), 19 update
//   complete {u64 time}, 20-23 lobby reports.
//
// Entity replication (server): every stored update takes the entity's next
// version, and the engine keeps per multiplayer id the version at which its
// creation, destruction, state and each field last changed. Each send pass
// gives every synchronising peer the entities whose current version it has
// not acknowledged, with only the fields changed since its acknowledged
// version; a peer's acknowledged version grows when it acknowledges the
// packet that carried it, so a lost packet needs no retransmission of its
// own. A destroyed entity's id is freed once every peer acknowledged the
// destruction. A client filters repeated creations and late updates behind a
// destruction and passes the rest on (callback 17).

#include "core/text/UnicodeTextRecord.h"
#include "core/threads/CommandQueue.h"
#include "core/threads/CommandThread.h"
#include "net/EntityUpdate.h"
#include "net/NetConstants.h"
#include "net/NetMessage.h"
#include "net/NetworkSession.h"
#include "net/PacketWriter.h"
#include "net/TemplateGuidTable.h"
#include "net/TimeSync.h"

#include <atomic>
#include <bitset>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class MultiplayerDelegate;
class PacketReader;
struct EntityUpdateItem;
class Player;

class MultiplayerEngine : public CommandThread, public NetworkSessionListener {
public:
    enum Command : uint32_t {
        COMMAND_RESET = 8,
        COMMAND_HOST = 9,
        COMMAND_JOIN = 10,
        COMMAND_LEAVE = 11,
        COMMAND_VERDICT = 12,
        COMMAND_ENTITY_UPDATE = 13,
        COMMAND_CALL = 14,
        COMMAND_CHAT = 15,
        COMMAND_SYNCHRONIZE = 16,
        COMMAND_SEND_PASS = 17,
        COMMAND_NETWORK_PARAMS = 18,
    };
    enum Callback : uint32_t {
        CALLBACK_HOSTED = 8,
        CALLBACK_JOINED = 9,
        CALLBACK_DISCONNECTED = 10,
        CALLBACK_CONNECTING = 11,
        CALLBACK_CONNECTED = 12,
        CALLBACK_READY = 13,
        CALLBACK_PLAYER_GONE = 14,
        CALLBACK_METHOD_CALL = 15,
        CALLBACK_CHAT = 16,
        CALLBACK_ENTITY_UPDATE = 17,
        CALLBACK_FREE_ID = 18,
        CALLBACK_UPDATE_TIME = 19,
        CALLBACK_LOBBY_UPDATED = 20,
        CALLBACK_LOBBY_JOIN_REQUESTED = 21,
        CALLBACK_LOBBY_START_REQUEST = 22,
        CALLBACK_LOBBY_ERROR = 23,
    };
    enum class SessionMode : uint32_t { NONE = 0, SERVER = 1, CLIENT = 2 };

    static constexpr uint32_t kQueueBytes = 512000;
    static constexpr int kWaitMilliseconds = 50;
    static constexpr uint32_t kRingRecords = 100;
    static constexpr uint32_t kMaxChatUnits = 127;
    // Warnings about one peer: at most this many lines per window, then a count.
    static constexpr uint32_t kWarningsPerWindow = 5;
    static constexpr uint64_t kWarningWindowUs = 10000000;

    // The engine drives the session on its thread; the session outlives the engine.
    explicit MultiplayerEngine(NetworkSession& session);
    // Stops the thread when it runs.
    ~MultiplayerEngine() override;

    // The clock of the engine thread in microseconds (the steady clock unless
    // set). Before Start.
    void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
    // Called from ProcessMessages; null: results are only logged.
    void SetDelegate(MultiplayerDelegate* delegate) { delegate_ = delegate; }
    // The port hosted and joined when none is given (the settings' "Port";
    // kDefaultNetPort until set). Application thread.
    void SetConfiguredPort(uint16_t port) { configuredPort_ = port ? port : kDefaultNetPort; }
    uint16_t GetConfiguredPort() const { return configuredPort_; }

    // --- application thread -----------------------------------------------------------------
    // port 0: the configured port.
    void Host(uint16_t port);
    // host null: "localhost". port and secondPort 0: the configured port.
    void Join(const char* host, uint16_t port, uint16_t secondPort = 0);
    void Disconnect(bool force);
    void SetNetworkParams(const uint32_t params[6]);
    // text: UTF-16, count units (at most 127 are sent). Shows the own line at once.
    void SendChatMessage(uint32_t flag, const uint16_t* text, uint32_t count);
    // player: the local player (its peer is the first peer) or a remote player.
    void SendMethodCall(const Player* player, const NetMessage& message, bool reliable);
    void SynchronizePlayer(const Player* player);
    // One send pass at this update time (the network tick).
    void FlushReplication(uint64_t updateTimeUs);
    // A server's change of one of its entities (command 13); nothing without
    // a server session.
    void PostEntityUpdate(const EntityUpdate& update);
    // Empties the callback queue into delegate calls. Once per frame.
    void ProcessMessages();

    bool IsMultiplayerGame() const { return mode_ != SessionMode::NONE; }
    bool IsServer() const { return mode_ == SessionMode::SERVER; }
    bool IsClient() const { return mode_ == SessionMode::CLIENT; }
    bool HasAuthority() const { return mode_ != SessionMode::CLIENT; }
    bool IsInSession() const { return inSession_ == 1; }
    // The remote players' seats before anyone joined: count at most 1 (peer
    // id 1). Every peer a server takes is a remote player with its own
    // replication: it takes a seat whose peer left (its peer id becomes the
    // newcomer's), else a new seat is added.
    void InitRemotePlayers(uint32_t count);
    Player* GetLocalPlayer() { return localPlayer_.get(); }
    // The index-th seat (0 the first); null past the last.
    Player* GetRemotePlayer(uint32_t index);
    // The server's update time of the last complete update, local clock.
    uint64_t GetReceivedUpdateTimeUs() const { return receivedUpdateTimeUs_; }

    // Lobby operations: this transport has no lobby; they change nothing and
    // answer fixed values.
    void LobbyCreatePrivate() {}
    void LobbyAcceptJoinRequest() {}
    void LobbyLeave() {}
    void LobbySetReady(bool) {}
    void LobbySetSkill(uint32_t) {}
    void LobbyInviteFriend() {}
    void LobbySwitchSides() {}
    void LobbyAutoMatch(uint32_t, uint32_t) {}
    void LobbyStopAutoMatch() {}
    uint32_t LobbyTeamToMemberID(uint32_t) const { return 0; }
    const char* LobbyGetMemberName(uint32_t) const { return nullptr; }
    int32_t LobbyGetMemberAvatar(uint32_t) const { return -1; }
    int32_t LobbyGetMemberSkill(uint32_t) const { return -1; }
    bool LobbyGetMemberReady(uint32_t) const { return false; }

    // --- statistics (any thread) ----------------------------------------------------------
    // Received packets refused as short, oversized, truncated, beyond the
    // record limits, or stamped with a time outside the peer's clock.
    uint64_t GetRefusedPackets() const { return refusedPackets_.load(std::memory_order_relaxed); }
    // Received packets dropped as repeats of one taken before.
    uint64_t GetRepeatedPackets() const { return repeatedPackets_.load(std::memory_order_relaxed); }
    uint64_t GetSentPackets() const { return sentPackets_.load(std::memory_order_relaxed); }
    // Entity updates read from accepted packets.
    uint64_t GetReceivedEntityUpdates() const { return receivedUpdates_.load(std::memory_order_relaxed); }
    // Entity updates a client passed on to the application thread (after the filter).
    uint64_t GetPostedEntityUpdates() const { return postedUpdates_.load(std::memory_order_relaxed); }
    // Warnings about peers held back by the per-peer limit (counted in their count lines).
    uint64_t GetHeldWarnings() const { return heldWarnings_.load(std::memory_order_relaxed); }

    // --- NetworkSessionListener (engine thread) --------------------------------------------
    void OnHostStarted() override;
    uint32_t OnSessionError(uint32_t error) override;
    void OnJoinStarted() override;
    void OnPeerConnecting(int32_t peer) override;
    void OnPeerConnected(int32_t peer) override;
    void OnPeerDisconnected(int32_t peer, uint32_t reason) override;
    void OnPacketReceived(int32_t peer, const uint8_t* data, uint32_t size, uint32_t kind) override;
    void OnChatReceived(uint32_t value, const char* name, const uint16_t* text) override;
    void OnLobbyUpdated() override;
    void OnLobbyJoinRequested() override;
    void OnLobbyGameStartRequest(uint8_t value) override;
    void OnLobbyError(uint32_t error) override;

protected:
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;
    void Run() override;

private:
    enum class Role : uint32_t { NONE = 0, SERVER = 1, CLIENT = 2 };
    enum class State : uint32_t { NONE = 0, RUNNING = 1, CLOSING = 2 };

    struct SentPacket {
        uint16_t id = 0;
        std::vector<PacketAck> acks;
    };
    struct QueuedCall {
        uint32_t sequence = 0;
        NetMessage message;
    };
    static constexpr uint32_t kIds = 2048;
    static constexpr uint32_t kFields = PropertySnapshot::kMaxFields;

    // The server's record of one multiplayer id.
    struct ReplicationState {
        uint32_t current = 0;
        uint32_t next = 1;
        uint32_t creation = 0;
        uint32_t destroy = 0;
        uint32_t state = 0;
        uint32_t fields[kFields] = {};
        uint8_t templateIndex = 0;
        GUID templateGuid;
        uint16_t parentId = EntityUpdate::kNoId;
        uint32_t ownerPeer = 0;
        uint64_t ownerMask = ~uint64_t(0);
        PropertySnapshot snapshot;
        bool ownerRelevant = false;
        bool tornOff = false;

        bool NeverCreated() const { return creation == 0; }
        bool Destroyed() const { return destroy != 0 && destroy >= creation; }
    };
    // What a peer has of the entities (server) or last received of them (client).
    struct PeerEntities {
        uint32_t acked[kIds] = {};
        uint8_t templateOf[kIds] = {};
        std::bitset<256> templatesAcked;
        std::bitset<kIds> unsynced;
        uint8_t lastFlags[kIds] = {};
        uint8_t lastTemplate[kIds] = {};
    };

    // What one peer made this side warn about: a few lines per window, then
    // one line with the count of the rest, so a peer cannot flood the log.
    struct WarningBudget {
        uint64_t windowStartUs = 0;
        uint32_t printed = 0;
        uint64_t held = 0;
    };

    struct PeerRecord {
        int32_t id = -1;
        WarningBudget warnings;
        std::unique_ptr<PeerEntities> entities = std::make_unique<PeerEntities>();
        uint32_t packetsSent = 0;
        uint32_t syncState = PLAYERSYNCSTATE_NONE;
        uint16_t nextPacketId = 1;
        TimeSync timeSync;
        uint64_t lastUpdateTimeUs = ~0ull;
        uint32_t partsReceived = 0;
        uint32_t partsExpected = 0;
        SentPacket ring[kRingRecords];
        uint32_t ringTail = 0;
        uint32_t ringHead = 0;
        uint32_t nextCallSequence = 0;
        uint32_t lastCallReceived = 0;
        uint32_t lastCallAcked = 0;
        uint32_t nextTextSequence = 0;
        uint32_t lastTextReceived = 0;
        uint32_t lastTextAcked = 0;
        // Ids of the packets received last: a repeated datagram is dropped.
        uint16_t recentIds[64] = {};
        uint32_t recentCount = 0;
        std::vector<uint16_t> acksToSend;
        std::vector<NetMessage> unreliableCalls;
        std::deque<QueuedCall> reliableCalls;
        std::deque<UnicodeTextRecord> texts;
    };

    // Engine thread.
    uint64_t Now() const;
    PeerRecord* FindPeer(int32_t id);
    void ResetPeers();
    void Leave(bool force);
    void QueueCall(int32_t peer, const NetMessage& message, bool reliable);
    void QueueText(const uint16_t* text, uint32_t count);
    void SendPass(uint64_t updateTimeUs);
    void SendPeer(PeerRecord& peer, uint64_t updateTimeUs);
    void FinishAndSend(PeerRecord& peer, PacketWriter& writer);
    template <class WriteItem>
    void WriteItem(PeerRecord& peer, PacketWriter& writer, WriteItem&& write);
    void ReceiveGamePacket(PeerRecord& peer, const uint8_t* data, uint32_t size);
    void ProcessAck(PeerRecord& peer, uint16_t packetId);
    // Entity replication (engine thread).
    void StoreUpdate(const EntityUpdate& update);
    void Reevaluate(uint16_t id);
    void ReevaluateAll();
    void SendEntities(PeerRecord& peer, PacketWriter& writer);
    void SendState(PeerRecord& peer, PacketWriter& writer, uint16_t id, int depth);
    // After a call item: the entities its arguments name whose creation the peer lacks.
    void SendCallWithReferences(PeerRecord& peer, PacketWriter& writer, uint16_t sequence, const NetMessage& message);
    void SendCallReferences(PeerRecord& peer, PacketWriter& writer, const NetMessage& message);
    bool BuildItem(const PeerRecord& peer, uint16_t id, EntityUpdateItem& item);
    void ReceiveUpdate(PeerRecord& peer, const EntityUpdateItem& item, uint64_t localTime);
    void RefusePacket(PeerRecord& peer, const char* why);
    void WarnPeer(PeerRecord& peer, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The count line of the warnings held back in the peer's last window.
    void FlushPeerWarnings(PeerRecord& peer);
    template <class... T>
    void PostCallback(uint32_t id, const T&... values);
    bool BeginCallback(uint32_t id, uint32_t payloadBytes);

    // Application thread.
    Player* FindPlayer(int32_t peer);
    // The player of a peer the server took: its own, a free seat, or a new one.
    Player* SeatPlayer(int32_t peer);
    void DispatchCallback(uint32_t id, CommandQueue& reader);

    NetworkSession& session_;
    std::function<uint64_t()> clock_;
    CommandQueue callbacks_;

    // Application thread state.
    MultiplayerDelegate* delegate_ = nullptr;
    uint16_t configuredPort_ = kDefaultNetPort;
    SessionMode mode_ = SessionMode::NONE;
    uint32_t inSession_ = 0;
    std::unique_ptr<Player> localPlayer_;
    std::vector<std::unique_ptr<Player>> remotePlayers_;
    uint64_t receivedUpdateTimeUs_ = 0;

    // Engine thread state.
    std::vector<PeerRecord> peers_;
    TemplateGuidTable templates_;
    bool resetPending_ = false;
    // Inside the session's Join: its errors answer the join.
    bool joining_ = false;
    State state_ = State::NONE;
    Role role_ = Role::NONE;
    uint64_t updateTimeUs_ = 0;
    std::vector<ReplicationState> states_;
    std::bitset<kIds> handledThisPass_;
    std::bitset<kIds> sentInPacket_;
    std::bitset<256> templatesInPacket_;

    std::atomic<uint64_t> refusedPackets_{0};
    std::atomic<uint64_t> sentPackets_{0};
    std::atomic<uint64_t> repeatedPackets_{0};
    std::atomic<uint64_t> receivedUpdates_{0};
    std::atomic<uint64_t> postedUpdates_{0};
    std::atomic<uint64_t> heldWarnings_{0};
};
