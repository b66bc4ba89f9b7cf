#pragma once
// An iCloud document of a ubiquity container (UbiquityContainer.h) with the
// versions other devices made of it. The document is its file; a version
// another device saved while this one did too is a conflict version, kept
// beside it until it is resolved:
//
//   <container>/<name>                                   the current version
//   <container>/.versions/<name>/<id>                    an unresolved conflict version
//   <container>/.versions/<name>/<id>.resolved           one marked resolved
//
// A version's modification date is its file's time. A test (or a device's
// owner) makes "another device's" version with AddConflictVersion, and turns
// editing off and on with SetEditingDisabled (a transfer in progress).
//
// An open document's state is 0 (normal), 1 (closed), 2 (in conflict: some
// version is unresolved) and 8 (editing disabled), combined; every change
// of it is told to the document's state handler on the main queue. Changes
// made through this interface in this process reach the open documents of
// the same file at once; another process's, at the next Open or
// RefreshState.
//
// A metadata query finds a container's documents by name
// (FindDocumentsNamed); it reports on the main queue.
//
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct UbiquitousFileVersion {
    std::string url;                // the version's own file, which a document can open
    double modificationDate = 0.0;  // seconds since 1970
};

class UbiquitousDocument {
public:
    enum State : unsigned { NORMAL = 0, CLOSED = 1, IN_CONFLICT = 2, SAVING_ERROR = 4, EDITING_DISABLED = 8 };
    static constexpr size_t kMaxDocumentBytes = 1024 * 1024;
    using StateHandler = std::function<void(unsigned state)>;

    // A document of the file (the container's folder and the name); closed.
    explicit UbiquitousDocument(std::string url);
    ~UbiquitousDocument();
    UbiquitousDocument(const UbiquitousDocument&) = delete;
    UbiquitousDocument& operator=(const UbiquitousDocument&) = delete;

    const std::string& FileUrl() const { return url_; }
    unsigned DocumentState() const { return state_; }
    // Told every change of the state (main queue).
    void SetStateHandler(StateHandler handler) { handler_ = std::move(handler); }

    // Reads the file; the document is open from now on, successful or not.
    // False (and no bytes) when it cannot be read.
    bool Open(std::string& bytes);
    // Replaces the file whole (save for overwriting, or for creating); false
    // (the state gains SAVING_ERROR) when it cannot be written.
    bool Save(const std::string& bytes);
    // Looks at the file's versions again and tells a changed state.
    void RefreshState();

    // --- versions (NSFileVersion) ------------------------------------------------------------------------
    static std::vector<UbiquitousFileVersion> UnresolvedConflictVersionsOfItemAtURL(const std::string& url);
    // Every version but the current one goes; false when some could not.
    static bool RemoveOtherVersionsOfItemAtURL(const std::string& url);
    static bool SetResolved(const std::string& url, const UbiquitousFileVersion& version);
    // Another device's save of the document: a conflict version of the bytes
    // with that modification date. False when it cannot be written.
    static bool AddConflictVersion(const std::string& url, const std::string& bytes, double modificationDate);
    static bool SetEditingDisabled(const std::string& url, bool disabled);

    // --- metadata query ------------------------------------------------------------------------------------
    // The documents of that name in the container, reported on the main queue.
    static void FindDocumentsNamed(const std::string& container, const std::string& name,
                                   std::function<void(const std::vector<std::string>& results)> finished);

private:
    unsigned StateOfFile() const;
    static void FileChanged(const std::string& url);

    std::string url_;
    unsigned state_ = CLOSED;
    StateHandler handler_;
    // Lets a queued state report know the document is still there.
    std::shared_ptr<UbiquitousDocument*> self_;
};
