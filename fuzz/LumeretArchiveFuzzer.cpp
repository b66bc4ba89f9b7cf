// The publisher SDK's keyed archives: the data store file ("DataStore" in the
// Documents folder) and the value of a keychain item, both read through
// LMKeyedArchive::UnarchiveData, then the store's typed accessors over what
// was accepted.
//
// Oracles: a refused input leaves the value as it was; an accepted one
// written again and read back writes the same bytes.

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMKeyedArchive.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LMValue value = LMValue::String("before");
    if (!LMKeyedArchive::UnarchiveData(bytes, value)) {
        FUZZ_CHECK(value.IsString("before"));
        return 0;
    }
    const std::string written = LMKeyedArchive::ArchivedData(value);
    LMValue again;
    FUZZ_CHECK(LMKeyedArchive::UnarchiveData(written, again));
    FUZZ_CHECK(LMKeyedArchive::ArchivedData(again) == written);

    // The store's accessors over an accepted dictionary never fail.
    if (value.IsDictionary()) {
        LMDataStore& store = LMDataStore::SharedInstance();
        store.SetDictionary(value.DictionaryRef());
        (void)store.UDIDEnabled();
        (void)store.UUIDEnabled();
        (void)store.AppSessionCountSinceInstall();
        (void)store.MinsSinceAppInstallDate();
        (void)store.UserOptOut();
        (void)store.LastBannerId();
        (void)store.TextForToken("token");
        (void)store.IsImageActivationSetForToken("token");
        (void)store.ImpressionDataIndex(LMValue::String("id"));
        auto impression = LMDataStore::NullUsageArray();
        (*impression)[1] = LMValue::String("id");
        store.LogImpressionData(impression, "lite_banner", false);
        store.LogUsageDataForTabActivated(LMValue::String("tab"));
        (void)store.MoveUsageDataToReadyToGo();
        store.SetDictionary(nullptr);
    }
    return 0;
}
