#pragma once
// KeychainWrapper: a small dictionary of values kept in one keychain item, so
// that SDK data can be shared between the publisher's applications through
// shared access groups. A wrapper is bound to one generic-password item,
// named by an account, a service and an access group. The whole dictionary
// is stored as one keyed archive (LMKeyedArchive.h) whose root is a
// dictionary holding keychainData under the service name. Reads come from
// the copy loaded when the wrapper is made; every change is written back at
// once, and a change the keychain refuses is undone in memory too.
//
// An item whose data cannot be decoded is left untouched: the wrapper then
// answers nil and ignores changes, rather than overwriting what another
// application (or a newer version) stored there.
//
// Items of the SDK (account "dravensol"): "uniqueid" ("userid" -> LMUniqueId),
// "datasharing" and "gameconfig".
//
// Main thread.

#include "LMValue.h"

#include <memory>
#include <string>
#include <vector>

class Keychain;

class KeychainWrapper {
public:
    static constexpr const char* kSdkAccount = "dravensol";

    // The two shared access groups of the publisher's applications, tried in
    // this order: a ten-character team prefix followed by ".sharedstore".
    static std::vector<std::string> BuildAccessGroupsArray();

    // The keychain the SDK's own stores use (the identity store, the A/B
    // configuration cache): the device folder's, entitled to the shared
    // groups, made on first use. Tests put one of their own in its place
    // (null: the device folder's again, made at the next use).
    static Keychain& SdkKeychain();
    static void SetSdkKeychain(std::shared_ptr<Keychain> keychain);

    // initWithAccount:service:accessGroup: (empty group: the application's own).
    KeychainWrapper(Keychain& keychain, std::string account, std::string service, std::string accessGroup);
    // initWithAccount:service: the shared groups in order, the first that works.
    KeychainWrapper(Keychain& keychain, std::string account, std::string service);

    // Nil when access failed or the key has no value.
    LMValue MyObjectForKey(const std::string& key) const;
    // Ignored for a nil object or when access failed.
    void MySetObjectForKey(const LMValue& object, const std::string& key);
    void MyRemoveObjectForKey(const std::string& key);

    // Loads the item, creating it when missing.
    bool CanAccessKeychain();
    // 0 on success, else the keychain's status.
    int WriteDictionaryToKeychain();
    // A text for a keychain status: "<platform text> <table text>".
    static std::string ErrorFromOSStatus(int status);

    const std::string& Account() const { return account_; }
    const std::string& Service() const { return service_; }
    const std::string& AccessGroup() const { return accessGroup_; }
    bool FailedAccessOnInit() const { return failedAccessOnInit_; }
    // The item holds data this program cannot decode (left as it is).
    bool HasUndecodableItem() const { return undecodableItem_; }
    const LMDictionary& KeychainData() const { return keychainData_; }

private:
    int WriteToKeychain(const std::string& data);
    bool CanChange() const { return !failedAccessOnInit_ && !undecodableItem_; }

    Keychain& keychain_;
    LMDictionary keychainData_;
    std::string account_;
    std::string service_;
    std::string accessGroup_;
    bool failedAccessOnInit_ = false;
    bool undecodableItem_ = false;
};
