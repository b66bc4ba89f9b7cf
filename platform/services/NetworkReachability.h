#pragma once
// Whether a host can be reached, and how: 0 not reachable, 1 through the
// cellular network, 2 through Wi-Fi (the phone's reachability monitor). Made
// for one host name; every question is answered anew.
//
// This machine answers 2 for a loopback host, and otherwise 2 while some
// network interface other than loopback is up and running, 0 when none is
// (no cellular network here). Tests script the answer for every monitor
// with SetScriptedStatus; a scripted change posts
// "LumeretNetworkReachabilityChangedNotification" to the default centre.
//
// Main thread.

#include <string>

class NetworkReachability {
public:
    enum Status { NOT_REACHABLE = 0, REACHABLE_VIA_WWAN = 1, REACHABLE_VIA_WIFI = 2 };
    static constexpr const char* kChangedNotification = "LumeretNetworkReachabilityChangedNotification";

    // Null for an empty host name.
    static NetworkReachability* CreateForHostName(const std::string& hostName);

    const std::string& GetHostName() const { return hostName_; }
    int CurrentStatus() const;

    // -1: answer from the machine again.
    static void SetScriptedStatus(int status);
    // "localhost", "::1" or an IPv4 address of 127.0.0.0/8.
    static bool IsLoopbackHostName(const std::string& hostName);

private:
    explicit NetworkReachability(std::string hostName) : hostName_(std::move(hostName)) {}

    std::string hostName_;
};
