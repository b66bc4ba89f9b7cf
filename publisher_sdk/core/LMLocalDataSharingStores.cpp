/*
 * Both stores hand out and take in copies of the record, so a caller that changes a record must
 * put it again for the store to see the change. They differ in where the value lives: the local
 * store shares the data store's dictionary and asks for a file write after a put, while the
 * keychain store passes each operation to its wrapper.
 */
#include "LMLocalDataSharingStores.h"

#include "KeychainWrapper.h"
#include "LMDataStore.h"

namespace {

// Gives null when the value holds no record of this class, so a missing entry and one of another
// kind look the same to callers.
LMDataSharingDataRef RecordOf(const LMValue& value)
{
    const auto record = value.ObjectAs<LMDataSharingData>();
    return record ? record->Copy() : nullptr;
}

}  // namespace

LMDataSharingDataRef LMLocalDataSharingStore::DataFromStore()
{
    return RecordOf(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), kDataStoreKey));
}

void LMLocalDataSharingStore::PutDataToStore(const LMDataSharingData& record)
{
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()[kDataStoreKey] = LMValue::Object(record.CopyWithoutCookies());
    store.WriteToFile();
}

void LMLocalDataSharingStore::ClearDataFromStore()
{
    LMDataStore::SharedInstance().Dictionary().erase(kDataStoreKey);
}

LMKeychainDataSharingStore::LMKeychainDataSharingStore()
{
    wrapper_ =
        std::make_unique<KeychainWrapper>(KeychainWrapper::SdkKeychain(), KeychainWrapper::kSdkAccount, kService);
}

LMKeychainDataSharingStore::~LMKeychainDataSharingStore() = default;

LMDataSharingDataRef LMKeychainDataSharingStore::DataFromStore()
{
    return RecordOf(wrapper_->MyObjectForKey(kKey));
}

void LMKeychainDataSharingStore::PutDataToStore(const LMDataSharingData& record)
{
    wrapper_->MySetObjectForKey(LMValue::Object(record.Copy()), kKey);
}

void LMKeychainDataSharingStore::ClearDataFromStore()
{
    wrapper_->MyRemoveObjectForKey(kKey);
}

bool LMKeychainDataSharingStore::IsReady() const
{
    return !wrapper_->FailedAccessOnInit();
}
