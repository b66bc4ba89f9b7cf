#pragma once
// InProcessNetwork: datagrams between sockets of one process, with knobs for
// loss, duplication, reordering and delay. Every decision comes from one
// seeded generator per receiving socket, so a run's faults follow the seed.
// Sockets may live on different threads: the network is guarded by a mutex.
//
// Any host name resolves to this network; ports are the sockets' addresses
// (port 0 binds the next free port from 40000).

#include "net/DatagramSocket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

struct LinkFaults {
    float loss = 0.0f;       // chance a datagram is dropped
    float duplicate = 0.0f;  // chance it arrives twice
    float reorder = 0.0f;    // chance it is held back behind the next datagram
    uint64_t delayUs = 0;    // fixed delay
    uint64_t jitterUs = 0;   // plus up to this much more
};

class InProcessNetwork {
public:
    explicit InProcessNetwork(uint32_t seed = 1) : seed_(seed) {}

    // Faults for every datagram sent from now on.
    void SetFaults(const LinkFaults& faults);
    // A new unbound socket of this network. The network outlives its sockets.
    std::unique_ptr<DatagramSocket> CreateSocket();

    uint64_t GetDropped() const;
    uint64_t GetDelivered() const;

private:
    friend class InProcessSocket;
    struct Datagram {
        uint64_t deliverUs = 0;
        NetAddress from;
        std::vector<uint8_t> bytes;
    };
    struct Inbox {
        LinkFaults faults;
        std::mt19937 random;
        std::vector<Datagram> queue;
        std::vector<Datagram> held;
    };
    bool Bind(uint16_t& port);
    void Unbind(uint16_t port);
    void Send(const NetAddress& from, const NetAddress& to, const uint8_t* data, uint32_t size, uint64_t nowUs);
    int Receive(uint16_t port, uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t nowUs);

    mutable std::mutex lock_;
    uint32_t seed_;
    LinkFaults faults_;
    std::map<uint16_t, Inbox> inboxes_;
    uint16_t nextPort_ = 40000;
    uint64_t dropped_ = 0;
    uint64_t delivered_ = 0;
    uint64_t lastNowUs_ = 0;
};
