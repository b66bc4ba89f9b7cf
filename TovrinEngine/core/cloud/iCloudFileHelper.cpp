/*
 * Moves one file's bytes between the container directory and memory. The helper joins the
 * container path and the file name, and its first Load makes the document; a SaveData before that
 * stores nothing. From then on each Load reads the whole file into the document and each SaveData
 * replaces the document's bytes and writes them out, all on the calling thread. Load and SaveData
 * clear the busy flag on every path, so a clear flag means finished, not succeeded.
 */
#include "core/cloud/iCloudFileHelper.h"

#include "core/base/GameConsole.h"
#include "core/cloud/CloudKeyValueStore.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace {

// A document larger than this is not one of ours; it is not read.
constexpr uint32_t kMaxDocumentBytes = 64u * 1024u * 1024u;

}  // namespace

// --- CloudUIDocument ---------------------------------------------------------------------------

CloudUIDocument::CloudUIDocument(std::string fileURL) : fileURL_(std::move(fileURL))
{
}

// The bytes go in before the count moves, so a thread that sees the new version number finds data
// at least as new as that load.
bool CloudUIDocument::LoadFromContents(const void* bytes, uint32_t size)
{
    SetData(bytes, size);
    versionNumber_.fetch_add(1, std::memory_order_seq_cst);
    return true;
}

std::vector<uint8_t> CloudUIDocument::ContentsForType()
{
    std::lock_guard<SimpleCriticalSection> guard(criticalSection_);
    // hasData_ tells an empty Data from none at all. A save before anything was set therefore
    // writes a file of zero bytes, and HasData answers true afterwards.
    if (!hasData_) {
        data_.clear();
        hasData_ = true;
    }
    return data_;
}

std::vector<uint8_t> CloudUIDocument::GetData()
{
    std::lock_guard<SimpleCriticalSection> guard(criticalSection_);
    return data_;
}

void CloudUIDocument::SetData(const void* bytes, uint32_t size)
{
    std::lock_guard<SimpleCriticalSection> guard(criticalSection_);
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    // A size of 0 also ends as an empty Data, whatever the pointer, and still counts as having
    // data.
    if (first && size)
        data_.assign(first, first + size);
    else
        data_.clear();
    hasData_ = true;
}

bool CloudUIDocument::HasData()
{
    std::lock_guard<SimpleCriticalSection> guard(criticalSection_);
    return hasData_;
}

bool CloudUIDocument::Open()
{
    FileReader reader(fileURL_.c_str(), nullptr, nullptr, 0);
    if (!reader.IsOpen())
        return false;
    const uint32_t size = reader.GetSize();
    // Tested before the buffer is allocated; a file of exactly 64 MB still passes. Each failing
    // return leaves the former data, version number and state as they were.
    if (size > kMaxDocumentBytes) {
        gConsole.PrintErrorf(CHANNEL_DATA, "CloudUIDocument: %s holds %u bytes, more than a document may",
                             fileURL_.c_str(), size);
        return false;
    }
    std::vector<uint8_t> contents(size);
    // An empty file skips the read and still counts as a load: Data becomes empty and the version
    // number grows.
    if (size && !reader.Read(contents.data(), size)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "CloudUIDocument: cannot read %s", fileURL_.c_str());
        return false;
    }
    state_ = DOCUMENTSTATE_NORMAL;
    return LoadFromContents(contents.data(), size);
}

bool CloudUIDocument::SaveForCreating()
{
    // The copy is taken under the lock and written without it, so a SetData on another thread
    // during the write cannot mix into the file.
    const std::vector<uint8_t> contents = ContentsForType();
    FileWriter writer(fileURL_.c_str(), nullptr, nullptr, 0);
    if (!writer.IsOpen() || !writer.Write(contents.data(), uint32_t(contents.size()))) {
        writer.Discard();
        gConsole.PrintErrorf(CHANNEL_DATA, "CloudUIDocument: cannot save %s", fileURL_.c_str());
        return false;
    }
    // Closing can fail too, so the state becomes normal only after it has succeeded.
    if (!writer.Close()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "CloudUIDocument: cannot save %s", fileURL_.c_str());
        return false;
    }
    state_ = DOCUMENTSTATE_NORMAL;
    return true;
}

// --- iCloudFileHelper --------------------------------------------------------------------------

iCloudFileHelper* iCloudFileHelper::Create(const char* fileName, CloudFileConflictResolver* resolver)
{
    const char* container = GetUbiquityContainerPath();
    // The name is appended to the container path, so one with a slash, or a dot name, could lead
    // out of the container or name a directory. "save.bin" passes; "a/save.bin" and ".." do not.
    const bool plainName = fileName && *fileName && std::strchr(fileName, '/') == nullptr &&
                           std::strcmp(fileName, ".") != 0 && std::strcmp(fileName, "..") != 0;
    if (!container || !plainName) {
        delete resolver;
        return nullptr;
    }
    return new iCloudFileHelper(std::string(container) + "/" + fileName, fileName, resolver);
}

iCloudFileHelper::iCloudFileHelper(std::string documentURL, std::string fileName, CloudFileConflictResolver* resolver)
    : documentURL_(std::move(documentURL)), fileName_(std::move(fileName)), resolver_(resolver)
{
}

iCloudFileHelper::~iCloudFileHelper()
{
    delete resolver_;
    delete document_;
}

void iCloudFileHelper::Load()
{
    if (!document_) {
        RunQuery();
        return;
    }
    // Reset first, so that a successful Open leaves version 1. When Open fails the version stays 0
    // and the document keeps its earlier bytes.
    document_->SetVersionNumber(0);
    document_->Open();
    SetBackgroundOperationInProgress(false);
}

void iCloudFileHelper::SaveData(const void* bytes, uint32_t size)
{
    if (!document_) {
        SetBackgroundOperationInProgress(false);
        return;
    }
    document_->SetData(bytes, size);
    document_->SaveForCreating();
    SetBackgroundOperationInProgress(false);
}

bool iCloudFileHelper::GetData(std::vector<uint8_t>& out)
{
    out.clear();
    if (IsBackgroundOperationInProgress()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "iCloudFileHelper: %s asked for its data during a background operation",
                             fileName_.c_str());
        return false;
    }
    if (document_)
        out = document_->GetData();
    return true;
}

int8_t iCloudFileHelper::GetVersionNumber()
{
    if (IsBackgroundOperationInProgress()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "iCloudFileHelper: %s asked for its version during a background operation",
                             fileName_.c_str());
        return 0;
    }
    return document_ ? int8_t(document_->GetVersionNumber()) : 0;
}

void iCloudFileHelper::DocumentStateChanged()
{
    if (!document_ || document_->GetDocumentState() != CloudUIDocument::DOCUMENTSTATE_IN_CONFLICT)
        return;
    // The local container keeps one version of each file: there are no
    // unresolved versions to hand to the resolver.
    gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE, "iCloudFileHelper: %s is in conflict", fileName_.c_str());
}

// Expects that no document exists yet, which Load checks before coming here, because the gathering
// step assigns a new one.
void iCloudFileHelper::RunQuery()
{
    QueryDidFinishGathering(FileSystem::FileExists(documentURL_.c_str(), nullptr, nullptr));
}

void iCloudFileHelper::QueryDidFinishGathering(bool found)
{
    document_ = new CloudUIDocument(documentURL_);
    // Without a file the new document stays closed, with no data and version 0, until the first
    // SaveData creates the file.
    if (found) {
        document_->SetVersionNumber(0);
        document_->Open();
    }
    SetBackgroundOperationInProgress(false);
}
