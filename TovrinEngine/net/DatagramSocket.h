#pragma once
// An unconnected datagram socket: UdpSocket on the network, or a socket of
// an InProcessNetwork in tests. Addresses are IPv4 address and port in host
// byte order. One thread uses a socket at a time.

#include <cstdint>

struct NetAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const NetAddress& other) const { return ip == other.ip && port == other.port; }
};

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    // Binds to the port (0: any free port). False when it is in use.
    virtual bool Open(uint16_t port) = 0;
    virtual void Close() = 0;
    virtual uint16_t LocalPort() const = 0;
    // Resolves a host name or dotted address. False when it names no host.
    virtual bool Resolve(const char* host, uint16_t port, NetAddress& out) = 0;
    virtual bool SendTo(const NetAddress& to, const uint8_t* data, uint32_t size) = 0;
    // One waiting datagram (at most capacity bytes; longer ones are cut and
    // reported with their full size). Negative when none is waiting.
    virtual int Receive(uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t nowUs) = 0;
};
