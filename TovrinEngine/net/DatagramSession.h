#pragma once
// DatagramSession: the network session of the multiplayer engine over a
// datagram socket (UDP, or an in-process network in tests).
//
// Every datagram starts with one frame byte:
//
//   0 game packet    the engine's game packet follows
//   1 time sync      the 13-byte time-sync packet follows
//   2 connect        4 bytes "TSY1", then the host's 8-byte cookie once
//                    the host gave one: a client asks to join
//   3 accept         the host took the client
//   4 bye            the sender leaves; answered by 5
//   5 bye answer
//   6 keep-alive     sent when nothing else went out for 200 ms
//   7 refuse         the host would not take the client
//   8 cookie         8 bytes: the host's answer to a connect without one
//
// A connect from an address the host does not know yet, with the right tag
// and no cookie, is answered with a cookie made from the address and a
// secret of the session, and the host keeps nothing of it: only a peer that
// receives at its address can repeat the connect with that cookie, and only
// then does it take one of the kMaxPeers slots. Everything else from an
// unknown address is dropped and counted. Such a peer waits, unanswered,
// for the engine's verdict (AnswerConnecting): only an accepted one is told
// so and may send game packets. A client repeats its
// connect every 250 ms until accepted; a peer silent for the time-out is
// reported gone with NETERROR_TIMEOUT, as is a join the host never answers.
// Engine thread only.

#include "net/DatagramSocket.h"
#include "net/NetworkSession.h"

#include <atomic>
#include <memory>
#include <vector>

class DatagramSession : public NetworkSession {
public:
    static constexpr uint32_t kMaxPeers = 16;
    static constexpr uint32_t kMaxDatagram = 1400;

    explicit DatagramSession(std::unique_ptr<DatagramSocket> socket);
    ~DatagramSession() override;

    // Silence after which a peer is gone (5 s unless set). Before Host/Join.
    void SetTimeoutUs(uint64_t timeoutUs) { timeoutUs_ = timeoutUs; }

    void Host(uint16_t port, NetworkSessionListener& listener) override;
    void Join(const char* host, uint16_t port, NetworkSessionListener& listener) override;
    void Disconnect(bool force) override;
    void AnswerConnecting(int32_t peer, bool accept, NetworkSessionListener& listener) override;
    bool Send(int32_t peer, const uint8_t* data, uint32_t size, uint32_t kind) override;
    void Poll(NetworkSessionListener& listener, uint64_t nowUs) override;
    uint32_t MaxPacketBytes() const override { return kMaxDatagram - 1; }

    uint16_t LocalPort() const { return socket_->LocalPort(); }
    // Datagrams dropped: from unknown addresses, empty, oversized or of an unknown frame.
    uint64_t GetDroppedDatagrams() const { return dropped_.load(std::memory_order_relaxed); }

private:
    enum Frame : uint8_t {
        FRAME_GAME = 0,
        FRAME_TIME = 1,
        FRAME_CONNECT = 2,
        FRAME_ACCEPT = 3,
        FRAME_BYE = 4,
        FRAME_BYE_ANSWER = 5,
        FRAME_KEEPALIVE = 6,
        FRAME_REFUSE = 7,
        FRAME_COOKIE = 8,
    };
    // AWAITING: a host's peer before the engine's verdict.
    enum class PeerState { CONNECTING, AWAITING, CONNECTED, LEAVING };
    struct Peer {
        int32_t id = -1;
        NetAddress address;
        PeerState state = PeerState::CONNECTING;
        uint64_t lastHeardUs = 0;
        uint64_t lastSentUs = 0;
        uint64_t lastRetryUs = 0;
    };
    enum class Role { NONE, HOST, CLIENT };

    Peer* FindPeer(int32_t id);
    Peer* FindPeer(const NetAddress& address);
    void SendFrame(Peer& peer, Frame frame, const uint8_t* data = nullptr, uint32_t size = 0);
    void Handle(NetworkSessionListener& listener, const NetAddress& from, const uint8_t* data, uint32_t size);
    void RemovePeer(int32_t id);
    void CloseIfIdle();
    uint64_t CookieOf(const NetAddress& address) const;
    void SendConnect(Peer& server);

    std::unique_ptr<DatagramSocket> socket_;
    Role role_ = Role::NONE;
    bool leaving_ = false;
    std::vector<Peer> peers_;
    int32_t nextPeerId_ = 1;
    uint64_t cookieSecret_ = 0;
    // A client's cookie from its host (0: none yet).
    uint64_t cookie_ = 0;
    uint64_t timeoutUs_ = 5000000;
    uint64_t nowUs_ = 0;
    bool started_ = false;  // nowUs_ is known
    std::atomic<uint64_t> dropped_{0};
};
