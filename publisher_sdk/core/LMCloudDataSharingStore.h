#pragma once
// LMCloudDataSharingStore: the shared SDK identity in the iCloud document
// "MarlixIdentity" at the root of a ubiquity container that the publisher's
// applications share (platform/services/UbiquityContainer.h), so that the
// identity follows the user's iCloud account. The containers tried, in this
// order: the publisher's shared container (SetSharedContainerIdentifier),
// "test1", "test3". Without any, one error line is written and the store is
// never ready.
//
// The document is opened on the main queue after the store is made; from
// then on the store is ready and posts "KLMDataSharingStoreReady" once. Every
// read takes the document as it is now, so a record another application
// wrote meanwhile is merged by the engine's next resolve, not overwritten.
// The document holds the identifier and its time only: login cookies never
// go to the cloud.
//
// Document content: a keyed archive (LMKeyedArchive.h) whose root is the
// LMDataSharingData record.
//
// The document (platform/services/UbiquitousDocument.h) tells its state
// changes. When another device saved it too (in conflict, and nothing else),
// the store merges the newest conflict version's record into the document's
// (LMDataSharingData's merge: the older identifier wins), removes the other versions, marks what remains resolved and
// saves the document only when the merge changed its record. When the document comes back from editing disabled to
// normal, changes that arrived from iCloud meanwhile spread: the session's identity engine resolves again. After the
// first open a metadata query looks for the document: when it finds none, an empty document is created.
//
// Main thread.

#include "LMDataSharing.h"

#include "platform/services/UbiquitousDocument.h"

#include <memory>
#include <string>
#include <vector>

class LMCloudDataSharingStore : public LMDataSharingStore {
public:
    static constexpr const char* kDocumentName = "MarlixIdentity";
    static constexpr size_t kMaxDocumentBytes = 64 * 1024;

    // The publisher's shared container identifier and the developer-support
    // address of the error line (settings).
    static void SetSharedContainerIdentifier(const std::string& identifier);
    static void SetDeveloperSupportAddress(const std::string& address);
    static std::vector<std::string> ContainerIdentifiers();

    // Finds the container and queues the document's first open.
    LMCloudDataSharingStore();
    ~LMCloudDataSharingStore() override;

    // The first container the device has; empty when none (logged).
    std::string DetermineBestUbiquityContainer() const;

    // The record of a document's bytes (loadFromContents:): false, and no
    // record, for bytes that are not a record's archive.
    static bool LoadFromContents(const std::string& bytes, LMDataSharingDataRef& record);
    static std::string ContentsForRecord(const LMDataSharingData* record);

    LMDataSharingDataRef DataFromStore() override;
    // Saves the record (without cookies) unless the document holds an equal one.
    void PutDataToStore(const LMDataSharingData& record) override;
    // Saves the document without a record.
    void ClearDataFromStore() override;
    bool IsReady() const override { return doneInitialOpen_; }
    std::string StoreClassName() const override { return "LMCloudDataSharingStore"; }

    const std::string& DocumentPath() const { return documentPath_; }
    // The document's first open, when it was queued (tests run it at once).
    void OpenDocument();

    // The document's state changed (its state handler): a conflict is
    // merged; a return from editing disabled to normal resolves the engine.
    void DocumentChangedState(unsigned state);
    // Merges the newest conflict version into the document (see above).
    void AttemptDocumentConflictResolve();
    // The metadata query's results: the document's URL, or none (an empty
    // document is created).
    void MetadataQueryDidFinish(const std::vector<std::string>& results);

    unsigned CurrentDocumentState() const { return currentDocumentState_; }
    bool ResolvingConflict() const { return resolvingConflict_; }
    const std::string& CloudFileUrl() const { return cloudFileUrl_; }
    UbiquitousDocument* CloudDocument() const { return cloudDocument_.get(); }

private:
    LMDataSharingDataRef ReadDocument() const;
    void SaveDocument(const LMDataSharingData* record);
    // Posts work for the store to the main queue (dropped once the store is gone).
    void Later(std::function<void(LMCloudDataSharingStore&)> work);

    std::unique_ptr<UbiquitousDocument> cloudDocument_;
    std::string cloudFileUrl_;
    bool resolvingConflict_ = false;
    unsigned currentDocumentState_ = UbiquitousDocument::CLOSED;

    std::string ubiquityContainerUrl_;
    std::string documentPath_;
    bool doneInitialOpen_ = false;
    // Lets the queued open know the store is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
