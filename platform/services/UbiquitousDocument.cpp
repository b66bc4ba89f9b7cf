/*
 * Reads and writes documents as plain files and derives their state from a versions folder beside
 * each one. For "docs/a.sav" that folder is "docs/.versions/a.sav"; it holds conflict versions,
 * resolved ones and the marker that disables editing. The static calls change the folder and then
 * call FileChanged, which makes each open document with the same url recompute its state. A
 * changed state reaches the handler through the main queue, never directly from the call that
 * caused it.
 */
#include "platform/services/UbiquitousDocument.h"

#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace {

// The marker lies among the versions and Entries lists it too, so code that walks the versions has
// to skip it by name.
constexpr const char* kEditingDisabledMarker = "editing-disabled";
constexpr const char* kResolvedSuffix = ".resolved";

// The open documents (main thread).
std::vector<UbiquitousDocument*>& OpenDocuments()
{
    // The pointers do not own the documents: Open adds one, and the destructor takes it out before
    // it can dangle.
    static std::vector<UbiquitousDocument*> documents;
    return documents;
}

std::string Folder(const std::string& url)
{
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? std::string(".") : url.substr(0, slash);
}

std::string Name(const std::string& url)
{
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// "<container>/.versions/<name>".
std::string VersionsFolder(const std::string& url)
{
    return Folder(url) + "/.versions/" + Name(url);
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A folder that cannot be opened gives an empty list, the usual case for a document without
// conflicts. Sorting is needed because readdir promises no order.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Versions and markers have no dot but a ".resolved" of their own; a
        // file being written ("<name>.XXXXXX") is not one yet.
        const size_t dot = name.find('.');
        // "v7-1" and "v7-1.resolved" are kept. "v7-1.Ab12Cd" is dropped for its suffix, and "."
        // and ".." because their dot comes first.
        if (dot == std::string::npos || (dot > 0 && name.compare(dot, std::string::npos, kResolvedSuffix) == 0))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

double ModificationDate(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0.0;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
}

bool SetModificationDate(const std::string& path, double seconds)
{
    timespec times[2];
    // floor keeps the nanoseconds from going negative, which utimensat would reject: -1.5 becomes
    // -2 seconds and 500000000 nanoseconds.
    const double whole = std::floor(seconds);
    times[0].tv_sec = time_t(whole);
    times[0].tv_nsec = long((seconds - whole) * 1e9);
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool Exists(const std::string& path)
{
    // A file with no permission bits has mode 0 and still exists, so the test is for 0 or more;
    // only a failed lookup gives -1.
    return ServiceFiles::GetMode(path) >= 0;
}

}  // namespace

UbiquitousDocument::UbiquitousDocument(std::string url)
    : url_(std::move(url)), self_(std::make_shared<UbiquitousDocument*>(this))
{
}

// Queued handler calls hold their own copy of self_. Clearing the pointer inside it tells them
// that the document is gone, and they then do nothing.
UbiquitousDocument::~UbiquitousDocument()
{
    *self_ = nullptr;
    std::vector<UbiquitousDocument*>& open = OpenDocuments();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

bool UbiquitousDocument::Open(std::string& bytes)
{
    bytes.clear();
    const bool read = ServiceFiles::ReadWholeFile(url_, bytes, kMaxDocumentBytes);
    if (!read)
        bytes.clear();
    // The document is listed even when the read failed, so it still follows later changes of the
    // file. A second Open does not list it twice, which would refresh it twice per change.
    std::vector<UbiquitousDocument*>& open = OpenDocuments();
    if (std::find(open.begin(), open.end(), this) == open.end())
        open.push_back(this);
    RefreshState();
    return read;
}

bool UbiquitousDocument::Save(const std::string& bytes)
{
    const bool saved = ServiceFiles::WriteFileAtomically(url_, bytes, 0600);
    // The error is reported once: while SAVING_ERROR is set, further failed saves post nothing.
    if (!saved && state_ != CLOSED && !(state_ & SAVING_ERROR)) {
        state_ |= SAVING_ERROR;
        const unsigned state = state_;
        MainQueue::Shared().Post([self = self_, state] {
            if (*self && (*self)->handler_)
                (*self)->handler_(state);
        });
    }
    return saved;
}

unsigned UbiquitousDocument::StateOfFile() const
{
    // The state comes from the disk alone. With one unresolved version and the marker present,
    // both IN_CONFLICT and EDITING_DISABLED are set.
    unsigned state = NORMAL;
    if (!UnresolvedConflictVersionsOfItemAtURL(url_).empty())
        state |= IN_CONFLICT;
    if (Exists(VersionsFolder(url_) + "/" + kEditingDisabledMarker))
        state |= EDITING_DISABLED;
    return state;
}

void UbiquitousDocument::RefreshState()
{
    const unsigned state = StateOfFile();
    if (state == state_)
        return;
    // This replaces the state instead of merging into it, so a SAVING_ERROR left by Save goes away
    // here. The new value is captured, so the handler gets the state of this change even if
    // another follows before the queue runs.
    state_ = state;
    MainQueue::Shared().Post([self = self_, state] {
        if (*self && (*self)->handler_)
            (*self)->handler_(state);
    });
}

void UbiquitousDocument::FileChanged(const std::string& url)
{
    // The loop walks the live list, which must not change meanwhile; that is one reason handlers
    // are posted and not called from here. Urls are compared as text, so two spellings of one path
    // do not match.
    for (UbiquitousDocument* document : OpenDocuments())
        if (document->url_ == url)
            document->RefreshState();
}

std::vector<UbiquitousFileVersion> UbiquitousDocument::UnresolvedConflictVersionsOfItemAtURL(const std::string& url)
{
    std::vector<UbiquitousFileVersion> versions;
    const std::string folder = VersionsFolder(url);
    for (const std::string& name : Entries(folder)) {
        // A resolved version stays on disk but no longer counts as a conflict. The result is
        // ordered by file name, not by modification date.
        if (name == kEditingDisabledMarker || EndsWith(name, kResolvedSuffix))
            continue;
        const std::string path = folder + "/" + name;
        versions.push_back({path, ModificationDate(path)});
    }
    return versions;
}

bool UbiquitousDocument::RemoveOtherVersionsOfItemAtURL(const std::string& url)
{
    const std::string folder = VersionsFolder(url);
    bool removed = true;
    for (const std::string& name : Entries(folder))
        if (name != kEditingDisabledMarker)
            removed = ServiceFiles::RemoveFile(folder + "/" + name) && removed;
    FileChanged(url);
    return removed;
}

bool UbiquitousDocument::SetResolved(const std::string& url, const UbiquitousFileVersion& version)
{
    // Only a file directly inside this document's versions folder is accepted, and one already
    // marked is refused so that it cannot gain a second suffix.
    if (Folder(version.url) != VersionsFolder(url) || EndsWith(version.url, kResolvedSuffix))
        return false;
    const bool resolved = std::rename(version.url.c_str(), (version.url + kResolvedSuffix).c_str()) == 0;
    FileChanged(url);
    return resolved;
}

bool UbiquitousDocument::AddConflictVersion(const std::string& url, const std::string& bytes, double modificationDate)
{
    static std::atomic<uint64_t> serial{0};
    const std::string folder = VersionsFolder(url);
    if (!ServiceFiles::MakeFolder(folder, 0700))
        return false;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The serial keeps names apart when two versions fall on the same clock tick, as in "v5000-1"
    // and "v5000-2". The name must contain no dot, or Entries would pass over it.
    const std::string path = folder + "/v" + std::to_string(now) + "-" + std::to_string(++serial);
    // The date is set after the write, since writing the file gives it the current time.
    if (!ServiceFiles::WriteFileAtomically(path, bytes, 0600) || !SetModificationDate(path, modificationDate))
        return false;
    FileChanged(url);
    return true;
}

bool UbiquitousDocument::SetEditingDisabled(const std::string& url, bool disabled)
{
    const std::string folder = VersionsFolder(url);
    const std::string marker = folder + "/" + kEditingDisabledMarker;
    bool done = true;
    // The folder has to exist first because the marker's temporary file is created in it. Only the
    // marker's presence counts, so it is empty; enabling editing without a marker succeeds with
    // nothing to do.
    if (disabled)
        done = ServiceFiles::MakeFolder(folder, 0700) && ServiceFiles::WriteFileAtomically(marker, "", 0600);
    else if (Exists(marker))
        done = ServiceFiles::RemoveFile(marker);
    FileChanged(url);
    return done;
}

void UbiquitousDocument::FindDocumentsNamed(const std::string& container, const std::string& name,
                                            std::function<void(const std::vector<std::string>& results)> finished)
{
    // The container is searched when the query reports, so its answer is current then.
    MainQueue::Shared().Post([container, name, finished = std::move(finished)] {
        std::vector<std::string> results;
        struct stat info {};
        const std::string path = container + "/" + name;
        // A name with a slash is refused, so the search stays directly in the container. A
        // directory or a missing file leaves the list empty, and finished is still called.
        if (!name.empty() && name.find('/') == std::string::npos && stat(path.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            results.push_back(path);
        if (finished)
            finished(results);
    });
}
