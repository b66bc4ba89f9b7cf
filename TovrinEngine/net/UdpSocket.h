#pragma once
// UdpSocket: a non-blocking IPv4 UDP socket on POSIX sockets. Host names are
// resolved with getaddrinfo (IPv4 only). One thread at a time.

#include "net/DatagramSocket.h"

class UdpSocket : public DatagramSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() override { Close(); }

    bool Open(uint16_t port) override;
    void Close() override;
    uint16_t LocalPort() const override { return port_; }
    bool Resolve(const char* host, uint16_t port, NetAddress& out) override;
    bool SendTo(const NetAddress& to, const uint8_t* data, uint32_t size) override;
    int Receive(uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t nowUs) override;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
