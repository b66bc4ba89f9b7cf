#pragma once
// SocialAccounts: the device's social network accounts (the phone's account
// store), kept per account type in "<device>/Accounts/<type>.json":
//
//   { "access": "granted" | "refused" | "error",
//     "accounts": ["velmo_cmdr", ...],
//     "service": "http://127.0.0.1:PORT/share/statuses/update" }
//
// "access" is the player's answer when an application asks for the type's
// accounts (no file, or no answer in it: refused); "accounts" the user names
// signed in on the device (at most kMaxAccounts, each 1 to 64 letters,
// digits or "_"); "service" where a share sheet posts (an http or https
// address; http only to this machine). A file that is not such an object, or
// larger than kMaxFileBytes, counts as no file. Tests write the file
// (SetForTests) and read what was asked (the call log).
//
// Main thread; answers arrive on the main queue.

#include <functional>
#include <string>
#include <vector>

class PlatformCallLog;

struct SocialAccount {
    std::string type;      // "twitter"
    std::string username;  // without "@"
};

class SocialAccounts {
public:
    static constexpr const char* kTwitter = "twitter";
    static constexpr size_t kMaxAccounts = 16;
    static constexpr size_t kMaxFileBytes = 16 * 1024;

    // The file of a type ("" for a type that is no plain name).
    static std::string FileOfType(const std::string& type);
    // Asks for access to the type's accounts; done(granted, error text or "") runs on the main queue.
    static void RequestAccess(const std::string& type, std::function<void(bool granted, const std::string& error)> done,
                              PlatformCallLog* log = nullptr);
    // The type's accounts as an application sees them: once access is granted (none otherwise).
    static std::vector<SocialAccount> AccountsOfType(const std::string& type);
    // The type's accounts signed in on the device, whatever an application was granted (the system's sheets).
    static std::vector<SocialAccount> DeviceAccountsOfType(const std::string& type);
    // Where a share of that type is posted; "" when the file names no usable address.
    static std::string ServiceAddress(const std::string& type);

    // --- the device's side (tests, the docs' runs) -------------------------------------------------
    static bool SetForTests(const std::string& type, const std::string& access,
                            const std::vector<std::string>& usernames, const std::string& service);
};
