#pragma once
// The keychain on this platform: secrets kept as one file per item in a
// private folder under the device folder. The folder is owner-only (0700),
// every item file is owner-only (0600) and written atomically; an item file
// that others could read is not trusted and not read. Secrets are never
// logged: the call log names the service and the account only.
//
// Items are addressed by (service, account), as the platform's generic
// passwords are. Any thread (one lock).

#include <mutex>
#include <string>

class PlatformCallLog;

class Keychain {
public:
    static constexpr size_t kMaxItemBytes = 64 * 1024;

    // Empty folder: "<device folder>/Keychain".
    explicit Keychain(std::string folder = std::string());

    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    const std::string& GetFolder() const { return folder_; }

    // False (logged, without the secret) when the item cannot be written.
    bool SetItem(const std::string& service, const std::string& account, const std::string& secret);
    // False when there is no such item or its file is not owner-only.
    bool GetItem(const std::string& service, const std::string& account, std::string& secret) const;
    // True when an item was removed.
    bool DeleteItem(const std::string& service, const std::string& account);
    // The item's file (tests check its permissions).
    std::string ItemPath(const std::string& service, const std::string& account) const;

private:
    void Record(const std::string& call) const;

    std::string folder_;
    mutable std::mutex lock_;
    PlatformCallLog* log_ = nullptr;
};
