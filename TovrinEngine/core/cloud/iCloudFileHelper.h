#pragma once
// One data file kept in the application's ubiquity container with a version
// number: iCloudFileHelper, its document CloudUIDocument and the conflict
// resolver it owns. Nothing in the game creates one yet; it is the engine's
// facility for a document that should follow the player across devices.
//
// Model. The document holds the file's contents (Data) under its own lock,
// because the platform's document work may run on other threads; the
// version number counts the loads since the helper's last Load. The helper
// does one load or save at a time: the caller sets BackgroundOperationInProgress
// before Load or SaveData, and the operation clears it when it has finished.
// GetData and GetVersionNumber may be asked only while the flag is clear.
//
// Here the document's file work completes before Load and SaveData return.
// Load finds the file in the container (RunQuery): an existing file is
// opened; without one a fresh, empty document is made for the first save.

#include "core/threads/SimpleCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Decides between conflicting versions of a document. Owned by its helper.
class CloudFileConflictResolver {
public:
    virtual ~CloudFileConflictResolver() = default;
};

class CloudUIDocument {
public:
    enum DocumentState : int {
        DOCUMENTSTATE_NORMAL = 0,
        DOCUMENTSTATE_CLOSED = 1,
        DOCUMENTSTATE_IN_CONFLICT = 2,
    };

    explicit CloudUIDocument(std::string fileURL);
    ~CloudUIDocument() = default;
    CloudUIDocument(const CloudUIDocument&) = delete;
    CloudUIDocument& operator=(const CloudUIDocument&) = delete;

    // The platform hands over the file's contents: Data becomes them and the
    // version number grows by one.
    bool LoadFromContents(const void* bytes, uint32_t size);
    // What a save writes: Data (an empty one is made when there is none).
    std::vector<uint8_t> ContentsForType();

    // Any thread (under the document's lock).
    std::vector<uint8_t> GetData();
    // Keeps a copy of the bytes; null keeps an empty Data.
    void SetData(const void* bytes, uint32_t size);
    bool HasData();

    int GetVersionNumber() const { return versionNumber_.load(std::memory_order_seq_cst); }
    void SetVersionNumber(int version) { versionNumber_.store(version, std::memory_order_seq_cst); }

    // --- the platform's document operations ---------------------------------------------
    // Reads the file into the document (LoadFromContents); false when it
    // cannot be read.
    bool Open();
    // Writes ContentsForType to the file, replacing it only when fully written.
    bool SaveForCreating();
    const std::string& GetFileURL() const { return fileURL_; }
    DocumentState GetDocumentState() const { return state_; }

private:
    std::string fileURL_;
    SimpleCriticalSection criticalSection_;
    bool hasData_ = false;
    std::vector<uint8_t> data_;
    std::atomic<int> versionNumber_{0};
    DocumentState state_ = DOCUMENTSTATE_CLOSED;
};

class iCloudFileHelper {
public:
    // Null when the device has no ubiquity container or the name is not a
    // plain file name. Takes the resolver (deleted with the helper, also when
    // no helper is made).
    static iCloudFileHelper* Create(const char* fileName, CloudFileConflictResolver* resolver);
    ~iCloudFileHelper();
    iCloudFileHelper(const iCloudFileHelper&) = delete;
    iCloudFileHelper& operator=(const iCloudFileHelper&) = delete;

    // Set by the caller before Load or SaveData; cleared when they finish.
    bool IsBackgroundOperationInProgress() const
    {
        return backgroundOperationInProgress_.load(std::memory_order_seq_cst);
    }
    void SetBackgroundOperationInProgress(bool inProgress)
    {
        backgroundOperationInProgress_.store(inProgress, std::memory_order_seq_cst);
    }

    // Without a document: finds it (RunQuery). With one: version 0, then opens it.
    void Load();
    // Without a document: clears the flag and returns. Otherwise sets the
    // document's data and saves it to the container.
    void SaveData(const void* bytes, uint32_t size);

    // Only while no background operation is in progress (false / 0 otherwise,
    // logged). Nothing loaded yet: empty data, version 0.
    bool GetData(std::vector<uint8_t>& out);
    int8_t GetVersionNumber();

    // The document's state changed; in conflict the platform is asked for the
    // conflicting versions (the container here keeps none).
    void DocumentStateChanged();
    // Finds the document in the container and opens it (or makes a new one).
    void RunQuery();

    const std::string& GetDocumentURL() const { return documentURL_; }
    const std::string& GetFileName() const { return fileName_; }
    CloudUIDocument* GetDocument() const { return document_; }

private:
    iCloudFileHelper(std::string documentURL, std::string fileName, CloudFileConflictResolver* resolver);
    void QueryDidFinishGathering(bool found);

    std::string documentURL_;
    std::string fileName_;
    CloudUIDocument* document_ = nullptr;
    CloudFileConflictResolver* resolver_ = nullptr;
    std::atomic<bool> backgroundOperationInProgress_{false};
};
