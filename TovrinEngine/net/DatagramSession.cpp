/*
 * Runs a small connection protocol over datagrams, for one host with many clients or one client
 * with its host. Poll drives it: it stores the time, passes each received frame to Handle, then
 * sends repeats and keep-alives and removes silent peers. A client's connect is answered with a
 * cookie, repeated with that cookie, reported to the listener, and accepted or refused through
 * AnswerConnecting. Leaving sends a bye and repeats it until it is answered or times out, so Poll
 * must go on being called after an unforced Disconnect.
 */
#include "net/DatagramSession.h"

#include "core/base/GameConsole.h"
#include "net/NetConstants.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {
constexpr int kChannel = CHANNEL_NET;
constexpr uint8_t kConnectTag[4] = {'T', 'S', 'Y', '1'};
constexpr uint64_t kRetryUs = 250000;
// Must stay well below the other side's timeoutUs_, or a connection with no game traffic times out
// there.
constexpr uint64_t kKeepAliveUs = 200000;
constexpr uint32_t kCookieBytes = 8;

// Scrambles the bits so that nearby inputs, such as two ports of one address, give unrelated
// results.
uint64_t Mix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}
}  // namespace

DatagramSession::DatagramSession(std::unique_ptr<DatagramSocket> socket) : socket_(std::move(socket))
{
    std::random_device device;
    cookieSecret_ =
        (uint64_t(device()) << 32) ^ device() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Recomputes the cookie from the address and the secret drawn in the constructor, so the host
// stores nothing per request. Zero becomes 1 because a zero cookie_ means that the client has none
// yet.
uint64_t DatagramSession::CookieOf(const NetAddress& address) const
{
    const uint64_t cookie = Mix(cookieSecret_ ^ Mix((uint64_t(address.ip) << 16) | address.port));
    return cookie ? cookie : 1;
}

// The first connect carries the tag alone, 5 bytes with the frame byte; once a cookie has arrived
// it is 13 bytes. Handle tells the two apart by these sizes.
void DatagramSession::SendConnect(Peer& server)
{
    uint8_t payload[4 + kCookieBytes];
    std::memcpy(payload, kConnectTag, 4);
    std::memcpy(payload + 4, &cookie_, kCookieBytes);
    SendFrame(server, FRAME_CONNECT, payload, cookie_ ? 4 + kCookieBytes : 4);
}

DatagramSession::~DatagramSession()
{
    // Forced, because no later Poll will come to repeat the bye or take its answer.
    if (role_ != Role::NONE)
        Disconnect(true);
}

// The pointer holds only until peers_ next changes; look the peer up again after a removal or a
// listener call.
DatagramSession::Peer* DatagramSession::FindPeer(int32_t id)
{
    for (Peer& peer : peers_)
        if (peer.id == id)
            return &peer;
    return nullptr;
}

DatagramSession::Peer* DatagramSession::FindPeer(const NetAddress& address)
{
    for (Peer& peer : peers_)
        if (peer.address == address)
            return &peer;
    return nullptr;
}

void DatagramSession::Host(uint16_t port, NetworkSessionListener& listener)
{
    if (role_ != Role::NONE) {
        listener.OnSessionError(NETERROR_INVALIDSTATE);
        return;
    }
    if (!socket_->Open(port)) {
        gConsole.Printf(SEVERITY_WARNING, kChannel, "Network session: port %u is in use", unsigned(port));
        listener.OnSessionError(NETERROR_PORT_IN_USE);
        return;
    }
    role_ = Role::HOST;
    leaving_ = false;
    // Ids count up and are not reused while hosting, so a late call with a removed peer's id finds
    // nobody. Id 0 is what a client gives its host.
    nextPeerId_ = 1;
    gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: hosting on port %u", unsigned(socket_->LocalPort()));
    listener.OnHostStarted();
}

void DatagramSession::Join(const char* host, uint16_t port, NetworkSessionListener& listener)
{
    if (role_ != Role::NONE) {
        listener.OnSessionError(NETERROR_INVALIDSTATE);
        return;
    }
    NetAddress address;
    if (!host || !socket_->Resolve(host, port, address)) {
        gConsole.Printf(SEVERITY_WARNING, kChannel, "Network session: cannot resolve %s", host ? host : "(none)");
        listener.OnSessionError(NETERROR_INVALID_ADDRESS);
        return;
    }
    if (!socket_->Open(0)) {
        gConsole.Printf(SEVERITY_WARNING, kChannel, "Network session: no socket could be opened to join %s", host);
        listener.OnSessionError(NETERROR_PORT_IN_USE);
        return;
    }
    role_ = Role::CLIENT;
    leaving_ = false;
    cookie_ = 0;
    listener.OnJoinStarted();
    Peer server;
    server.id = 0;
    server.address = address;
    server.state = PeerState::CONNECTING;
    // nowUs_ is the time of the latest Poll, so after a long gap without polling the time-out
    // counts from that older moment.
    server.lastHeardUs = nowUs_;
    server.lastRetryUs = nowUs_;
    peers_.push_back(server);
    SendConnect(peers_.back());
    gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: joining %s port %u", host, unsigned(port));
}

void DatagramSession::Disconnect(bool force)
{
    if (role_ == Role::NONE)
        return;
    // Peers still waiting for a verdict are refused: they never joined.
    for (size_t i = peers_.size(); i-- > 0;)
        if (peers_[i].state == PeerState::AWAITING) {
            SendFrame(peers_[i], FRAME_REFUSE);
            peers_.erase(peers_.begin() + long(i));
        }
    for (Peer& peer : peers_) {
        SendFrame(peer, FRAME_BYE);
        peer.state = PeerState::LEAVING;
        peer.lastRetryUs = nowUs_;
        // Restarts the time-out, giving the peer a full period to answer the bye however long it
        // was silent before.
        peer.lastHeardUs = nowUs_;
    }
    leaving_ = true;
    // A forced leave sends each bye once and reports no disconnects; otherwise the socket stays
    // open until CloseIfIdle sees the last peer gone.
    if (force || peers_.empty()) {
        peers_.clear();
        socket_->Close();
        role_ = Role::NONE;
        leaving_ = false;
    }
}

bool DatagramSession::Send(int32_t peerId, const uint8_t* data, uint32_t size, uint32_t kind)
{
    Peer* peer = FindPeer(peerId);
    if (!peer || peer->state != PeerState::CONNECTED || size > MaxPacketBytes() || kind > NETPACKET_TIME_SYNC)
        return false;
    SendFrame(*peer, kind == NETPACKET_GAME ? FRAME_GAME : FRAME_TIME, data, size);
    return true;
}

// Puts the frame byte before the payload, so size may be at most kMaxDatagram - 1. Any frame sent
// here also postpones the next keep-alive.
void DatagramSession::SendFrame(Peer& peer, Frame frame, const uint8_t* data, uint32_t size)
{
    uint8_t buffer[kMaxDatagram];
    buffer[0] = frame;
    if (size)
        std::memcpy(buffer + 1, data, size);
    socket_->SendTo(peer.address, buffer, size + 1);
    peer.lastSentUs = nowUs_;
}

void DatagramSession::RemovePeer(int32_t id)
{
    for (size_t i = 0; i < peers_.size(); ++i)
        if (peers_[i].id == id) {
            peers_.erase(peers_.begin() + long(i));
            return;
        }
}

// Ends the session once the last peer is gone, for a client or a leaving side. A host that is not
// leaving stays open with no peers.
void DatagramSession::CloseIfIdle()
{
    if ((leaving_ || role_ == Role::CLIENT) && peers_.empty()) {
        socket_->Close();
        role_ = Role::NONE;
        leaving_ = false;
    }
}

// Needs at least one byte, since data[0] is the frame type; Poll drops empty datagrams first.
// Frames from unknown addresses are settled in the first block, and the switch sees known peers
// only.
void DatagramSession::Handle(NetworkSessionListener& listener, const NetAddress& from, const uint8_t* data,
                             uint32_t size)
{
    Peer* peer = FindPeer(from);
    const uint8_t frame = data[0];
    if (!peer) {
        const bool tagged = role_ == Role::HOST && !leaving_ && frame == FRAME_CONNECT &&
                            (size == 5 || size == 5 + kCookieBytes) && std::memcmp(data + 1, kConnectTag, 4) == 0;
        if (tagged && size == 5) {
            // Nothing is kept: the cookie proves the address on the next connect.
            uint8_t answer[1 + kCookieBytes] = {FRAME_COOKIE};
            const uint64_t cookie = CookieOf(from);
            // The client echoes these bytes unchanged and only this host compares them, so their
            // byte order does not matter.
            std::memcpy(answer + 1, &cookie, kCookieBytes);
            socket_->SendTo(from, answer, sizeof(answer));
            return;
        }
        uint64_t cookie = 0;
        if (tagged)
            std::memcpy(&cookie, data + 5, kCookieBytes);
        // Peers awaiting a verdict count towards kMaxPeers too. A full host sends no refusal; the
        // client goes on repeating until it times out.
        const bool acceptable = tagged && cookie == CookieOf(from) && peers_.size() < kMaxPeers;
        if (!acceptable) {
            // A peer whose bye we answered already repeats it: our answer was lost.
            if (frame == FRAME_BYE && size == 1) {
                const uint8_t answer = FRAME_BYE_ANSWER;
                socket_->SendTo(from, &answer, 1);
                return;
            }
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        Peer added;
        added.id = nextPeerId_++;
        added.address = from;
        added.state = PeerState::AWAITING;
        added.lastHeardUs = nowUs_;
        peers_.push_back(added);
        listener.OnPeerConnecting(added.id);
        return;
    }
    peer->lastHeardUs = nowUs_;
    // Copied because RemovePeer leaves the peer pointer unusable while the reports below still
    // need the id.
    const int32_t id = peer->id;
    switch (frame) {
    case FRAME_GAME:
    case FRAME_TIME:
        // Data that overtakes the accept is ignored, as the client is still CONNECTING then.
        if (peer->state == PeerState::CONNECTED)
            listener.OnPacketReceived(id, data + 1, size - 1,
                                      frame == FRAME_GAME ? NETPACKET_GAME : NETPACKET_TIME_SYNC);
        return;
    case FRAME_CONNECT:
        // The client's repeat: our accept was lost.
        if (role_ == Role::HOST && peer->state == PeerState::CONNECTED)
            SendFrame(*peer, FRAME_ACCEPT);
        return;
    case FRAME_COOKIE:
        if (role_ == Role::CLIENT && peer->state == PeerState::CONNECTING && size == 1 + kCookieBytes) {
            std::memcpy(&cookie_, data + 1, kCookieBytes);
            // Counts the next repeat from this resend, so Poll does not send another connect right
            // behind it.
            peer->lastRetryUs = nowUs_;
            SendConnect(*peer);
        }
        return;
    case FRAME_ACCEPT:
        if (role_ == Role::CLIENT && peer->state == PeerState::CONNECTING) {
            peer->state = PeerState::CONNECTED;
            gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: connected to host port %u",
                            unsigned(from.port));
            listener.OnPeerConnected(id);
        }
        return;
    case FRAME_REFUSE:
        if (role_ == Role::CLIENT && peer->state == PeerState::CONNECTING) {
            gConsole.Printf(SEVERITY_WARNING, kChannel, "Network session: the host refused us");
            RemovePeer(id);
            // Closes before reporting, so the listener already finds the role back at NONE and may
            // call Join from the callback.
            CloseIfIdle();
            listener.OnPeerDisconnected(id, NETERROR_REJECTED);
        }
        return;
    case FRAME_BYE:
        // A peer without a verdict was never reported as connected, so it goes without a report or
        // an answer. If it repeats its bye, the unknown-address block above answers it.
        if (peer->state == PeerState::AWAITING) {
            RemovePeer(id);
            return;
        }
        SendFrame(*peer, FRAME_BYE_ANSWER);
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: peer %d left", int(id));
        RemovePeer(id);
        listener.OnPeerDisconnected(id, NETERROR_OK);
        CloseIfIdle();
        return;
    case FRAME_BYE_ANSWER:
        if (peer->state == PeerState::LEAVING) {
            gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: peer %d let us go", int(id));
            RemovePeer(id);
            listener.OnPeerDisconnected(id, NETERROR_OK);
            CloseIfIdle();
        }
        return;
    case FRAME_KEEPALIVE: return;
    default: dropped_.fetch_add(1, std::memory_order_relaxed); return;
    }
}

// Delivers the verdict on a peer announced by OnPeerConnecting. It does nothing when that peer has
// since timed out or said bye, so a late answer does no harm.
void DatagramSession::AnswerConnecting(int32_t id, bool accept, NetworkSessionListener& listener)
{
    Peer* peer = FindPeer(id);
    if (role_ != Role::HOST || !peer || peer->state != PeerState::AWAITING)
        return;
    if (!accept || leaving_) {
        SendFrame(*peer, FRAME_REFUSE);
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: peer %d refused", int(id));
        RemovePeer(id);
        return;
    }
    // Once CONNECTED, a repeated connect from this client makes Handle send the accept again,
    // which covers a lost one.
    peer->state = PeerState::CONNECTED;
    SendFrame(*peer, FRAME_ACCEPT);
    gConsole.Printf(SEVERITY_PRINT, kChannel, "Network session: peer %d connected from port %u", int(id),
                    unsigned(peer->address.port));
    listener.OnPeerConnected(id);
}

void DatagramSession::Poll(NetworkSessionListener& listener, uint64_t nowUs)
{
    nowUs_ = nowUs;
    if (role_ == Role::NONE)
        return;
    uint8_t buffer[kMaxDatagram];
    NetAddress from;
    // The budget keeps a steady stream of datagrams from holding up the repeats below, and the
    // role test stops reading once a frame or a listener has closed the session.
    for (int budget = 0; budget < 4096 && role_ != Role::NONE; ++budget) {
        const int size = socket_->Receive(buffer, sizeof(buffer), from, nowUs);
        if (size < 0)
            break;
        if (size == 0 || uint32_t(size) > sizeof(buffer)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        Handle(listener, from, buffer, uint32_t(size));
    }
    // Repeats, keep-alives and time-outs. Work on a copy of the ids: reports
    // may remove peers.
    std::vector<int32_t> ids;
    for (const Peer& peer : peers_)
        ids.push_back(peer.id);
    for (int32_t id : ids) {
        Peer* peer = FindPeer(id);
        if (!peer)
            continue;
        // The second test guards the unsigned subtraction: with nowUs 100 and lastHeardUs 150 the
        // difference wraps to a huge value, yet the peer is kept.
        if (nowUs - peer->lastHeardUs > timeoutUs_ && nowUs > peer->lastHeardUs) {
            if (peer->state == PeerState::AWAITING) {  // never connected: nothing to report
                RemovePeer(id);
                continue;
            }
            gConsole.Printf(SEVERITY_WARNING, kChannel, "Network session: peer %d timed out", int(id));
            RemovePeer(id);
            // LEAVING peers come through here too, so an unanswered bye still ends in a report and
            // lets the session close.
            listener.OnPeerDisconnected(id, NETERROR_TIMEOUT);
            CloseIfIdle();
            continue;
        }
        if (peer->state == PeerState::CONNECTING && nowUs - peer->lastRetryUs >= kRetryUs) {
            peer->lastRetryUs = nowUs;
            SendConnect(*peer);
        } else if (peer->state == PeerState::LEAVING && nowUs - peer->lastRetryUs >= kRetryUs) {
            peer->lastRetryUs = nowUs;
            SendFrame(*peer, FRAME_BYE);
        } else if (peer->state == PeerState::CONNECTED && nowUs - peer->lastSentUs >= kKeepAliveUs) {
            SendFrame(*peer, FRAME_KEEPALIVE);
        }
    }
}
