/*
 * Wraps one IPv4 datagram socket behind a descriptor that is -1 while closed; SendTo and Receive
 * fail at once in that state. Open binds to all local interfaces and records the bound port.
 * NetAddress holds host byte order, converted around the system calls.
 */
#include "net/UdpSocket.h"

#include "core/base/GameConsole.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool UdpSocket::Open(uint16_t port)
{
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET, "UdpSocket: socket failed: %s", std::strerror(errno));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_NET, "UdpSocket: cannot bind port %u: %s", unsigned(port),
                        std::strerror(errno));
        // Comes after the log line, since close may overwrite errno.
        Close();
        return false;
    }
    // With port 0 the system picks a free port, so the real number is read back.
    socklen_t length = sizeof(address);
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
    return true;
}

void UdpSocket::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

bool UdpSocket::Resolve(const char* host, uint16_t port, NetAddress& out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    // Takes only the first address of the list; the port comes from the caller, as no service name
    // was looked up.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out.ip = ntohl(address->sin_addr.s_addr);
    out.port = port;
    ::freeaddrinfo(found);
    return true;
}

bool UdpSocket::SendTo(const NetAddress& to, const uint8_t* data, uint32_t size)
{
    if (fd_ < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.ip);
    address.sin_port = htons(to.port);
    // True means the kernel took the whole datagram, not that it arrived; a full send buffer gives
    // false without waiting.
    return ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == ssize_t(size);
}

int UdpSocket::Receive(uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t)
{
    if (fd_ < 0)
        return -1;
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // MSG_TRUNC: the full size of a longer datagram, so the caller can refuse it.
    const ssize_t size = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length);
    // Also the ordinary case of nothing waiting, as the socket does not block; an empty datagram
    // returns 0 instead.
    if (size < 0)
        return -1;
    from.ip = ntohl(address.sin_addr.s_addr);
    from.port = ntohs(address.sin_port);
    return int(size);
}
