/*
 * Keeps the shared identity record in one iCloud document and merges the copies that other devices
 * save. The constructor picks the container and queues OpenDocument; until that has run, reads
 * give no record and writes leave the document alone. Afterwards records are read from the file
 * through ReadDocument and written through SaveDocument, with cookies stripped in both directions.
 * State changes come in through DocumentChangedState, which starts a conflict merge or asks the
 * session's engine to resolve again. Queued callbacks hold a weak reference to alive_ and do
 * nothing once the store is destroyed.
 */
#include "LMCloudDataSharingStore.h"

#include "LMDebugLog.h"
#include "LMKeyedArchive.h"
#include "LMPrivateSession.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UbiquityContainer.h"

#include <mutex>

namespace {

// Guards both settings below; readers copy them out under the lock.
std::mutex gSettingsLock;
std::string gSharedContainer = "D7RV3NS0L1.com.dravensol.sharedstore";
std::string gSupportAddress = "https://developer.dravensol.com/lumeret/icloud";

}  // namespace

void LMCloudDataSharingStore::SetSharedContainerIdentifier(const std::string& identifier)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gSharedContainer = identifier;
}

void LMCloudDataSharingStore::SetDeveloperSupportAddress(const std::string& address)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gSupportAddress = address;
}

std::vector<std::string> LMCloudDataSharingStore::ContainerIdentifiers()
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    return {gSharedContainer, "test1", "test3"};
}

LMCloudDataSharingStore::LMCloudDataSharingStore()
{
    ubiquityContainerUrl_ = DetermineBestUbiquityContainer();
    if (ubiquityContainerUrl_.empty()) {
        std::string address;
        {
            std::lock_guard<std::mutex> guard(gSettingsLock);
            address = gSupportAddress;
        }
        LMErrorLog("%s No ubiquity containers configured for iCloud - please see %s", kLumeretErrorPrefix,
                   address.c_str());
        // Leaves cloudDocument_ null and queues no open, so the store never becomes ready.
        return;
    }
    documentPath_ = ubiquityContainerUrl_ + "/" + kDocumentName;
    cloudDocument_ = std::make_unique<UbiquitousDocument>(documentPath_);
    // The document's handler runs on the main queue; the store may be gone by then.
    cloudDocument_->SetStateHandler([alive = std::weak_ptr<bool>(alive_), this](unsigned state) {
        if (alive.lock())
            DocumentChangedState(state);
    });
    Later([](LMCloudDataSharingStore& store) { store.OpenDocument(); });
}

void LMCloudDataSharingStore::Later(std::function<void(LMCloudDataSharingStore&)> work)
{
    // The weak reference is checked when the work runs, not when it is posted, since the store can
    // be destroyed in between.
    MainQueue::Shared().Post([this, alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (alive.lock())
            work(*this);
    });
}

LMCloudDataSharingStore::~LMCloudDataSharingStore()
{
    // Expires before the members are destroyed, so a callback that arrives during the teardown
    // already finds the store gone.
    alive_.reset();
}

std::string LMCloudDataSharingStore::DetermineBestUbiquityContainer() const
{
    for (const std::string& identifier : ContainerIdentifiers()) {
        std::string url = UbiquityContainer::URLForUbiquityContainerIdentifier(identifier);
        if (!url.empty())
            return url;
    }
    return std::string();
}

void LMCloudDataSharingStore::OpenDocument()
{
    if (doneInitialOpen_ || !cloudDocument_)
        return;
    // Opened or not, the store is ready from now on: a document that does
    // not open reads as no record and is written at the next resolve. Reads
    // take the file as it is then, so the bytes of the open are not kept.
    std::string bytes;
    cloudDocument_->Open(bytes);
    // Must be set before the notification: a listener that reads the store at once would otherwise
    // get no record. It also makes a second call return early.
    doneInitialOpen_ = true;
    NotificationCenter::Default().Post(LMDataSharing::kStoreReady, static_cast<const LMDataSharingStore*>(this));
    UbiquitousDocument::FindDocumentsNamed(ubiquityContainerUrl_, kDocumentName,
                                           [alive = std::weak_ptr<bool>(alive_), this](const auto& results) {
                                               if (alive.lock())
                                                   MetadataQueryDidFinish(results);
                                           });
}

void LMCloudDataSharingStore::MetadataQueryDidFinish(const std::vector<std::string>& results)
{
    if (!results.empty()) {
        cloudFileUrl_ = results.front();
        return;
    }
    // No document yet: an empty one, so that the other applications find it.
    if (cloudDocument_ && !cloudDocument_->Save(ContentsForRecord(nullptr)))
        LMErrorLog("%s [LMCloudDataSharingStore] the identity document cannot be created", kLumeretErrorPrefix);
}

// Compares the whole state value, so a conflict combined with another state does not start a
// merge. Only the step from editing disabled to normal resolves the engine; closed to normal, for
// example, just records the new state.
void LMCloudDataSharingStore::DocumentChangedState(unsigned state)
{
    if (state == UbiquitousDocument::IN_CONFLICT)
        AttemptDocumentConflictResolve();
    if (currentDocumentState_ == UbiquitousDocument::EDITING_DISABLED && state == UbiquitousDocument::NORMAL) {
        // Updated before the engine runs, so that anything it triggers sees the normal state and a
        // repeated normal notice does not resolve a second time.
        currentDocumentState_ = state;
        // What arrived from iCloud meanwhile spreads to the other stores.
        if (LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists())
            if (LMDataSharing* engine = session->DataSharing())
                engine->ResolveDssImplementations();
    }
    currentDocumentState_ = state;
}

// Reads the newest conflicting version and the document, merges the two, clears the other versions
// and writes the result if it differs. resolvingConflict_ is set throughout; every early return
// clears it, and on the last path PutDataToStore does.
void LMCloudDataSharingStore::AttemptDocumentConflictResolve()
{
    if (!cloudDocument_)
        return;
    resolvingConflict_ = true;
    const std::vector<UbiquitousFileVersion> versions =
        UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(documentPath_);
    // The newest; of equal dates the first stays.
    const UbiquitousFileVersion* newest = nullptr;
    // newest points into versions, so that vector has to stay alive and unchanged until the
    // version has been read.
    for (const UbiquitousFileVersion& version : versions)
        if (!newest || version.modificationDate > newest->modificationDate)
            newest = &version;
    if (!newest) {
        resolvingConflict_ = false;
        return;
    }
    std::string bytes;
    LMDataSharingDataRef theirs;
    if (!UbiquityContainer::ReadDocument(newest->url, bytes, kMaxDocumentBytes) || !LoadFromContents(bytes, theirs) ||
        !theirs) {
        // A version that does not open ends the merge without changes; it stays unresolved.
        LMErrorLog("%s [LMCloudDataSharingStore] a conflicting version of the identity document does not open",
                   kLumeretErrorPrefix);
        resolvingConflict_ = false;
        return;
    }
    const LMDataSharingDataRef ours = ReadDocument();
    // Without a record of ours the other device's stands.
    const LMDataSharingDataRef merged = ours ? ours->Copy() : theirs->Copy();
    merged->MergeWithSharingStore(*theirs);
    if (!UbiquitousDocument::RemoveOtherVersionsOfItemAtURL(documentPath_))
        LMErrorLog("%s [LMCloudDataSharingStore] other versions of the identity document remain", kLumeretErrorPrefix);
    // Asks again after the removal and marks whatever is still listed; this also covers a removal
    // that failed.
    for (const UbiquitousFileVersion& left : UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(documentPath_))
        UbiquitousDocument::SetResolved(documentPath_, left);
    // Skips the save when the merge added nothing. Without a record of ours there is nothing to
    // compare with, so the merged one goes on to PutDataToStore.
    if (ours && merged->IsEqual(ours.get())) {
        resolvingConflict_ = false;
        return;
    }
    PutDataToStore(*merged);
}

bool LMCloudDataSharingStore::LoadFromContents(const std::string& bytes, LMDataSharingDataRef& record)
{
    // Cleared first, so a failed load never leaves the caller with an old record.
    record.reset();
    LMValue root;
    if (!LMKeyedArchive::UnarchiveData(bytes, root))
        return false;
    const auto loaded = root.ObjectAs<LMDataSharingData>();
    if (!loaded)
        return false;
    // Cookies are dropped on reading as well, so a document that does contain them cannot pass
    // them on, and records compare on equal terms with those about to be saved.
    record = loaded->CopyWithoutCookies();
    return true;
}

// A null record gives the archive of an empty value, which is how a document without a record is
// written.
std::string LMCloudDataSharingStore::ContentsForRecord(const LMDataSharingData* record)
{
    return LMKeyedArchive::ArchivedData(record ? LMValue::Object(record->CopyWithoutCookies()) : LMValue());
}

LMDataSharingDataRef LMCloudDataSharingStore::ReadDocument() const
{
    std::string bytes;
    LMDataSharingDataRef record;
    // The result can be ignored: a file that cannot be read and contents that do not load both
    // leave record null.
    if (UbiquityContainer::ReadDocument(documentPath_, bytes, kMaxDocumentBytes))
        LoadFromContents(bytes, record);
    return record;
}

void LMCloudDataSharingStore::SaveDocument(const LMDataSharingData* record)
{
    if (!cloudDocument_ || !cloudDocument_->Save(ContentsForRecord(record)))
        LMErrorLog("%s [LMCloudDataSharingStore] the identity document cannot be saved", kLumeretErrorPrefix);
}

// Null means either not opened yet or no record; IsReady tells the two apart.
LMDataSharingDataRef LMCloudDataSharingStore::DataFromStore()
{
    if (!doneInitialOpen_)
        return nullptr;
    return ReadDocument();
}

void LMCloudDataSharingStore::PutDataToStore(const LMDataSharingData& record)
{
    if (doneInitialOpen_) {
        const LMDataSharingDataRef wanted = record.CopyWithoutCookies();
        // Compares with the file as it is now, not with a remembered record, so putting the same
        // record repeatedly does not save the document again.
        const LMDataSharingDataRef held = ReadDocument();
        if (!held || !held->IsEqual(wanted.get()))
            SaveDocument(wanted.get());
    }
    // Cleared even when nothing was saved, since this call is also the last step of a conflict
    // merge.
    resolvingConflict_ = false;
}

// The document itself stays in the container and is overwritten with an empty archive; before the
// first open it is left untouched.
void LMCloudDataSharingStore::ClearDataFromStore()
{
    if (doneInitialOpen_)
        SaveDocument(nullptr);
    resolvingConflict_ = false;
}
