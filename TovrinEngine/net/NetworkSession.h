#pragma once
// What the multiplayer engine asks of a network transport, and how the
// transport reports back.
//
// NetworkSession: host on a port or join a host; send game and time-sync
// packets to a peer by id; leave. Poll delivers everything that arrived by
// calling the listener. Every operation, and every listener call, runs on
// the multiplayer engine's thread. Peer ids: the host numbers its peers from
// 1; a client knows its host as peer 0; -1 is never used.
//
// A peer that asks to join is reported connecting; it is connected only once
// the engine accepted it (AnswerConnecting).
//
// NetworkSessionListener: the reports, in this order: the host is up, a
// session error, a join has begun, a peer is connecting, connected or gone,
// a packet arrived, and the chat and lobby reports of transports that have
// them.

#include <cstdint>

class NetworkSessionListener {
public:
    virtual ~NetworkSessionListener() = default;
    virtual void OnHostStarted() = 0;
    virtual void OnReserved() {}
    virtual uint32_t OnSessionError(uint32_t error) = 0;
    virtual void OnJoinStarted() = 0;
    virtual void OnPeerConnecting(int32_t peer) = 0;
    virtual void OnPeerConnected(int32_t peer) = 0;
    virtual void OnPeerDisconnected(int32_t peer, uint32_t reason) = 0;
    virtual void OnPacketReceived(int32_t peer, const uint8_t* data, uint32_t size, uint32_t kind) = 0;
    virtual void OnChatReceived(uint32_t, const char*, const uint16_t*) {}
    virtual void OnLobbyUpdated() {}
    virtual void OnLobbyJoinRequested() {}
    virtual void OnLobbyGameStartRequest(uint8_t) {}
    virtual void OnLobbyError(uint32_t) {}
};

class NetworkSession {
public:
    virtual ~NetworkSession() = default;
    // Answer through the listener: OnHostStarted, or OnSessionError.
    virtual void Host(uint16_t port, NetworkSessionListener& listener) = 0;
    // Answer: OnJoinStarted then OnPeerConnected(0), or OnSessionError, or
    // OnPeerDisconnected(0, reason) when the host does not answer.
    virtual void Join(const char* host, uint16_t port, NetworkSessionListener& listener) = 0;
    // Graceful: every peer is told and reported gone once it answered (or
    // timed out). Forced: peers are told and dropped at once, unreported, and
    // the session is closed.
    virtual void Disconnect(bool force) = 0;
    // The host's verdict on a peer it reported connecting: accepted, the peer
    // is told and reported connected (OnPeerConnected); refused, it is told
    // and forgotten, never reported connected. A client that is refused
    // reports OnPeerDisconnected(0, NETERROR_REJECTED).
    virtual void AnswerConnecting(int32_t peer, bool accept, NetworkSessionListener& listener) = 0;
    virtual bool Send(int32_t peer, const uint8_t* data, uint32_t size, uint32_t kind) = 0;
    // Delivers what has arrived and reports time-outs. nowUs: the engine's clock.
    virtual void Poll(NetworkSessionListener& listener, uint64_t nowUs) = 0;
    // Largest packet Send carries.
    virtual uint32_t MaxPacketBytes() const = 0;
};
