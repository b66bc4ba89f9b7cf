// The offers store's request queue ("FireAndForgetManager_set" in
// "OffersPrivateSession_DataStore"): the store file read as the next launch
// reads it, and the kept requests taken from it.
//
// Oracles: every kept request goes to an http(s) address with a path of
// plain URL text and a retry count within the limit; at most the queue's
// bound are kept; written back and read again, the same requests come back.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/FireAndForget.h"

#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/ApplicationFolders.h"

#include <string>

namespace {

constexpr const char* kStoreId = "OffersPrivateSession_DataStore";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    FireAndForgetManager::RegisterArchiveClasses();
    ApplicationFolders::SetDocuments(fuzzsupport::ScratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzzsupport::WriteHostFile(DataStore::SaveFilePathForID(kStoreId), data, size));
    DataStore file(kStoreId);
    const auto requests = FireAndForgetManager::RequestsFromStoredValue(file.Get(FireAndForgetManager::kStoreKey));
    FUZZ_CHECK(requests.size() <= FireAndForgetManager::kMaxQueued);
    for (const FireAndForgetRequestRef& request : requests) {
        LMUrlParts parts;
        FUZZ_CHECK(LMUrl::Parse(request->UrlBase(), parts));
        FUZZ_CHECK(!request->UrlPath().empty() && request->UrlPath()[0] == '/');
        for (char c : request->FullUrl())
            FUZZ_CHECK(c > 0x20 && c < 0x7f);
        FUZZ_CHECK(request->RetryCount() >= 0 && request->RetryCount() <= FireAndForgetManager::kMaxRetries);
    }
    auto list = std::make_shared<LMArray>();
    for (const FireAndForgetRequestRef& request : requests)
        list->push_back(LMValue::Object(request));
    LMValue read;
    FUZZ_CHECK(LMKeyedArchive::UnarchiveData(LMKeyedArchive::ArchivedData(LMValue::Array(list)), read));
    const auto again = FireAndForgetManager::RequestsFromStoredValue(read);
    FUZZ_CHECK(again.size() == requests.size());
    for (size_t i = 0; i < again.size(); ++i) {
        FUZZ_CHECK(again[i]->FullUrl() == requests[i]->FullUrl());
        FUZZ_CHECK(again[i]->RetryCount() == requests[i]->RetryCount());
    }
    return 0;
}
