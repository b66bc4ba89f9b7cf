#pragma once
// The keychain on this platform: secrets kept as one file per item in a
// private folder under the device folder. The folder is owner-only (0700),
// every item file is owner-only (0600) and written atomically; an item file
// that others could read is not trusted and not read. Secrets are never
// logged: the call log names the service and the account only.
//
// Items are generic passwords addressed by (service, account) and an access
// group: the empty group is the application's own, any other one must be
// among the groups the application is entitled to (SetAccessGroups; none by
// default). The item operations answer the platform's status numbers.
//
// Any thread (one lock).

#include <mutex>
#include <string>
#include <vector>

class PlatformCallLog;

// The platform's keychain status numbers.
enum KeychainStatus : int {
    KEYCHAIN_SUCCESS = 0,
    KEYCHAIN_PARAM = -50,
    KEYCHAIN_NOT_AVAILABLE = -25291,  // no keychain (the item cannot be stored)
    KEYCHAIN_DUPLICATE_ITEM = -25299,
    KEYCHAIN_ITEM_NOT_FOUND = -25300,
    KEYCHAIN_NO_ACCESS = -25243,  // an access group the application may not use
};

struct KeychainQuery {
    std::string service;
    std::string account;
    std::string accessGroup;  // empty: the application's own group
};

class Keychain {
public:
    static constexpr size_t kMaxItemBytes = 64 * 1024;

    // Empty folder: "<device folder>/Keychain".
    explicit Keychain(std::string folder = std::string());

    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    const std::string& GetFolder() const { return folder_; }
    // The shared access groups the application is entitled to.
    void SetAccessGroups(std::vector<std::string> groups);
    // Tests: every later add and update answers this status without writing
    // (KEYCHAIN_SUCCESS: write again).
    void SetScriptedWriteStatus(int status);

    // --- items of the application's own group -------------------------------------------
    // False (logged, without the secret) when the item cannot be written.
    bool SetItem(const std::string& service, const std::string& account, const std::string& secret);
    // False when there is no such item or its file is not owner-only.
    bool GetItem(const std::string& service, const std::string& account, std::string& secret) const;
    // True when an item was removed.
    bool DeleteItem(const std::string& service, const std::string& account);

    // --- item operations with status -----------------------------------------------------
    // The item's value data, or KEYCHAIN_ITEM_NOT_FOUND.
    int CopyItemData(const KeychainQuery& query, std::string& data) const;
    // KEYCHAIN_DUPLICATE_ITEM when it exists.
    int AddItem(const KeychainQuery& query, const std::string& data);
    // KEYCHAIN_ITEM_NOT_FOUND when it does not exist.
    int UpdateItem(const KeychainQuery& query, const std::string& data);
    int DeleteItem(const KeychainQuery& query);

    // The item's file (tests check its permissions).
    std::string ItemPath(const std::string& service, const std::string& account) const;
    std::string ItemPath(const KeychainQuery& query) const;

private:
    int CheckAccess(const KeychainQuery& query) const;
    int ReadItem(const KeychainQuery& query, std::string& data) const;
    int WriteItem(const KeychainQuery& query, const std::string& data);
    void Record(const std::string& call) const;

    std::string folder_;
    std::vector<std::string> accessGroups_;
    int scriptedWriteStatus_ = KEYCHAIN_SUCCESS;
    mutable std::mutex lock_;
    PlatformCallLog* log_ = nullptr;
};
