#pragma once
// The two local stores of the shared SDK identity (LMDataSharing.h):
//
// LMLocalDataSharingStore keeps the record in the SDK's data store
// (LMDataStore.h) under "LMDataSharingStore_local". The data store is a plain
// file, so it keeps the identifier only, never the login cookies.
//
// LMKeychainDataSharingStore keeps the whole record, cookies included, in the
// keychain item of the account "dravensol" and the service "datasharing"
// over the publisher's shared access groups (KeychainWrapper.h), where the
// other applications of the publisher find it. Without keychain access it
// is never ready.
//
// Main thread.

#include "LMDataSharing.h"

#include <memory>

class KeychainWrapper;

class LMLocalDataSharingStore : public LMDataSharingStore {
public:
    static constexpr const char* kDataStoreKey = "LMDataSharingStore_local";

    LMDataSharingDataRef DataFromStore() override;
    // Stores the record without cookies and writes the data store file.
    void PutDataToStore(const LMDataSharingData& record) override;
    // Removes the key (the file is written with the next change).
    void ClearDataFromStore() override;
    bool IsReady() const override { return true; }
    std::string StoreClassName() const override { return "LMLocalDataSharingStore"; }
};

class LMKeychainDataSharingStore : public LMDataSharingStore {
public:
    static constexpr const char* kService = "datasharing";
    static constexpr const char* kKey = "datasharing";

    // The wrapper over the SDK's keychain (KeychainWrapper::SdkKeychain).
    LMKeychainDataSharingStore();
    ~LMKeychainDataSharingStore() override;

    LMDataSharingDataRef DataFromStore() override;
    void PutDataToStore(const LMDataSharingData& record) override;
    void ClearDataFromStore() override;
    bool IsReady() const override;
    std::string StoreClassName() const override { return "LMKeychainDataSharingStore"; }
    bool KeepsCookies() const override { return true; }

    KeychainWrapper& Wrapper() { return *wrapper_; }

private:
    std::unique_ptr<KeychainWrapper> wrapper_;
};
