// The shared SDK identity's outside bytes: the iCloud identity document
// (LMCloudDataSharingStore::LoadFromContents, a keyed archive written by
// any of the publisher's applications, the same form as the keychain
// identity item), and incoming URL texts and push hrefs
// (LMPrivateSession::IncomingPageFromText). Each input is given to both.
//
// Oracles: a loaded document holds no cookies and survives its own
// contents; an accepted URL names one of the SDK's pages, and the page URL
// built from it stays on the social root with a query of plain names and
// escaped values only.

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/LMCloudDataSharingStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"

#include <cctype>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    LMSocialHost::Set("https://social.lumeret.test");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    LMDataSharingDataRef record;
    if (LMCloudDataSharingStore::LoadFromContents(bytes, record)) {
        FUZZ_CHECK(record != nullptr);
        FUZZ_CHECK(!record->cookies);
        (void)record->Description();
        LMDataSharingDataRef again;
        FUZZ_CHECK(
            LMCloudDataSharingStore::LoadFromContents(LMCloudDataSharingStore::ContentsForRecord(record.get()), again));
        FUZZ_CHECK(again && again->uuid == record->uuid && again->uuidTimestamp == record->uuidTimestamp);
        LMDataSharingData merged;
        merged.MergeWithSharingStore(*record);
        (void)merged.IsEqual(record.get());
    } else {
        FUZZ_CHECK(record == nullptr);
    }

    if (const std::optional<LMIncomingPage> page = LMPrivateSession::IncomingPageFromText(bytes)) {
        const std::string url = page->PageUrl();
        const std::string root = LMSocialHost::SocialRoot() + page->page;
        FUZZ_CHECK(url.compare(0, root.size(), root) == 0);
        for (size_t i = root.size(); i < url.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(url[i]);
            FUZZ_CHECK(std::isalnum(c) || c == '%' || c == '=' || c == '&' || c == '?' || c == '_' || c == '-' ||
                       c == '.' || c == '~');
        }
    }
    return 0;
}
