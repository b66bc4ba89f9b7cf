/*
 * Answers reachability from the scripted status shared by every monitor if one is set, else from a
 * loopback host name, else from the machine's network interfaces.
 */
#include "platform/services/NetworkReachability.h"

#include "platform/services/NotificationCenter.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

int gScriptedStatus = -1;

bool HasRunningNetworkInterface()
{
    ifaddrs* list = nullptr;
    // A failed listing counts as no running interface.
    if (getifaddrs(&list) != 0)
        return false;
    bool running = false;
    for (ifaddrs* entry = list; entry && !running; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // An entry can come without an address, so the pointer is tested before its family is
        // read.
        running = entry->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) &&
                  (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
    }
    freeifaddrs(list);
    return running;
}

}  // namespace

NetworkReachability* NetworkReachability::CreateForHostName(const std::string& hostName)
{
    if (hostName.empty())
        return nullptr;
    return new NetworkReachability(hostName);
}

bool NetworkReachability::IsLoopbackHostName(const std::string& hostName)
{
    if (hostName == "localhost" || hostName == "::1" || hostName == "[::1]")
        return true;
    in_addr address{};
    return inet_pton(AF_INET, hostName.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

int NetworkReachability::CurrentStatus() const
{
    if (gScriptedStatus >= 0)
        return gScriptedStatus;
    if (IsLoopbackHostName(hostName_) || HasRunningNetworkInterface())
        return REACHABLE_VIA_WIFI;
    return NOT_REACHABLE;
}

void NetworkReachability::SetScriptedStatus(int status)
{
    const int previous = gScriptedStatus;
    // Every negative status is stored as -1, so going from -1 to -5 is no change and posts
    // nothing.
    gScriptedStatus = status < 0 ? -1 : status;
    if (previous != gScriptedStatus)
        NotificationCenter::Default().Post(kChangedNotification, nullptr);
}
