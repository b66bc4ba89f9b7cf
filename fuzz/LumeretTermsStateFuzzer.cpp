// The terms gate's state file ("Terms_DataStore" in the Documents folder)
// read by the gate's DataStore, its state object ("termsData", a
// TermsSharedData with its last server record) loaded from it, then the
// gate's decisions on that state.
//
// Oracles: a file the store refuses leaves it empty; the state loaded from
// an accepted one, saved, reads back and saves again to the same bytes; the
// gate calls its host back as it promises (common/TermsGateRun.h).

#include "common/FuzzSupport.h"
#include "common/TermsGateRun.h"

#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/Terms.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "platform/services/ApplicationFolders.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    TermsSharedData::RegisterArchiveClasses();
    ApplicationFolders::SetDocuments(fuzzsupport::ScratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = DataStore::SaveFilePathForID(Terms::kStoreId);
    FUZZ_CHECK(fuzzsupport::WriteHostFile(path, data, size));
    LMValue root;
    const bool readable = LMKeyedArchive::UnarchiveData(std::string(reinterpret_cast<const char*>(data), size), root) &&
                          root.IsDictionary();
    DataStore file(Terms::kStoreId);
    if (!readable) {
        FUZZ_CHECK(file.Dictionary().empty());
        return 0;
    }

    // The state as the gate loads it, kept in stores without a file from here on.
    DataStore store("");
    store.Dictionary() = file.Dictionary();
    TermsSharedData state;
    state.LoadStoredConfig(store);
    DataStore saved("");
    state.SaveStoredConfig(saved);
    TermsSharedData reloaded;
    reloaded.LoadStoredConfig(saved);
    DataStore savedAgain("");
    reloaded.SaveStoredConfig(savedAgain);
    const auto bytes = [](DataStore& of) {
        return LMKeyedArchive::ArchivedData(LMValue::Dictionary(std::make_shared<LMDictionary>(of.Dictionary())));
    };
    const std::string written = bytes(saved);
    LMValue again;
    FUZZ_CHECK(LMKeyedArchive::UnarchiveData(written, again));
    FUZZ_CHECK(bytes(savedAgain) == written);

    fuzzsupport::RunTermsGate(state, nullptr);
    return 0;
}
