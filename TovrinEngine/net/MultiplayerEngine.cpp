/*
 * Runs a multiplayer session on an engine thread and couples it to the application thread through
 * two queues. Commands posted by the application end up in HandleMessage; what the session reports
 * travels back through PostCallback, and ProcessMessages hands it to the delegate. Peers, role_,
 * state_ and the entity states are worked on by the engine thread, while mode_, inSession_ and the
 * player seats change on the application thread. A server gives each entity change a version, and
 * each send pass offers a peer what is newer than the version it acknowledged, so a lost packet is
 * made good by a later pass.
 */
#include "net/MultiplayerEngine.h"

#include "core/base/GameConsole.h"
#include "core/profiler/Profiler.h"
#include "net/GamePacket.h"
#include "net/MultiplayerDelegate.h"
#include "net/Player.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kChannel = CHANNEL_NET;
// Parents and referenced entities go first; a chain deeper than this (a
// cycle a broken scene could make) is cut.
constexpr int kMaxDependencyDepth = 16;
// A thread sharing its counter with the profiler's owner (Profiler.h).
constexpr int kProfilerSharedMode = 2;

// A steady clock does not jump when the system time is set. The pass length and the warning window
// are differences of two readings and rely on that.
uint64_t SteadyMicroseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// The session is held by reference and used by the engine thread, so it has to outlive this
// object. The local player gets peer id -1, the id the session reports further down ignore, and it
// is kept out of remotePlayers_, so FindPlayer cannot return it.
MultiplayerEngine::MultiplayerEngine(NetworkSession& session)
    : CommandThread("MultiplayerEngine", kQueueBytes, false, kWaitMilliseconds), session_(session),
      clock_(SteadyMicroseconds), callbacks_(kQueueBytes), localPlayer_(std::make_unique<Player>(true, -1))
{
}

MultiplayerEngine::~MultiplayerEngine()
{
    // The engine thread works on peers_ and callbacks_, which are destroyed right after this body,
    // so it has to be stopped here.
    if (IsRunning()) {
        PostMessage(COMMAND_RESET);
        Stop();
    }
}

uint64_t MultiplayerEngine::Now() const
{
    return clock_();
}

// --- application thread ------------------------------------------------------------------------

void MultiplayerEngine::Host(uint16_t port)
{
    // Port 0 selects the configured port. The value is widened to 32 bits because the host command
    // reads a uint32_t back; the types posted and read have to match.
    PostMessageWith(COMMAND_HOST, uint32_t(port ? port : configuredPort_));
}

void MultiplayerEngine::Join(const char* host, uint16_t port, uint16_t secondPort)
{
    // One element more than strncpy may fill, and zeroed, so a host name of 128 characters or
    // longer is cut but still terminated.
    char name[129] = {};
    std::strncpy(name, host ? host : "localhost", 128);
    const uint32_t length = uint32_t(std::strlen(name));
    // Two 4-byte ports, the name and its zero: "localhost" gives 8 + 9 + 1 = 18 bytes. The writes
    // below have to add up to this size and keep the order in which the join command reads them.
    // If no message can be begun, the join is dropped.
    if (!BeginMessage(COMMAND_JOIN, 8 + length + 1))
        return;
    Queue().WriteValue(uint32_t(port ? port : configuredPort_));
    Queue().WriteValue(uint32_t(secondPort ? secondPort : configuredPort_));
    Queue().Write(name, length + 1);
    EndMessage();
}

void MultiplayerEngine::Disconnect(bool force)
{
    // Three values are in use: 0 for no session, 1 for in session, 2 for leaving. Set at once, the
    // 2 makes the tests for 1 drop calls, updates and player reports still waiting in the callback
    // queue, until CALLBACK_DISCONNECTED brings it back to 0.
    inSession_ = 2;
    PostMessageWith(COMMAND_LEAVE, uint8_t(force ? 1 : 0));
}

void MultiplayerEngine::SetNetworkParams(const uint32_t params[6])
{
    // Six values of four bytes make the 24.
    if (BeginMessage(COMMAND_NETWORK_PARAMS, 24)) {
        Queue().Write(params, 24);
        EndMessage();
    }
}

void MultiplayerEngine::SendChatMessage(uint32_t flag, const uint16_t* text, uint32_t count)
{
    // Nothing is sent or echoed for a null or empty text.
    if (!text || count == 0)
        return;
    // The cut also protects the fixed buffers on both threads. The echo line below holds 256
    // units, two of them the prefix and one the closing zero, so kMaxChatUnits must not exceed
    // 253.
    count = std::min(count, kMaxChatUnits);
    // Count, units and one byte of flag: ten units make 4 + 20 + 1 = 25 bytes.
    if (BeginMessage(COMMAND_CHAT, 4 + count * 2 + 1)) {
        Queue().WriteValue(count);
        Queue().Write(text, count * 2);
        Queue().WriteValue(uint8_t(flag));
        EndMessage();
    }
    // The sender's own line is shown directly, in this call, and does not wait for the engine
    // thread. It appears even when no session is running, and also for a nonzero flag, which the
    // engine thread does not pass on to the peers.
    if (delegate_) {
        uint16_t line[256] = {':', ' '};
        std::memcpy(line + 2, text, count * 2);
        delegate_->OnChatMessage(flag, ECHATENTRYTYPE_HOST_MSG, line);
    }
}

void MultiplayerEngine::SendMethodCall(const Player* player, const NetMessage& message, bool reliable)
{
    // Calls made outside a session, or while leaving one, are dropped here without a message.
    if (inSession_ != 1 || !player)
        return;
    // Peer 0 tells QueueCall to take the first peer. On a client, whose player is the local one,
    // that is the connection to the server.
    const uint32_t peer = player->IsLocal() ? 0u : uint32_t(player->GetPeerId());
    PostMessageWith(COMMAND_CALL, peer, message, uint8_t(reliable ? 1 : 0));
}

void MultiplayerEngine::SynchronizePlayer(const Player* player)
{
    if (mode_ == SessionMode::SERVER && inSession_ == 1 && player)
        PostMessageWith(COMMAND_SYNCHRONIZE, uint32_t(player->GetPeerId()));
}

void MultiplayerEngine::FlushReplication(uint64_t updateTimeUs)
{
    // The pass goes through the same queue as the entity updates, so updates to be part of it have
    // to be posted before this call.
    PostMessageWith(COMMAND_SEND_PASS, updateTimeUs);
}

void MultiplayerEngine::PostEntityUpdate(const EntityUpdate& update)
{
    // Ids index the per-id tables, so kNoId and anything above it must not get through. On a
    // client, or outside a running session, the update is dropped.
    if (mode_ == SessionMode::SERVER && inSession_ == 1 && update.id < EntityUpdate::kNoId)
        PostMessageWith(COMMAND_ENTITY_UPDATE, update);
}

void MultiplayerEngine::InitRemotePlayers(uint32_t count)
{
    // The players are destroyed here, so pointers obtained earlier from GetRemotePlayer or
    // FindPlayer become invalid.
    remotePlayers_.clear();
    // At most one seat is made ahead of time, with peer id 1; further seats are added by
    // SeatPlayer as peers connect.
    count = std::min(count, 1u);
    for (uint32_t i = 0; i < count; ++i)
        remotePlayers_.push_back(std::make_unique<Player>(false, int32_t(i + 1)));
}

Player* MultiplayerEngine::GetRemotePlayer(uint32_t index)
{
    return index < remotePlayers_.size() ? remotePlayers_[index].get() : nullptr;
}

Player* MultiplayerEngine::SeatPlayer(int32_t peer)
{
    // A peer that already has a seat keeps it, so seating the same peer twice makes no second
    // player.
    if (Player* player = FindPlayer(peer))
        return player;
    // A seat whose peer left goes to the newcomer: a player who rejoins (a
    // new peer id) takes back the first free seat and what it owns.
    for (auto& player : remotePlayers_)
        if (!player->IsConnected()) {
            // The Player object stays and just changes its peer id, so pointers the game holds to
            // it remain valid, and from now on they stand for the newcomer.
            player->SetPeerId(peer);
            return player.get();
        }
    // The vector holds pointers to the players, so growing it does not move the existing Player
    // objects.
    remotePlayers_.push_back(std::make_unique<Player>(false, peer));
    return remotePlayers_.back().get();
}

Player* MultiplayerEngine::FindPlayer(int32_t peer)
{
    // Seats whose peer has left are searched too: they keep their peer id until someone else takes
    // them. That lets a late report about a departed peer still find its player. Callers have to
    // expect null for an unknown peer.
    for (auto& player : remotePlayers_)
        if (player->GetPeerId() == peer)
            return player.get();
    return nullptr;
}

void MultiplayerEngine::ProcessMessages()
{
    // Empties the queue in one call, in the order it was filled. Messages with an id below
    // CALLBACK_HOSTED are taken out and not dispatched. The engine thread waits in BeginCallback
    // while the queue is full, so the application has to call this regularly.
    while (callbacks_.BeginRead()) {
        const uint32_t id = callbacks_.CurrentId();
        if (id >= CALLBACK_HOSTED)
            DispatchCallback(id, callbacks_);
        callbacks_.EndRead();
    }
}

// Each case has to read its values with the types and in the order the engine thread wrote them.
// The session state kept for the application changes before the delegate is called, so the
// delegate already sees the new state.
void MultiplayerEngine::DispatchCallback(uint32_t id, CommandQueue& reader)
{
    uint32_t value = 0;
    switch (id) {
    case CALLBACK_HOSTED:
        reader.ReadValue(value);
        // A failed request leaves mode_ and inSession_ as they are. A second Host during a running
        // session is answered with NETERROR_INVALIDSTATE and must not disturb that session.
        if (value == NETERROR_OK) {
            mode_ = SessionMode::SERVER;
            inSession_ = 1;
        }
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: hosted (result %u)", value);
        if (delegate_)
            delegate_->OnGameHosted(value);
        return;
    case CALLBACK_JOINED:
        reader.ReadValue(value);
        if (value == NETERROR_OK) {
            mode_ = SessionMode::CLIENT;
            inSession_ = 1;
        }
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: joined (result %u)", value);
        if (delegate_)
            delegate_->OnGameJoined(value);
        return;
    case CALLBACK_DISCONNECTED:
        reader.ReadValue(value);
        mode_ = SessionMode::NONE;
        inSession_ = 0;
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: session ended (reason %u)", value);
        if (delegate_)
            delegate_->OnGameDisconnected(value);
        // The seats are kept and merely marked free, after the delegate has run, so during its
        // call it can still tell who was connected. In a later session SeatPlayer hands the same
        // players out again.
        for (auto& player : remotePlayers_)
            player->SetConnected(false);
        receivedUpdateTimeUs_ = 0;
        return;
    case CALLBACK_CONNECTING: {
        reader.ReadValue(value);
        // Refusal is the default: without a delegate, on a client or while leaving, the peer is
        // turned away. The verdict is posted in every case, since the session waits for an answer
        // about this peer.
        bool verdict = false;
        if (inSession_ == 1)
            verdict = mode_ == SessionMode::SERVER && delegate_ ? delegate_->OnPlayerConnecting(int32_t(value)) : false;
        PostMessageWith(COMMAND_VERDICT, value, uint8_t(verdict ? 1 : 0));
        return;
    }
    case CALLBACK_CONNECTED: {
        reader.ReadValue(value);
        // A server gives the peer a seat, so the player is never null there. Otherwise the peer is
        // just looked up, and the delegate may receive null.
        Player* player = mode_ == SessionMode::SERVER ? SeatPlayer(int32_t(value)) : FindPlayer(int32_t(value));
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: peer %d connected", int(value));
        if (player)
            player->SetConnected(true);
        if (inSession_ == 1 && delegate_)
            delegate_->OnPlayerConnected(player);
        return;
    }
    case CALLBACK_READY:
        reader.ReadValue(value);
        if (inSession_ == 1 && delegate_)
            delegate_->OnPlayerReady(FindPlayer(int32_t(value)));
        return;
    case CALLBACK_PLAYER_GONE: {
        uint32_t reason = 0;
        reader.ReadValue(value);
        reader.ReadValue(reason);
        Player* player = FindPlayer(int32_t(value));
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: peer %d left (reason %u)", int(value), reason);
        if (player)
            player->SetConnected(false);
        // Not tied to inSession_, so departures are still reported while the session is closing.
        // The player may be null when the peer never had a seat.
        if (delegate_)
            delegate_->OnPlayerDisconnected(player, reason);
        return;
    }
    case CALLBACK_METHOD_CALL: {
        NetMessage message;
        reader.ReadValue(value);
        reader.ReadValue(message);
        if (inSession_ == 1 && delegate_) {
            // On a client the call belongs to the local player, whichever peer id came with it. On
            // a server it belongs to the player of the peer that sent it, which may be null.
            Player* player = mode_ == SessionMode::CLIENT ? localPlayer_.get() : FindPlayer(int32_t(value));
            delegate_->OnReplicatedMethodCall(player, message);
        }
        return;
    }
    case CALLBACK_CHAT: {
        uint32_t nameLength = 0;
        uint32_t textLength = 0;
        reader.ReadValue(value);
        reader.ReadValue(nameLength);
        reader.ReadValue(textLength);
        char name[256] = {};
        uint16_t text[256] = {};
        // Both arrays have 256 elements, so the lengths are cut before they decide how much is
        // read.
        nameLength = std::min(nameLength, 255u);
        textLength = std::min(textLength, 255u);
        reader.Read(name, nameLength);
        reader.Read(text, textLength * 2);
        uint8_t type = 0;
        reader.ReadValue(type);
        // The display line: "name: text" for messages; at most 255 units.
        uint16_t line[256] = {};
        uint32_t at = 0;
        auto append = [&](uint16_t unit) {
            if (at < 255)
                line[at++] = unit;
        };
        // The comparisons with <= here and below depend on the order of the chat entry values, so
        // a new type cannot be inserted without checking them. A peer message from "Ann" with the
        // text "hi" becomes "Ann: hi".
        if (type <= ECHATENTRYTYPE_PEER_LEAVES)
            for (uint32_t i = 0; i < nameLength; ++i)
                append(uint8_t(name[i]));
        // The suffixes are text paths, not finished words. Those for joining and leaving begin
        // with a space to part them from the player's name.
        const char* suffix = type == ECHATENTRYTYPE_PEER_JOINS       ? " System/UI/Menu/Multiplayer/PlayerJoins"
                             : type == ECHATENTRYTYPE_PEER_LEAVES    ? " System/UI/Menu/Multiplayer/PlayerLeaves"
                             : type == ECHATENTRYTYPE_SWITCHED_SIDES ? "System/UI/Menu/Multiplayer/TeamsSwitched"
                                                                     : nullptr;
        if (suffix)
            for (const char* c = suffix; *c; ++c)
                append(uint8_t(*c));
        if (type <= ECHATENTRYTYPE_PEER_MSG) {
            append(':');
            append(' ');
            for (uint32_t i = 0; i < textLength; ++i)
                append(text[i]);
        }
        // An unknown type yields an empty line, and the delegate is still called with it.
        if (type > ECHATENTRYTYPE_SWITCHED_SIDES)
            at = 0;
        line[at] = 0;
        if (delegate_)
            delegate_->OnChatMessage(value, type, line);
        return;
    }
    case CALLBACK_ENTITY_UPDATE: {
        auto update = std::make_unique<EntityUpdate>();
        reader.ReadValue(*update);
        // The update has been read already; if the client has begun leaving since it was posted,
        // it goes no further.
        if (inSession_ == 1 && mode_ == SessionMode::CLIENT && delegate_)
            delegate_->OnEntityUpdate(*update);
        return;
    }
    case CALLBACK_FREE_ID: {
        uint16_t freed = 0;
        reader.ReadValue(freed);
        if (delegate_)
            delegate_->OnMultiplayerIdFreed(freed);
        return;
    }
    // The local time of the latest update whose packets have all arrived; ReceiveGamePacket posts
    // it. It goes back to 0 when the session ends.
    case CALLBACK_UPDATE_TIME: reader.ReadValue(receivedUpdateTimeUs_); return;
    case CALLBACK_LOBBY_UPDATED:
        if (delegate_)
            delegate_->OnLobbyUpdated();
        return;
    case CALLBACK_LOBBY_JOIN_REQUESTED:
        if (delegate_)
            delegate_->OnLobbyJoinRequested();
        return;
    case CALLBACK_LOBBY_START_REQUEST: {
        uint8_t start = 0;
        reader.ReadValue(start);
        if (delegate_)
            delegate_->OnLobbyGameStartRequest(start);
        return;
    }
    case CALLBACK_LOBBY_ERROR:
        reader.ReadValue(value);
        if (delegate_)
            delegate_->OnLobbyError(value);
        return;
    default:
        gConsole.Printf(SEVERITY_ERROR, kChannel, "MultiplayerEngine::ProcessMessages - unknown message id:%u", id);
        return;
    }
}

// --- engine thread: callbacks --------------------------------------------------------------------

bool MultiplayerEngine::BeginCallback(uint32_t id, uint32_t payloadBytes)
{
    // Waits until there is room and never gives up, so a callback is not lost, but the engine
    // thread stands still meanwhile. The warning comes on the first failed try and then on every
    // tenth, roughly every 100 ms at 10 ms a try.
    for (uint32_t tries = 0;; ++tries) {
        if (callbacks_.BeginWrite(id, payloadBytes))
            return true;
        if (tries % 10 == 0)
            gConsole.Printf(SEVERITY_WARNING, kChannel, "MultiplayerEngine Callback queue is causing delay!!!");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The payload size is the sum of the argument sizes: two uint32_t make 8 bytes, no argument makes
// 0. Argument types therefore matter, and callers cast constants to the exact type
// DispatchCallback reads.
template <class... T>
void MultiplayerEngine::PostCallback(uint32_t id, const T&... values)
{
    BeginCallback(id, (0u + ... + uint32_t(sizeof(T))));
    (callbacks_.WriteValue(values), ...);
    callbacks_.EndWrite();
}

// --- engine thread: commands ---------------------------------------------------------------------

void MultiplayerEngine::Run()
{
    // One pass: take in what the network delivered, handle the commands, send the time requests
    // that are due, then carry out a pending reset. The reset comes last because session reports
    // can end a session while peer records are still in use further up the call chain.
    const uint64_t passStart = Now();
    session_.Poll(*this, passStart);
    CommandThread::Run();
    const uint64_t now = Now();
    for (PeerRecord& peer : peers_) {
        TimeSyncPacket request;
        // Each peer's time sync decides by itself when a request is due. It goes out as a packet
        // of its own kind, apart from the send pass.
        if (peer.timeSync.Tick(now, request)) {
            uint8_t bytes[TimeSyncPacket::kBytes];
            request.Encode(bytes);
            session_.Send(peer.id, bytes, TimeSyncPacket::kBytes, NETPACKET_TIME_SYNC);
        }
    }
    SetWaitMode(GetConfiguredWait());
    if (resetPending_)
        ResetPeers();
    // The pass's length, shown with the other threads' counters.
    gProfiler.SetCounterValue(PROFILER_NETTICK_OTHER, float(Now() - passStart) / 1000.0f, kProfilerSharedMode);
}

// Reads have to mirror the writes of the posting method. A command that does not fit the current
// role or state is answered with an error callback where the application waits for a result, and
// is otherwise ignored.
bool MultiplayerEngine::HandleMessage(uint32_t id, CommandQueue& reader)
{
    switch (id) {
    case COMMAND_RESET: ResetPeers(); break;
    case COMMAND_HOST: {
        uint32_t port = 0;
        reader.ReadValue(port);
        // A reset left pending by the session that just ended is done now:
        // done at the end of the pass, it would wipe out this new session.
        if (resetPending_)
            ResetPeers();
        // One session at a time: hosting while hosting or joined is answered and changes nothing.
        if (role_ != Role::NONE) {
            PostCallback(CALLBACK_HOSTED, uint32_t(NETERROR_INVALIDSTATE));
            break;
        }
        // The role is taken before the session is asked, so a failure reported from inside this
        // call finds the role set and is posted as a failed host. The state becomes RUNNING later,
        // in OnHostStarted.
        role_ = Role::SERVER;
        session_.Host(uint16_t(port), *this);
        break;
    }
    case COMMAND_JOIN: {
        uint32_t port = 0;
        uint32_t secondPort = 0;
        char name[129] = {};
        reader.ReadValue(port);
        // The second port is read to get to the name behind it; the session receives the first
        // port.
        reader.ReadValue(secondPort);
        // At most 128 bytes go into a zeroed buffer of 129, so the name stays terminated whatever
        // length was posted.
        reader.Read(name, std::min<uint32_t>(reader.UnreadBytes(), 128));
        if (resetPending_)
            ResetPeers();
        if (role_ != Role::NONE) {
            PostCallback(CALLBACK_JOINED, uint32_t(NETERROR_INVALIDSTATE));
            break;
        }
        // A join the session refuses at once (an address it cannot reach, a
        // socket it cannot open) is answered as a failed join.
        joining_ = true;
        session_.Join(name, uint16_t(port), *this);
        joining_ = false;
        break;
    }
    case COMMAND_LEAVE: {
        uint8_t force = 0;
        reader.ReadValue(force);
        Leave(force != 0);
        break;
    }
    case COMMAND_CALL: {
        uint32_t peer = 0;
        NetMessage message;
        uint8_t reliable = 0;
        reader.ReadValue(peer);
        reader.ReadValue(message);
        reader.ReadValue(reliable);
        QueueCall(int32_t(peer), message, reliable != 0);
        break;
    }
    case COMMAND_CHAT: {
        uint32_t count = 0;
        uint16_t text[kMaxChatUnits] = {};
        uint8_t flag = 0;
        reader.ReadValue(count);
        count = std::min(count, kMaxChatUnits);
        reader.Read(text, count * 2);
        reader.ReadValue(flag);
        // A text with a nonzero flag has been shown locally by SendChatMessage and ends here.
        if (flag == 0)
            QueueText(text, count);
        break;
    }
    case COMMAND_SYNCHRONIZE: {
        uint32_t peerId = 0;
        reader.ReadValue(peerId);
        PeerRecord* peer = FindPeer(int32_t(peerId));
        // This is just a request: the next send pass sends the entities and moves the peer on to
        // SYNCING. Until a peer reaches this state, SendPeer gives it no entities at all.
        if (peer && role_ == Role::SERVER && state_ == State::RUNNING) {
            peer->syncState = PLAYERSYNCSTATE_READY_TO_SYNC;
            gConsole.Printf(SEVERITY_DEBUG, kChannel, "Peer %d PLAYERSYNCSTATE_READY_TO_SYNC", int(peerId));
        }
        break;
    }
    case COMMAND_SEND_PASS: {
        uint64_t time = 0;
        reader.ReadValue(time);
        // What arrived before the pass is taken in first, so a caller that
        // syncs after the pass sees everything delivered until then.
        session_.Poll(*this, Now());
        SendPass(time);
        break;
    }
    case COMMAND_VERDICT: {
        // Only a player the game accepted joins the session.
        uint32_t peer = 0;
        uint8_t verdict = 0;
        reader.ReadValue(peer);
        reader.ReadValue(verdict);
        session_.AnswerConnecting(int32_t(peer), verdict != 0 && role_ == Role::SERVER, *this);
        break;
    }
    case COMMAND_ENTITY_UPDATE: {
        auto update = std::make_unique<EntityUpdate>();
        reader.ReadValue(*update);
        if (role_ == Role::SERVER && state_ == State::RUNNING)
            StoreUpdate(*update);
        break;
    }
    default:  // 18 parameters change nothing here
        break;
    }
    return true;
}

// A binary search, which needs peers_ sorted by id; OnPeerConnected inserts at the right place to
// keep it so. The pointer must not be kept across an insertion or removal in peers_.
MultiplayerEngine::PeerRecord* MultiplayerEngine::FindPeer(int32_t id)
{
    auto found = std::lower_bound(peers_.begin(), peers_.end(), id,
                                  [](const PeerRecord& peer, int32_t key) { return peer.id < key; });
    return found != peers_.end() && found->id == id ? &*found : nullptr;
}

void MultiplayerEngine::ResetPeers()
{
    // The held-back counts live in the peer records, so they are printed before the records go.
    for (PeerRecord& peer : peers_)
        FlushPeerWarnings(peer);
    peers_.clear();
    // The entity versions go as well. StoreUpdate makes a fresh table for the next session, whose
    // peers start with fresh acknowledgements too.
    states_.clear();
    resetPending_ = false;
    state_ = State::NONE;
    role_ = Role::NONE;
}

// A gentle leave with peers present is finished later: the session disconnects them, and
// OnPeerDisconnected posts the end when the last one is gone. With force, or with no peers,
// everything ends here. In each case exactly one CALLBACK_DISCONNECTED answers the command, unless
// the session ends the wait with an error of its own.
void MultiplayerEngine::Leave(bool force)
{
    if (!force) {
        if (role_ == Role::NONE) {
            PostCallback(CALLBACK_DISCONNECTED, uint32_t(NETERROR_INVALIDSTATE));
            return;
        }
        if (state_ != State::RUNNING) {
            // A second gentle leave while the server is still closing is told that the first is in
            // progress. Any other state that is not RUNNING has nothing to leave.
            const bool closingServer = role_ == Role::SERVER && state_ == State::CLOSING;
            PostCallback(CALLBACK_DISCONNECTED, uint32_t(closingServer ? NETERROR_INPROGRESS : NETERROR_INVALIDSTATE));
            return;
        }
        if (!peers_.empty()) {
            state_ = State::CLOSING;
            session_.Disconnect(false);
            return;
        }
    }
    session_.Disconnect(true);
    ResetPeers();
    PostCallback(CALLBACK_DISCONNECTED, uint32_t(NETERROR_OK));
}

void MultiplayerEngine::QueueCall(int32_t peerId, const NetMessage& message, bool reliable)
{
    if (state_ != State::RUNNING)
        return;
    // Peer 0 means the first peer, which on a client is the server. With no peers, the search for
    // id 0 decides, and an unknown peer drops the call.
    PeerRecord* peer = peerId == 0 && !peers_.empty() ? &peers_.front() : FindPeer(peerId);
    if (!peer)
        return;
    if (reliable) {
        // The sequence is raised first, so the first reliable call is numbered one above the
        // counter's start. Sequence 0 marks unreliable calls in a packet. The call stays in the
        // queue until the peer reports it as received.
        peer->reliableCalls.push_back(QueuedCall{++peer->nextCallSequence, message});
        return;
    }
    // Between two passes just the latest unreliable call of each method is kept. Two calls of
    // method 7 leave one entry with the second call's arguments, in the place of the first.
    for (NetMessage& queued : peer->unreliableCalls)
        if (queued.GetMethodId() == message.GetMethodId()) {
            queued = message;
            return;
        }
    peer->unreliableCalls.push_back(message);
}

void MultiplayerEngine::QueueText(const uint16_t* text, uint32_t count)
{
    if (state_ != State::RUNNING)
        return;
    // Each peer has its own numbering and its own copy, because peers acknowledge texts
    // independently.
    for (PeerRecord& peer : peers_) {
        UnicodeTextRecord record;
        record.Set(text, int(count));
        record.value = ++peer.nextTextSequence;
        peer.texts.push_back(record);
    }
}

// --- engine thread: sending ---------------------------------------------------------------------

void MultiplayerEngine::SendPass(uint64_t updateTimeUs)
{
    updateTimeUs_ = updateTimeUs;
    for (PeerRecord& peer : peers_)
        SendPeer(peer, updateTimeUs);
}

// Writes one item and, if it does not fit, sends the packet without it and writes it again into
// the next one. The function passed in may therefore run twice and has to give a complete item
// each time. FinishAndSend clears the per-packet marks in between, so the second run also repeats
// a template entry the new packet needs.
template <class WriteItemFunction>
void MultiplayerEngine::WriteItem(PeerRecord& peer, PacketWriter& writer, WriteItemFunction&& write)
{
    writer.SaveState();
    write();
    if (!writer.Overflowed())
        return;
    writer.RestoreState();
    FinishAndSend(peer, writer);
    writer.SaveState();
    write();
    if (writer.Overflowed()) {
        // Larger than a whole packet: no record the senders build is.
        writer.RestoreState();
        gConsole.Printf(SEVERITY_ERROR, kChannel, "MultiplayerEngine: an item larger than a packet was dropped");
    }
}

// Builds everything due for one peer, over as many packets as it takes. Entities go before calls,
// so a call finds the entities it names already created. Reliable calls and texts are written
// again in each pass until acknowledged. The last packet is sent even when it carries no items,
// which keeps the update time and the received sequences in its header flowing.
void MultiplayerEngine::SendPeer(PeerRecord& peer, uint64_t updateTimeUs)
{
    PacketWriter writer;
    writer.SetHeader(updateTimeUs, peer.lastCallReceived, peer.lastTextReceived);
    const uint16_t firstId = peer.nextPacketId;
    // The record at ringHead belongs to the packet being built. The writer notes in its list which
    // entity versions go in, so that an acknowledgement of the packet id can later be turned back
    // into those versions.
    SentPacket& head = peer.ring[peer.ringHead];
    head.id = peer.nextPacketId;
    head.acks.clear();
    writer.SetAckList(&head.acks);

    templatesInPacket_.reset();
    sentInPacket_.reset();
    if (role_ == Role::SERVER && peer.syncState != PLAYERSYNCSTATE_NONE)
        SendEntities(peer, writer);
    if (role_ == Role::CLIENT) {
        for (uint16_t ack : peer.acksToSend)
            WriteItem(peer, writer, [&] { writer.WriteAck(ack); });
        // Each acknowledgement is sent once. If its packet is lost, the server keeps sending the
        // same entities under new packet ids, and those are acknowledged in turn.
        peer.acksToSend.clear();
    }
    // The peer reports the highest sequence it took in order, so everything up to it can go. With
    // 5 acknowledged, calls 4 and 5 leave the queue and 6 is sent again.
    while (!peer.reliableCalls.empty() && peer.reliableCalls.front().sequence <= peer.lastCallAcked)
        peer.reliableCalls.pop_front();
    for (const QueuedCall& call : peer.reliableCalls)
        SendCallWithReferences(peer, writer, call.sequence, call.message);
    for (const NetMessage& message : peer.unreliableCalls)
        SendCallWithReferences(peer, writer, 0, message);
    // Sent or lost, an unreliable call is not repeated.
    peer.unreliableCalls.clear();
    while (!peer.texts.empty() && peer.texts.front().value <= peer.lastTextAcked)
        peer.texts.pop_front();
    for (const UnicodeTextRecord& text : peer.texts)
        WriteItem(peer, writer, [&] { WriteTextItem(writer, text); });

    // Just the last packet states how many there are; earlier ones were sent with 0 because the
    // count was not known yet. If the first id was 7 and 9 is now being built, the count is 9 - 7
    // + 1 = 3.
    writer.SetPartCount(uint8_t(uint16_t(peer.nextPacketId - firstId + 1)));
    FinishAndSend(peer, writer);
    ++peer.packetsSent;
}

// A call and the entities it names travel in one packet, so a lost packet
// never delivers the call without them: the entities first, and again after
// the call when the call itself went on into a new packet.
void MultiplayerEngine::SendCallWithReferences(PeerRecord& peer, PacketWriter& writer, uint16_t sequence,
                                               const NetMessage& message)
{
    // The packet id is noted after the entities are written, since they may start a new packet
    // themselves. If it changes while the call is written, the call landed in a packet without its
    // entities.
    SendCallReferences(peer, writer, message);
    const uint16_t packet = peer.nextPacketId;
    WriteItem(peer, writer, [&] { WriteCallItem(writer, sequence, message); });
    if (peer.nextPacketId != packet)
        SendCallReferences(peer, writer, message);
}

void MultiplayerEngine::SendCallReferences(PeerRecord& peer, PacketWriter& writer, const NetMessage& message)
{
    // Before the first entity pass the peer is not meant to have any entities, so none are sent on
    // behalf of a call.
    if (role_ != Role::SERVER || states_.empty() ||
        (peer.syncState != PLAYERSYNCSTATE_SYNCING && peer.syncState != PLAYERSYNCSTATE_READY))
        return;
    for (int i = 0; i < message.GetArgCount(); ++i) {
        if (message.GetArgType(i) != NETARG_ENTITY)
            continue;
        const uint16_t id = message.GetEntityId(i);
        if (id >= EntityUpdate::kNoId || sentInPacket_.test(id))
            continue;
        const ReplicationState& state = states_[id];
        // A peer that acknowledged the creation already knows the entity and needs no second copy
        // beside the call.
        if (state.NeverCreated() || peer.entities->acked[id] >= state.creation)
            continue;
        // An entity meant for its owner alone is not shown to others, even when a call names it.
        if (state.ownerRelevant && state.ownerPeer != uint32_t(peer.id))
            continue;
        SendState(peer, writer, id, 0);
    }
}

void MultiplayerEngine::FinishAndSend(PeerRecord& peer, PacketWriter& writer)
{
    // Counts and bytes of the entity, acknowledgement, call and text
    // sections in pairs, then the count of template entries.
    for (uint32_t section = 1; section <= 4; ++section) {
        // Two counters per section: section 3 uses PROFILER_NETSENTENTITY + 4 for the count and +
        // 5 for the bytes. Bits are rounded up, so 9 bits count as 2 bytes. The figures have to be
        // read before ResetSections.
        const int counter = PROFILER_NETSENTENTITY + int(section - 1) * 2;
        gProfiler.SetCounterValue(counter, float(writer.SectionCount(section)), kProfilerSharedMode);
        gProfiler.SetCounterValue(counter + 1, float((writer.SectionBits(section) + 7) / 8), kProfilerSharedMode);
    }
    gProfiler.SetCounterValue(PROFILER_NETSENTTEMPLATEID, float(writer.SectionCount(0)), kProfilerSharedMode);
    writer.SetPacketId(peer.nextPacketId);
    // Packet ids wrap around and skip 0.
    if (++peer.nextPacketId == 0)
        peer.nextPacketId = 1;
    peer.ringHead = (peer.ringHead + 1) % kRingRecords;
    // When the ring is full the oldest record is given up. One slot is always the packet under
    // construction, so at most kRingRecords - 1 sent packets can still be acknowledged.
    if (peer.ringHead == peer.ringTail)
        peer.ringTail = (peer.ringTail + 1) % kRingRecords;
    uint8_t packet[netbits::kPacketBytes];
    const uint32_t size = writer.Finish(packet);
    session_.Send(peer.id, packet, size, NETPACKET_GAME);
    // The counter guards no other data, so relaxed order is enough.
    sentPackets_.fetch_add(1, std::memory_order_relaxed);
    writer.ResetSections();
    writer.SetPartCount(0);
    // Both sets describe the packet being built. If they were kept, a creation in the next packet
    // could go out without the template entry it needs, should this packet be lost.
    sentInPacket_.reset();
    templatesInPacket_.reset();
    SentPacket& head = peer.ring[peer.ringHead];
    head.id = peer.nextPacketId;
    head.acks.clear();
    writer.SetAckList(&head.acks);
}

// --- engine thread: receiving -------------------------------------------------------------------

void MultiplayerEngine::WarnPeer(PeerRecord& peer, const char* format, ...)
{
    WarningBudget& budget = peer.warnings;
    const uint64_t now = Now();
    // Prints at most kWarningsPerWindow lines per peer and window and counts the rest, so a peer
    // that keeps sending bad packets cannot flood the console. The second test starts a new window
    // if the clock reads earlier than its start. The held count comes out with the first warning
    // of a later window, or when the peer is removed.
    if (now - budget.windowStartUs >= kWarningWindowUs || now < budget.windowStartUs) {
        FlushPeerWarnings(peer);
        budget.windowStartUs = now;
        budget.printed = 0;
    }
    if (budget.printed >= kWarningsPerWindow) {
        ++budget.held;
        heldWarnings_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ++budget.printed;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    // The finished text goes through "%s", so a percent sign in it is not taken as a format again.
    gConsole.Printf(SEVERITY_WARNING, kChannel, "%s", line);
}

void MultiplayerEngine::FlushPeerWarnings(PeerRecord& peer)
{
    if (peer.warnings.held == 0)
        return;
    gConsole.Printf(SEVERITY_WARNING, kChannel, "MultiplayerEngine: %llu more warnings about peer %d held back",
                    static_cast<unsigned long long>(peer.warnings.held), int(peer.id));
    peer.warnings.held = 0;
}

void MultiplayerEngine::RefusePacket(PeerRecord& peer, const char* why)
{
    // fetch_add returns the old value, hence the + 1. The count runs over all peers, though the
    // line names the one whose packet was refused.
    const uint64_t count = refusedPackets_.fetch_add(1, std::memory_order_relaxed) + 1;
    WarnPeer(peer, "MultiplayerEngine: packet of peer %d refused (%s), %llu so far", int(peer.id), why,
             static_cast<unsigned long long>(count));
}

void MultiplayerEngine::ReceiveGamePacket(PeerRecord& peer, const uint8_t* data, uint32_t size)
{
    GamePacketContents packet;
    // Parsing comes before any change to the peer, so a malformed packet leaves no trace apart
    // from the refusal count.
    const GamePacketVerdict verdict = ParseGamePacket(data, size, packet);
    if (verdict != GamePacketVerdict::OK) {
        RefusePacket(peer, GamePacketVerdictName(verdict));
        return;
    }
    const PacketReader& header = packet.header;
    // A network may deliver a datagram twice; its unreliable calls must not run twice.
    const uint16_t packetId = header.GetPacketId();
    // The last 64 ids are kept in a ring; until 64 packets have arrived, just the filled part is
    // compared. The 65th packet, with recentCount at 64, overwrites slot 0.
    const uint32_t remembered = std::min<uint32_t>(peer.recentCount, 64);
    for (uint32_t i = 0; i < remembered; ++i)
        if (peer.recentIds[i] == packetId) {
            repeatedPackets_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    peer.recentIds[peer.recentCount++ % 64] = packetId;
    // Acknowledged sequences only grow: an old packet that arrives late does
    // not bring back calls already known to have arrived.
    peer.lastCallAcked = std::max(peer.lastCallAcked, header.GetLastCallReceived());
    peer.lastTextAcked = std::max(peer.lastTextAcked, header.GetLastTextReceived());

    uint64_t localTime = 0;
    // Runs after the acknowledged sequences were taken over, so a late packet still helps to empty
    // the send queues. Its contents are dropped, and its id is not acknowledged, so the server
    // sends those entity states again.
    switch (peer.timeSync.AcceptServerTime(header.GetUpdateTimeUs(), Now(), localTime)) {
    case TimeSync::ServerTime::ACCEPTED: break;
    case TimeSync::ServerTime::LATE:
        WarnPeer(peer, "Invalid update packetServerTimeUS: %f lastServerTimeUS: %f", double(header.GetUpdateTimeUs()),
                 double(peer.timeSync.GetLastServerTimeUs()));
        return;
    case TimeSync::ServerTime::FAR_OFF: RefusePacket(peer, "time outside the peer's clock"); return;
    }
    // Packets of one pass share the update time, which groups them. A new time starts the count
    // again at one, this packet.
    if (header.GetUpdateTimeUs() != peer.lastUpdateTimeUs) {
        peer.lastUpdateTimeUs = header.GetUpdateTimeUs();
        peer.partsReceived = 1;
        peer.partsExpected = 0;
    } else {
        ++peer.partsReceived;
    }
    // The part count is nonzero in just one packet of the group, and packets may arrive in any
    // order. For three parts arriving as first, third, second, the expected count is 0, 3, 3 and
    // the received count 1, 2, 3, so the update is complete with the last arrival. If a part is
    // lost, no time is posted for that update.
    if (peer.partsExpected == 0)
        peer.partsExpected = header.GetPartCount();
    if (peer.partsExpected != 0 && peer.partsExpected == peer.partsReceived)
        PostCallback(CALLBACK_UPDATE_TIME, localTime);

    receivedUpdates_.fetch_add(packet.updates.size(), std::memory_order_relaxed);
    // Template entries are stored before the updates are read, because a creation in the same
    // packet looks its GUID up by index.
    for (const ReceivedTemplate& entry : packet.templates) {
        GUID guid;
        std::memcpy(guid.bytes, entry.guid, 16);
        templates_.Store(entry.index, guid);
    }
    // Updates are taken from the server alone, and acknowledgements from clients alone; a section
    // that does not fit the role is ignored.
    if (role_ == Role::CLIENT)
        for (const EntityUpdateItem& item : packet.updates)
            ReceiveUpdate(peer, item, localTime);
    if (role_ == Role::SERVER)
        for (uint16_t ack : packet.acks)
            ProcessAck(peer, ack);
    for (const ReceivedCall& call : packet.calls) {
        // Unreliable calls run as they come. A reliable call is accepted just when it is the next
        // in line: after 4, call 5 runs, a repeated 4 is skipped, and a 6 without 5 waits for the
        // sender to repeat both.
        if (call.sequence == 0) {
            PostCallback(CALLBACK_METHOD_CALL, uint32_t(peer.id), call.message);
        } else if (call.sequence == peer.lastCallReceived + 1) {
            peer.lastCallReceived = call.sequence;
            PostCallback(CALLBACK_METHOD_CALL, uint32_t(peer.id), call.message);
        }
    }
    for (const UnicodeTextRecord& text : packet.texts) {
        if (text.value != peer.lastTextReceived + 1)
            continue;
        peer.lastTextReceived = text.value;
        // Same layout as in OnChatReceived, with a name of length 0: three 4-byte values, the
        // units and one type byte. DispatchCallback reads both, so the two writers have to be
        // changed together.
        BeginCallback(CALLBACK_CHAT, 12 + uint32_t(text.length) * 2 + 1);
        callbacks_.WriteValue(uint32_t(1));
        callbacks_.WriteValue(uint32_t(0));
        callbacks_.WriteValue(uint32_t(text.length));
        callbacks_.Write(text.text, uint32_t(text.length) * 2);
        callbacks_.WriteValue(uint8_t(ECHATENTRYTYPE_HOST_MSG));
        callbacks_.EndWrite();
    }
    // Reached when the packet was neither repeated, refused nor late, so the server counts as
    // delivered just what was really processed.
    if (role_ == Role::CLIENT)
        peer.acksToSend.push_back(header.GetPacketId());
    // The test runs after the acknowledgements of this packet were applied. A peer with nothing to
    // synchronize has an empty set and becomes ready with its next accepted packet.
    if (role_ == Role::SERVER && peer.syncState == PLAYERSYNCSTATE_SYNCING && peer.entities->unsynced.none()) {
        peer.syncState = PLAYERSYNCSTATE_READY;
        gConsole.Printf(SEVERITY_DEBUG, kChannel, "Peer %d PLAYERSYNCSTATE_READY", int(peer.id));
        PostCallback(CALLBACK_READY, uint32_t(peer.id));
    }
}

void MultiplayerEngine::ProcessAck(PeerRecord& peer, uint16_t packetId)
{
    // Turns an acknowledged packet id back into the entity versions that packet carried. The
    // search stops before ringHead, whose packet has not been sent yet.
    for (uint32_t i = peer.ringTail; i != peer.ringHead; i = (i + 1) % kRingRecords) {
        if (peer.ring[i].id != packetId)
            continue;
        PeerEntities& entities = *peer.entities;
        for (const PacketAck& ack : peer.ring[i].acks) {
            const uint16_t id = ack.multiplayerId;
            if (id >= EntityUpdate::kNoId)
                continue;
            if (peer.syncState == PLAYERSYNCSTATE_SYNCING && entities.unsynced.test(id)) {
                gConsole.Printf(SEVERITY_DEBUG, kChannel, "Synced %d", int(id));
                entities.unsynced.reset(id);
            }
            // Acknowledgements can arrive out of order, so the version never goes down: after 9,
            // an acknowledgement of an older packet with version 7 leaves 9.
            entities.acked[id] = std::max(entities.acked[id], ack.version);
            // A creation travels with its template entry unless the peer has that template
            // already, so its acknowledgement proves the entry arrived. Later creations for this
            // peer can leave the GUID out.
            const uint8_t templateIndex = entities.templateOf[id];
            if (templateIndex != TemplateGuidTable::kNone && !entities.templatesAcked.test(templateIndex)) {
                gConsole.Printf(SEVERITY_DEBUG, kChannel, "Template ID ack peerID:%d entityID:%d templateID:%d",
                                int(peer.id), int(id), int(templateIndex));
                entities.templatesAcked.set(templateIndex);
            }
            // This may have been the last acknowledgement a destroyed entity was waiting for.
            Reevaluate(id);
        }
        // Acknowledged once is enough: a repeat of the acknowledgement changes nothing.
        peer.ring[i].acks.clear();
        return;
    }
    WarnPeer(peer, "Packet ack not found PacketID:%u CurrPacketID:%u", unsigned(packetId), unsigned(peer.nextPacketId));
}

// --- engine thread: session reports ------------------------------------------------------------

void MultiplayerEngine::OnHostStarted()
{
    state_ = State::RUNNING;
    PostCallback(CALLBACK_HOSTED, uint32_t(NETERROR_OK));
}

uint32_t MultiplayerEngine::OnSessionError(uint32_t error)
{
    // The same error answers different requests, depending on how far the session had come: a
    // started session ends, a join under way fails, otherwise hosting fails. joining_ covers the
    // time inside Join before OnJoinStarted has set the role.
    if (state_ != State::NONE)
        PostCallback(CALLBACK_DISCONNECTED, error);
    else if (role_ == Role::CLIENT || joining_)
        PostCallback(CALLBACK_JOINED, error);
    else
        PostCallback(CALLBACK_HOSTED, error);
    // The peer records stay until the end of the pass, because this report can arrive while they
    // are in use. Role and state are cleared at once, so the remaining commands of the pass
    // already see no session.
    resetPending_ = true;
    role_ = Role::NONE;
    state_ = State::NONE;
    return 0;
}

void MultiplayerEngine::OnJoinStarted()
{
    if (role_ != Role::NONE) {
        PostCallback(CALLBACK_JOINED, uint32_t(NETERROR_INVALIDSTATE));
        return;
    }
    role_ = Role::CLIENT;
}

void MultiplayerEngine::OnPeerConnecting(int32_t peer)
{
    // A closing session takes nobody; otherwise the game decides.
    if (state_ == State::CLOSING)
        session_.AnswerConnecting(peer, false, *this);
    else
        PostCallback(CALLBACK_CONNECTING, uint32_t(peer));
}

void MultiplayerEngine::OnPeerConnected(int32_t peerId)
{
    // A repeated report must not add a second record, since the lookups expect each id once.
    if (peerId == -1 || FindPeer(peerId))
        return;
    auto at = std::lower_bound(peers_.begin(), peers_.end(), peerId,
                               [](const PeerRecord& peer, int32_t key) { return peer.id < key; });
    at = peers_.insert(at, PeerRecord());
    at->id = peerId;
    at->timeSync = TimeSync(uint32_t(peerId) * 2654435761u + 1);
    at->timeSync.Start(Now());
    // On a client the first peer is the server, so its connection completes the join. A server
    // announces the peer as a player instead.
    if (role_ != Role::CLIENT) {
        PostCallback(CALLBACK_CONNECTED, uint32_t(peerId));
    } else {
        state_ = State::RUNNING;
        PostCallback(CALLBACK_JOINED, uint32_t(NETERROR_OK));
    }
}

void MultiplayerEngine::OnPeerDisconnected(int32_t peerId, uint32_t reason)
{
    if (peerId == -1)
        return;
    // A client that loses its peer before it was ever running has failed to join, and the
    // application is waiting for that answer rather than for a disconnect.
    if (role_ == Role::CLIENT && state_ == State::NONE) {
        PostCallback(CALLBACK_JOINED, reason);
        resetPending_ = true;
        role_ = Role::NONE;
        state_ = State::NONE;
        return;
    }
    // A peer the server refused was never announced as connected, so its departure is not
    // announced either.
    if (role_ == Role::SERVER && reason == NETERROR_REJECTED)
        return;
    auto at = std::lower_bound(peers_.begin(), peers_.end(), peerId,
                               [](const PeerRecord& peer, int32_t key) { return peer.id < key; });
    const bool known = at != peers_.end() && at->id == peerId;
    // This is where a gentle leave of the server ends: the last known peer is gone and the session
    // can be closed.
    const bool lastOfClosingServer = role_ == Role::SERVER && state_ == State::CLOSING && known && peers_.size() == 1;
    if (role_ == Role::CLIENT || lastOfClosingServer) {
        // The player's departure is posted before the end of the session, so the game hears of
        // both in that order.
        if (role_ == Role::SERVER)
            PostCallback(CALLBACK_PLAYER_GONE, uint32_t(peerId), reason);
        PostCallback(CALLBACK_DISCONNECTED, reason);
        session_.Disconnect(true);
        resetPending_ = true;
        role_ = Role::NONE;
        state_ = State::NONE;
    } else {
        PostCallback(CALLBACK_PLAYER_GONE, uint32_t(peerId), reason);
    }
    if (known) {
        FlushPeerWarnings(*at);
        peers_.erase(at);
        // A destroyed entity may have been waiting for this peer's acknowledgement alone; without
        // the peer its id can be freed. The record has to be erased first, or it would still
        // count.
        ReevaluateAll();
    }
}

void MultiplayerEngine::OnPacketReceived(int32_t peerId, const uint8_t* data, uint32_t size, uint32_t kind)
{
    // Packets from peers without a record are ignored, which includes those that arrive after the
    // peer was removed.
    PeerRecord* peer = FindPeer(peerId);
    if (!peer)
        return;
    if (kind == NETPACKET_TIME_SYNC) {
        TimeSyncPacket packet;
        TimeSyncPacket answer;
        if (!packet.Decode(data, size)) {
            RefusePacket(*peer, "time sync of the wrong size");
            return;
        }
        // True means the packet calls for an answer, which is sent right away so that waiting here
        // does not distort the measured time.
        if (peer->timeSync.OnTimePacket(Now(), packet, answer)) {
            uint8_t bytes[TimeSyncPacket::kBytes];
            answer.Encode(bytes);
            session_.Send(peerId, bytes, TimeSyncPacket::kBytes, NETPACKET_TIME_SYNC);
        }
        return;
    }
    if (kind == NETPACKET_GAME)
        ReceiveGamePacket(*peer, data, size);
}

void MultiplayerEngine::OnChatReceived(uint32_t value, const char* name, const uint16_t* text)
{
    // Name and text are cut to 255 units, the limit DispatchCallback also applies, so the type
    // byte behind them is read from the right place. A null name or text counts as empty.
    const uint32_t nameLength = name ? uint32_t(std::min<size_t>(std::strlen(name), 255)) : 0;
    uint32_t textLength = 0;
    while (text && textLength < 255 && text[textLength])
        ++textLength;
    BeginCallback(CALLBACK_CHAT, 12 + nameLength + textLength * 2 + 1);
    callbacks_.WriteValue(value);
    callbacks_.WriteValue(nameLength);
    callbacks_.WriteValue(textLength);
    callbacks_.Write(name, nameLength);
    callbacks_.Write(text, textLength * 2);
    callbacks_.WriteValue(uint8_t(ECHATENTRYTYPE_PEER_MSG));
    callbacks_.EndWrite();
}

void MultiplayerEngine::OnLobbyUpdated()
{
    PostCallback(CALLBACK_LOBBY_UPDATED);
}
void MultiplayerEngine::OnLobbyJoinRequested()
{
    PostCallback(CALLBACK_LOBBY_JOIN_REQUESTED);
}
void MultiplayerEngine::OnLobbyGameStartRequest(uint8_t value)
{
    PostCallback(CALLBACK_LOBBY_START_REQUEST, value);
}
void MultiplayerEngine::OnLobbyError(uint32_t error)
{
    PostCallback(CALLBACK_LOBBY_ERROR, error);
}

// --- engine thread: entity replication ----------------------------------------------------------
// The server's per-id states and what each peer acknowledged of them, the
// entity part of the send pass, and the client's filter of received updates.

void MultiplayerEngine::StoreUpdate(const EntityUpdate& update)
{
    if (update.id >= EntityUpdate::kNoId)
        return;
    // The table is made with the first update, so a session without entities, or a client, does
    // without it. Other methods take an empty table to mean that there is nothing to replicate.
    if (states_.empty())
        states_.resize(kIds);
    ReplicationState& state = states_[update.id];
    uint8_t templateIndex = state.templateIndex;
    if (update.Creates()) {
        templateIndex = templates_.FindOrAdd(update.templateGuid);
        if (templateIndex == TemplateGuidTable::kNone)
            return;  // logged by the table; no peer could create it
    }
    // Each stored update gets one version, and every part it touches is stamped with it. If next
    // is 5, a changed field gets 5; a peer that acknowledged 4 is then sent that field, and one
    // that acknowledged 5 is not. Fields left alone keep their older stamp.
    const uint32_t version = state.next;
    state.current = version;
    state.next = version + 1;
    if (update.Creates()) {
        state.creation = version;
        state.templateIndex = templateIndex;
        state.templateGuid = update.templateGuid;
        state.parentId = update.parentId;
        state.ownerPeer = update.ownerPeer;
    }
    if (update.HasState()) {
        state.state = version;
        for (uint32_t field = 0; field < kFields && field < update.snapshot.fieldCount; ++field)
            if (update.changedMask & (uint64_t(1) << field))
                state.fields[field] = version;
        // The whole snapshot is replaced, not just the changed fields, so a peer that is several
        // versions behind gets the latest values in one update.
        state.snapshot = update.snapshot;
        state.ownerMask = update.ownerMask;
        state.ownerPeer = update.ownerPeer;
    }
    if (update.Destroys())
        state.destroy = version;
    if (update.TearsOff())
        state.tornOff = true;
    state.ownerRelevant = (update.flags & ENTITYUPDATE_OWNER_RELEVANT) != 0;
    Reevaluate(update.id);
}

// Frees the id of a destroyed entity once every synchronizing peer has acknowledged its latest
// version. Peers that have not begun to synchronize were sent no entities and are not waited for.
void MultiplayerEngine::Reevaluate(uint16_t id)
{
    if (id >= EntityUpdate::kNoId || states_.empty())
        return;
    ReplicationState& state = states_[id];
    if (state.NeverCreated() || !state.Destroyed())
        return;
    for (const PeerRecord& peer : peers_)
        if (peer.syncState != PLAYERSYNCSTATE_NONE && peer.entities->acked[id] != state.current)
            return;
    // The id may soon name another entity, so queued calls must not carry the old reference any
    // longer.
    for (PeerRecord& peer : peers_) {
        for (QueuedCall& call : peer.reliableCalls)
            call.message.ClearEntityReferences(id);
        for (NetMessage& message : peer.unreliableCalls)
            message.ClearEntityReferences(id);
    }
    if (role_ == Role::SERVER && state_ == State::RUNNING)
        PostCallback(CALLBACK_FREE_ID, id);
    // The versions go on counting across reuse of the id. If the last one was 12, the next entity
    // starts at 13, which is above every peer's acknowledged 12. Starting over would make the new
    // entity look as if it had been received already.
    const uint32_t current = state.current;
    state = ReplicationState();
    state.current = current;
    state.next = current + 1;
}

void MultiplayerEngine::ReevaluateAll()
{
    if (states_.empty())
        return;
    for (uint16_t id = 0; id < EntityUpdate::kNoId; ++id)
        Reevaluate(id);
}

// Fills the item with the difference between the entity's state and what this peer acknowledged.
// Returns false when there is nothing to tell it.
bool MultiplayerEngine::BuildItem(const PeerRecord& peer, uint16_t id, EntityUpdateItem& item)
{
    const ReplicationState& state = states_[id];
    const uint32_t acked = peer.entities->acked[id];
    const bool owner = state.ownerPeer != 0 && uint32_t(peer.id) == state.ownerPeer;
    item = EntityUpdateItem();
    item.id = id;
    uint8_t flags = 0;
    if (acked < state.destroy)
        flags = state.tornOff ? uint8_t(ENTITYUPDATE_TEAR_OFF) : uint8_t(ENTITYUPDATE_DESTROY);
    flags &= uint8_t(~ENTITYUPDATE_STATE);
    // State older than the destruction is not sent. An update that changes state and destroys at
    // once gives both the same version and still passes.
    if (acked < state.state && state.state >= state.destroy) {
        uint64_t mask = 0;
        // With field versions 3, 7, 7 and an acknowledged 5, fields 1 and 2 are newer and the mask
        // is 6.
        for (uint32_t field = 0; field < kFields; ++field)
            if (state.fields[field] > acked)
                mask |= uint64_t(1) << field;
        // The owner's mask applies to later updates only; with its creation the owner gets all the
        // newer fields, as it has no values of its own yet.
        if (acked >= state.creation && owner)
            mask &= state.ownerMask;
        uint32_t bits = 0;
        if (state.snapshot.Select(mask, item.snapshot, bits)) {
            if (mask != 0 || state.tornOff) {
                flags |= ENTITYUPDATE_STATE;
                item.changedMask = mask;
                item.snapshotBits = uint16_t(bits);
            }
        } else {
            gConsole.Printf(SEVERITY_ERROR, kChannel,
                            "MultiplayerEngine: the state of entity mid:%d exceeds an update; not sent", int(id));
        }
    }
    if (acked < state.creation) {
        flags |= ENTITYUPDATE_CREATE;
        item.templateIndex = state.templateIndex;
        // The version is folded into 0 to 254 to fit one byte: 254 stays 254, 255 becomes 0 and
        // 300 becomes 45.
        item.creationVersion = uint8_t(state.creation % 255);
        item.parentId = state.parentId;
    }
    item.isOwner = owner;
    item.flags = uint8_t(flags & 0x0F);
    return item.flags != 0;
}

void MultiplayerEngine::SendEntities(PeerRecord& peer, PacketWriter& writer)
{
    if (states_.empty())
        return;
    // Entities are visited by id, but SendState may send a parent or a referenced entity ahead of
    // its turn. The set keeps those from being sent a second time when the loop reaches them.
    handledThisPass_.reset();
    for (uint16_t id = 0; id < EntityUpdate::kNoId; ++id) {
        const ReplicationState& state = states_[id];
        if (handledThisPass_.test(id) || state.NeverCreated() || peer.entities->acked[id] == state.current)
            continue;
        if (state.ownerRelevant && state.ownerPeer != uint32_t(peer.id))
            continue;
        SendState(peer, writer, id, 0);
    }
    // Changed after the loop, because SendState collects the entities of this first pass as
    // unsynced while the state is still READY_TO_SYNC. The peer is ready once all of them are
    // acknowledged; entities that appear later do not delay it.
    if (peer.syncState == PLAYERSYNCSTATE_READY_TO_SYNC) {
        peer.syncState = PLAYERSYNCSTATE_SYNCING;
        gConsole.Printf(SEVERITY_DEBUG, kChannel, "Peer %d PLAYERSYNCSTATE_SYNCING", int(peer.id));
    }
}

void MultiplayerEngine::SendState(PeerRecord& peer, PacketWriter& writer, uint16_t id, int depth)
{
    PeerEntities& entities = *peer.entities;
    const ReplicationState& state = states_[id];
    const uint32_t acked = entities.acked[id];
    const bool lacksCreation = acked < state.creation;
    // Another entity has to go first if the peer has not acknowledged its creation and it is
    // neither handled in this pass nor in the current packet.
    auto needs = [&](uint16_t other) {
        return other < EntityUpdate::kNoId && other != id && !handledThisPass_.test(other) &&
               !sentInPacket_.test(other) && entities.acked[other] < states_[other].creation;
    };
    if (depth < kMaxDependencyDepth) {
        if (lacksCreation && needs(state.parentId))
            SendState(peer, writer, state.parentId, depth + 1);
        // Just the fields this peer is about to receive count; a reference in an unchanged field
        // was dealt with when that field was sent.
        for (uint32_t field = 0; field < state.snapshot.fieldCount && field < kFields; ++field)
            if (state.fields[field] > acked && needs(state.snapshot.fieldReference[field]))
                SendState(peer, writer, state.snapshot.fieldReference[field], depth + 1);
    }
    handledThisPass_.set(id);
    // Remembered for ProcessAck, which looks up from here which template an acknowledged creation
    // has proved.
    if (lacksCreation)
        entities.templateOf[id] = state.templateIndex;
    auto item = std::make_unique<EntityUpdateItem>();
    if (!BuildItem(peer, id, *item))
        return;
    if (peer.syncState == PLAYERSYNCSTATE_READY_TO_SYNC)
        entities.unsynced.set(id);
    WriteItem(peer, writer, [&] {
        const uint8_t templateIndex = state.templateIndex;
        // The GUID goes along with a creation until the peer has acknowledged the template, and at
        // most once in a packet. Several creations of the same template share one entry.
        if ((item->flags & ENTITYUPDATE_CREATE) && !templatesInPacket_.test(templateIndex) &&
            !entities.templatesAcked.test(templateIndex)) {
            writer.WriteTemplateEntry(templateIndex, state.templateGuid.bytes);
            templatesInPacket_.set(templateIndex);
        }
        WriteEntityUpdateItem(writer, *item);
        // Records the entity's current version with the packet, even if the item carries just some
        // of its parts: once acknowledged, the peer is up to date with all of them.
        writer.AddAck(id, state.current);
        sentInPacket_.set(id);
    });
}

void MultiplayerEngine::ReceiveUpdate(PeerRecord& peer, const EntityUpdateItem& item, uint64_t localTime)
{
    PeerEntities& entities = *peer.entities;
    const uint16_t id = item.id;
    if (id >= EntityUpdate::kNoId)
        return;
    uint8_t flags = item.flags & 0x0F;
    const uint8_t previous = entities.lastFlags[id];
    // A creation repeated because its acknowledgement was lost creates nothing new.
    if ((flags & ENTITYUPDATE_CREATE) && (previous & ENTITYUPDATE_CREATE) && !(previous & ENTITYUPDATE_DESTROY) &&
        entities.lastTemplate[id] == item.templateIndex)
        flags &= uint8_t(~ENTITYUPDATE_CREATE);
    // A late update behind a destruction is dropped whole.
    if (!(flags & ENTITYUPDATE_CREATE) && (previous & ENTITYUPDATE_DESTROY))
        return;
    // The flags are stored as received, not as reduced above, so a third copy of the same creation
    // is recognized as well.
    entities.lastFlags[id] = item.flags & 0x0F;
    if (item.flags & ENTITYUPDATE_CREATE)
        entities.lastTemplate[id] = item.templateIndex;
    // Nothing is left after the filter, so the game is not told. The packet is acknowledged all
    // the same, which ends the repeats.
    if (flags == 0)
        return;
    auto update = std::make_unique<EntityUpdate>();
    update->id = id;
    update->flags = flags;
    update->time = localTime;
    update->templateIndex = item.templateIndex;
    update->creationVersion = item.creationVersion;
    update->parentId = item.parentId;
    update->isOwner = item.isOwner ? 1 : 0;
    update->changedMask = (flags & ENTITYUPDATE_STATE) ? item.changedMask : 0;
    update->ownerMask = 0;
    if (flags & ENTITYUPDATE_STATE)
        update->snapshot.SetReceived(item.snapshot, item.snapshotBits);
    if (flags & ENTITYUPDATE_CREATE)
        update->templateGuid = templates_.Get(item.templateIndex);
    // Calls still waiting for the server must not name an entity that is gone, since its id can be
    // given to another.
    if (flags & ENTITYUPDATE_DESTROY) {
        for (QueuedCall& call : peer.reliableCalls)
            call.message.ClearEntityReferences(id);
        for (NetMessage& message : peer.unreliableCalls)
            message.ClearEntityReferences(id);
    }
    PostCallback(CALLBACK_ENTITY_UPDATE, *update);
    postedUpdates_.fetch_add(1, std::memory_order_relaxed);
}
