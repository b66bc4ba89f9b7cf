/*
 * Keeps a wrapper's in-memory dictionary and its keychain item in step. Construction runs
 * CanAccessKeychain, which loads the item or creates it, and the outcome sets two flags that gate
 * later calls: failed access turns off reads and changes, an undecodable item turns off changes.
 * Setters alter the memory copy first, push the whole dictionary through WriteDictionaryToKeychain
 * and WriteToKeychain, and roll back on a failure status. The SDK's shared keychain sits beside
 * this, behind a mutex.
 */
#include "KeychainWrapper.h"

#include "LMDebugLog.h"
#include "LMKeyedArchive.h"

#include "platform/services/Keychain.h"

#include <mutex>

namespace {

// The publisher's developer-team prefixes of the shared groups.
constexpr const char* kTeamPrefixes[] = {"D7RV3NS0L1", "M4RL1XT3AM"};

// Guards the pointer below, not the work done through the reference SdkKeychain returns.
std::mutex gSdkKeychainLock;
std::shared_ptr<Keychain> gSdkKeychain;

}  // namespace

// The reference does not keep the keychain alive. SetSdkKeychain drops this owner, so a wrapper
// made on the old keychain may be used afterwards only while someone else still holds it.
Keychain& KeychainWrapper::SdkKeychain()
{
    std::lock_guard<std::mutex> guard(gSdkKeychainLock);
    if (!gSdkKeychain) {
        gSdkKeychain = std::make_shared<Keychain>();
        gSdkKeychain->SetAccessGroups(BuildAccessGroupsArray());
    }
    return *gSdkKeychain;
}

void KeychainWrapper::SetSdkKeychain(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard<std::mutex> guard(gSdkKeychainLock);
    gSdkKeychain = std::move(keychain);
}

std::vector<std::string> KeychainWrapper::BuildAccessGroupsArray()
{
    std::vector<std::string> groups;
    for (const char* prefix : kTeamPrefixes)
        groups.push_back(std::string(prefix) + ".sharedstore");
    return groups;
}

// Stores a reference, so the keychain must outlive the wrapper.
KeychainWrapper::KeychainWrapper(Keychain& keychain, std::string account, std::string service, std::string accessGroup)
    : keychain_(keychain), account_(std::move(account)), service_(std::move(service)),
      accessGroup_(std::move(accessGroup))
{
    failedAccessOnInit_ = !CanAccessKeychain();
    if (failedAccessOnInit_)
        LMErrorLog("%s [KeychainWrapper] *** Failed to initialise keychain access ***", kLumeretErrorPrefix);
}

KeychainWrapper::KeychainWrapper(Keychain& keychain, std::string account, std::string service)
    : keychain_(keychain), account_(std::move(account)), service_(std::move(service))
{
    failedAccessOnInit_ = true;
    // Each attempt starts from empty data because CanAccessKeychain writes keychainData_ out when
    // it has to create the item. After a total failure accessGroup_ keeps the last group tried.
    for (const std::string& group : BuildAccessGroupsArray()) {
        accessGroup_ = group;
        keychainData_.clear();
        undecodableItem_ = false;
        failedAccessOnInit_ = !CanAccessKeychain();
        if (!failedAccessOnInit_)
            break;
    }
    if (failedAccessOnInit_)
        LMErrorLog("%s [KeychainWrapper] *** Failed to initialise keychain access ***", kLumeretErrorPrefix);
}

bool KeychainWrapper::CanAccessKeychain()
{
    const KeychainQuery query{service_, account_, accessGroup_};
    std::string data;
    if (keychain_.CopyItemData(query, data) != KEYCHAIN_SUCCESS) {
        // Reached on any failed read, not just a missing item. The second read checks that what
        // was written can be fetched again before access is reported.
        if (WriteDictionaryToKeychain() != KEYCHAIN_SUCCESS)
            return false;
        if (keychain_.CopyItemData(query, data) != KEYCHAIN_SUCCESS)
            return false;
    }
    LMValue root;
    if (!LMKeyedArchive::UnarchiveData(data, root) || !root.IsDictionary()) {
        // Still counts as access, so the constructor that tries several groups stops here instead
        // of moving to the next one; CanChange then refuses every setter.
        undecodableItem_ = true;
        LMErrorLog("%s [KeychainWrapper] the item of the service %s cannot be decoded; it is left as it is",
                   kLumeretErrorPrefix, service_.c_str());
        return true;
    }
    // A root with no dictionary under the service name loads as empty, and access still succeeds.
    const LMValue stored = LMDictionaryGet(*root.DictionaryRef(), service_);
    keychainData_.clear();
    if (stored.IsDictionary())
        keychainData_ = *stored.DictionaryRef();
    return true;
}

LMValue KeychainWrapper::MyObjectForKey(const std::string& key) const
{
    if (failedAccessOnInit_)
        return LMValue();
    return LMDictionaryGet(keychainData_, key);
}

void KeychainWrapper::MySetObjectForKey(const LMValue& object, const std::string& key)
{
    if (object.IsNil() || !CanChange())
        return;
    const LMValue old = LMDictionaryGet(keychainData_, key);
    keychainData_[key] = object;
    if (WriteDictionaryToKeychain() == KEYCHAIN_SUCCESS)
        return;
    // Back to the state before the call: a replaced value returns, while a key that was new
    // disappears.
    keychainData_.erase(key);
    if (!old.IsNil())
        keychainData_[key] = old;
}

void KeychainWrapper::MyRemoveObjectForKey(const std::string& key)
{
    if (!CanChange())
        return;
    const LMValue old = LMDictionaryGet(keychainData_, key);
    keychainData_.erase(key);
    // A key that was absent has nothing to restore, though the write is made all the same.
    if (WriteDictionaryToKeychain() != KEYCHAIN_SUCCESS && !old.IsNil())
        keychainData_[key] = old;
}

int KeychainWrapper::WriteDictionaryToKeychain()
{
    auto root = std::make_shared<LMDictionary>();
    (*root)[service_] = LMValue::Dictionary(std::make_shared<LMDictionary>(keychainData_));
    return WriteToKeychain(LMKeyedArchive::ArchivedData(LMValue::Dictionary(root)));
}

// Updates an item that can be read, otherwise adds one. An add refused as duplicate means an item
// exists that the read did not return; it is deleted and the add repeated, and the first failing
// step's status is returned.
int KeychainWrapper::WriteToKeychain(const std::string& data)
{
    const KeychainQuery query{service_, account_, accessGroup_};
    std::string existing;
    if (keychain_.CopyItemData(query, existing) == KEYCHAIN_SUCCESS)
        return keychain_.UpdateItem(query, data);
    const int added = keychain_.AddItem(query, data);
    if (added != KEYCHAIN_DUPLICATE_ITEM)
        return added;
    const int deleted = keychain_.DeleteItem(query);
    if (deleted != KEYCHAIN_SUCCESS)
        return deleted;
    return keychain_.AddItem(query, data);
}

// For example, -25300 gives "The operation couldn't be completed. (OSStatus error -25300.) The
// item cannot be found."; a status outside the table ends in "Unknown keychain error".
std::string KeychainWrapper::ErrorFromOSStatus(int status)
{
    const char* text = "Unknown keychain error";
    switch (status) {
    case -26275: text = "Unable to decode the provided data."; break;
    case -25308: text = "Interaction with the Security Server is not allowed."; break;
    case -25300: text = "The item cannot be found."; break;
    case -25299: text = "The item already exists."; break;
    case -25293: text = "Authorization/Authentication failed."; break;
    case -25291: text = "No keychain is available."; break;
    case -25243: text = "No access for item."; break;
    case -108: text = "Failed to allocate memory."; break;
    case -50: text = "One or more parameters passed to the function were not valid."; break;
    case -4: text = "Function or operation not implemented."; break;
    default: break;
    }
    return "The operation couldn't be completed. (OSStatus error " + std::to_string(status) + ".) " + text;
}
