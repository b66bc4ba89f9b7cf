// The publisher SDK's server records as they arrive: an answer's JSON
// envelope (LMAbstractServerData::ServerDataFromJSONData, what the fetch
// queue builds records from) and the queues' files ("PostManager",
// "FetchManager": keyed archives of records, UnarchiveRecords). Each input is
// given to both readers.
//
// Oracles: a refused envelope says why only for text that is empty, not
// UTF-8 or not a JSON object; an accepted record written as an archive
// envelope and read back is the same kind with the same URL, priority,
// cache flag and data, and writing it again gives the same text; records
// read from a queue file survive their own archive.

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/records/LMAbstractServerData.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    LMAbstractServerData::RegisterArchiveClasses();
    // A record that decodes to nothing is stamped with now: one fixed now
    // keeps the archive's round trip comparable.
    LMClock::SetSourceForTests([] { return 1357000000.0; });
    return 0;
}

namespace {

void CheckEnvelope(const std::string& text)
{
    LMError error;
    const LMServerDataRef record =
        LMAbstractServerData::ServerDataFromJSONData(text, std::nullopt, std::nullopt, &error);
    if (!record)
        return;
    FUZZ_CHECK(error.localizedDescription.empty());
    const std::string written = record->JSONRepresentationWithInternal(true);
    const LMServerDataRef again = LMAbstractServerData::ServerDataFromJSONData(written);
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->DataType() == record->DataType());
    FUZZ_CHECK(again->ArchiveClassName() == record->ArchiveClassName());
    FUZZ_CHECK(again->MainDataDictionary() == record->MainDataDictionary());
    if (!record->Url().empty()) {
        FUZZ_CHECK(again->Url() == record->Url());
        FUZZ_CHECK(again->FetchPriority() == record->FetchPriority());
        FUZZ_CHECK(again->DoNotCache() == record->DoNotCache());
    }
    FUZZ_CHECK(again->JSONRepresentationWithInternal(true) == written);

    // What the fetch queue does with an answer of that text.
    auto fetched = LMAbstractServerData::CreateForDataType(LMAbstractServerData::DATATYPE_UIDESC);
    fetched->SetReceivedData(text);
    (void)fetched->ServerDataFromUpdatedData();
}

void CheckQueueFile(const std::string& bytes)
{
    const auto records = LMAbstractServerData::UnarchiveRecords(bytes);
    if (!records)
        return;
    const std::string written = LMAbstractServerData::ArchivedRecords(*records);
    const auto again = LMAbstractServerData::UnarchiveRecords(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->size() == records->size());
    FUZZ_CHECK(LMAbstractServerData::ArchivedRecords(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LMError error;
    if (!LMAbstractServerData::ServerDataFromJSONData(bytes, std::nullopt, std::nullopt, &error) &&
        !error.localizedDescription.empty())
        FUZZ_CHECK(error.domain == LMAbstractServerData::kNoInitDomain);
    CheckEnvelope(bytes);
    CheckQueueFile(bytes);
    return 0;
}
