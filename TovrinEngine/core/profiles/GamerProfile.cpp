/*
 * Stores and loads profile sections as pairs of stamped files with check sums, the writing done on
 * the resource manager's thread. QueueStore takes over a payload, gives it the next stamp and
 * packs both into a job message; RunStoreJob and StoreJob unpack it there, read the two copies
 * under the section's lock and overwrite the older one. Loading, setting aside, deleting and
 * destroying a profile first wait until the shared queued and done counters agree, so a store
 * posted before them is on disk by then. A store counted as queued must therefore end in exactly
 * one MarkDone.
 */
#include "core/profiles/GamerProfile.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/FileLock.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/ids/Crc32.h"
#include "core/resources/ResourceManager.h"
#include "core/threads/CommandQueue.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr const char* kProjectMount = "project";
constexpr uint32_t kStoreOperation = 0;

// One writer each: the posting thread counts queued stores, the resource
// thread counts the stores it has written. Waiters block on the condition
// until the two agree.
struct StoreCounters {
    // Compared with done for equality only, so both may wrap around at 32 bits without upsetting a
    // waiter.
    std::atomic<uint32_t> queued{0};
    std::atomic<uint32_t> done{0};
    std::mutex lock;
    std::condition_variable written;

    // The count goes up under the lock although it is atomic: a waiter that has just found the
    // counters unequal still holds the lock until it sleeps, so the notification cannot fall
    // between its check and its sleep.
    void MarkDone()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            done.fetch_add(1, std::memory_order_seq_cst);
        }
        written.notify_all();
    }
};

StoreCounters& Counters()
{
    static StoreCounters counters;
    return counters;
}

// The section files have a CRC table of their own, so that a change of the
// engine table's users can never change what these files expect.
const Crc32& ProfileCrcTable()
{
    static const Crc32 table = [] {
        Crc32 crc;
        Crc32::Init(crc, Crc32::kEnginePolynomial);
        return crc;
    }();
    return table;
}

// "<folder>/<file>" (just the file for the profile root); false when it does not fit.
bool ComposeSectionPath(char* out, size_t outSize, const char* folder, const char* fileName)
{
    // Folder "ann" and file "progress" give "ann/progress"; a null or empty folder gives
    // "progress".
    const int written = folder && *folder ? std::snprintf(out, outSize, "%s/%s", folder, fileName)
                                          : std::snprintf(out, outSize, "%s", fileName);
    // snprintf answers the length the whole text needs without its terminator, so a result equal
    // to outSize is already cut short.
    return written > 0 && size_t(written) < outSize;
}

bool ComposeAlternateName(char* out, size_t outSize, const char* fileName)
{
    const int written = std::snprintf(out, outSize, "%s.alt", fileName);
    return written > 0 && size_t(written) < outSize;
}

// Holds the section's lock file "<folder>/<file>.lock" in the player's
// folder: every process storing into the same documents holds it from
// reading the copies to writing one. A folder not made yet holds no copy
// to protect: nothing is locked then (and nothing logged).
void LockSection(FileLock& lock, const char* folder, const char* fileName)
{
    // The longest path fits: 255 for the folder, 1 for the slash, 260 for the file name with
    // ".lock" and 1 for the terminator make 517 of 526 bytes.
    char path[2 * GamerProfile::kMaxNameLength + 16];
    char lockName[GamerProfile::kMaxNameLength + 8];
    char host[PATH_MAX];
    const int written = std::snprintf(lockName, sizeof(lockName), "%s.lock", fileName);
    if (written <= 0 || size_t(written) >= sizeof(lockName) ||
        !ComposeSectionPath(path, sizeof(path), folder, lockName) ||
        !FileSystem::GetPhysicalPath(path, nullptr, kProjectMount, host, sizeof(host)))
        return;
    // The path is cut at its last slash just long enough to ask for the folder, then made whole
    // again, because Acquire needs the full name of the lock file.
    char* slash = std::strrchr(host, '/');
    if (slash && slash != host) {
        *slash = 0;
        struct stat info {};
        const bool folderExists = stat(host, &info) == 0 && S_ISDIR(info.st_mode);
        *slash = '/';
        if (!folderExists)
            return;
    }
    lock.Acquire(host);
}

// Reads length-prefixed characters written by QueueStore into out.
bool ReadShortText(CommandQueue& reader, char* out, size_t outSize)
{
    // A length equal to outSize is refused too, as the terminator needs a byte: a 256-byte buffer
    // takes 255 characters at most, which is kMaxNameLength.
    uint32_t length = 0;
    if (!reader.ReadValue(length) || length >= outSize || !reader.Read(out, length))
        return false;
    out[length] = 0;
    return true;
}

}  // namespace

GamerProfile::~GamerProfile()
{
    // Queued jobs carry a bare pointer to their profile, so the object has to outlive them.
    ResourceManager::FlushRenderer(false);
    WaitForStores();
}

bool GamerProfile::IsSafeName(const char* name)
{
    // An empty name passes this test; QueueStore refuses empty file names itself, and Initialize
    // takes an empty profile name as the root. Only the whole names "." and ".." are refused, so
    // "a..b" is accepted.
    if (!name)
        return false;
    if (std::strlen(name) > kMaxNameLength)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

bool GamerProfile::Initialize(const char* name)
{
    if (initialized_)
        return false;
    // A refused name leaves initialized_ false, so Initialize can be called again with another
    // one.
    if (name && *name && !IsSafeName(name)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: profile name %s refused: it would leave the profile folder",
                             name);
        return false;
    }
    // Flag and name are set before the virtual calls: Retrieve can already load by name_, and a
    // nested Initialize from Setup or Retrieve answers false instead of starting over.
    initialized_ = true;
    name_.Set(name);
    Setup();
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "Calling Retrieve");
    Retrieve();
    return true;
}

// --- counters ---------------------------------------------------------------------------------

uint32_t GamerProfile::GetStoresQueued()
{
    return Counters().queued.load(std::memory_order_seq_cst);
}

uint32_t GamerProfile::GetStoresDone()
{
    return Counters().done.load(std::memory_order_seq_cst);
}

void GamerProfile::WaitForStores()
{
    // Must not be called from inside a store job: that job is counted as done only at its end, so
    // it would wait for itself.
    StoreCounters& counters = Counters();
    std::unique_lock<std::mutex> guard(counters.lock);
    counters.written.wait(guard, [&counters] {
        return counters.done.load(std::memory_order_seq_cst) == counters.queued.load(std::memory_order_seq_cst);
    });
}

bool GamerProfile::IsStoring() const
{
    return GetStoresDone() != GetStoresQueued();
}

// --- store ------------------------------------------------------------------------------------

bool GamerProfile::QueueStore(const char* fileName, uint32_t valueA, uint32_t valueB, void* data, uint32_t length,
                              uint32_t* stampCounter)
{
    // The payload belongs to this method from the call on: each failing return frees it, and after
    // a successful post the job does.
    if (length == 0 || !data) {
        MemoryFree(data);
        return false;
    }
    const uint32_t nameLength = name_.Length();
    const uint32_t fileNameLength = fileName ? uint32_t(std::strlen(fileName)) : 0;
    if (!stampCounter || fileNameLength == 0 || fileNameLength > kMaxNameLength || nameLength > kMaxNameLength ||
        !IsSafeName(fileName)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: cannot store %s: bad file name or stamp counter",
                             fileName ? fileName : "(null)");
        MemoryFree(data);
        return false;
    }

    // A job posted to a stopped thread would wait in its queue, and with it
    // every load, deletion and profile destructor.
    if (!gResourceManager.IsRunning()) {
        gConsole.PrintErrorf(
            CHANNEL_DATA, "GamerProfile: cannot queue the store of %s: the resource thread is not running", fileName);
        MemoryFree(data);
        return false;
    }

    // Taken only after the checks above, so a refused store uses up no stamp. With the counter at
    // 7 this store gets 8; if posting fails below, the counter goes back to 7.
    const uint32_t stamp = ++*stampCounter;
    // Counted before posting, because the job may finish before PostJob returns. Counted
    // afterwards, done could run ahead of queued, and a wait in between would see a mismatch or
    // miss the store.
    Counters().queued.fetch_add(1, std::memory_order_seq_cst);

    // Payload: profile, A, B, stamp, data, length, then the profile name and
    // the file name, each as u32 length and characters.
    uint8_t extra[sizeof(GamerProfile*) + 12 + sizeof(void*) + 4 + 4 + kMaxNameLength + 4 + kMaxNameLength];
    uint32_t used = 0;
    // put checks no bounds. The array is sized for two names of kMaxNameLength, and the length
    // checks at the top of the method keep the message within it. The order of the calls is the
    // message format, so RunStoreJob and StoreJob must read in the same order.
    auto put = [&extra, &used](const void* bytes, uint32_t n) {
        std::memcpy(extra + used, bytes, n);
        used += n;
    };
    GamerProfile* self = this;
    put(&self, sizeof(self));
    put(&valueA, 4);
    put(&valueB, 4);
    put(&stamp, 4);
    // Only the pointer travels in the message, not the payload; the names are copied as
    // characters, so the job does not read name_.
    put(&data, sizeof(data));
    put(&length, 4);
    put(&nameLength, 4);
    put(name_.c_str(), nameLength);
    put(&fileNameLength, 4);
    put(fileName, fileNameLength);

    if (!gResourceManager.PostJob(&GamerProfile::RunStoreJob, kStoreOperation, extra, used)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: cannot queue the store of %s", fileName);
        --*stampCounter;
        MemoryFree(data);
        // The queued count is not taken back; done is raised instead. The two agree again and a
        // thread already waiting is woken.
        Counters().MarkDone();
        return false;
    }
    return true;
}

// The plain function that PostJob can call. It takes the profile pointer off the front of the
// message and passes the rest to the virtual StoreJob, so an override finds the reader at value A.
void GamerProfile::RunStoreJob(uint32_t operation, CommandQueue& reader)
{
    GamerProfile* profile = nullptr;
    if (!reader.ReadValue(profile) || !profile)
        return;
    profile->StoreJob(operation, reader);
}

void GamerProfile::StoreJob(uint32_t operation, CommandQueue& reader)
{
    if (operation != kStoreOperation)
        return;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    uint32_t stamp = 0;
    void* data = nullptr;
    uint32_t length = 0;
    char folder[kMaxNameLength + 1];
    char fileName[kMaxNameLength + 1];
    // Reads in the order QueueStore wrote and stops at the first value that is missing; data is
    // still null if the message ends before it.
    const bool complete = reader.ReadValue(valueA) && reader.ReadValue(valueB) && reader.ReadValue(stamp) &&
                          reader.ReadValue(data) && reader.ReadValue(length) &&
                          ReadShortText(reader, folder, sizeof(folder)) &&
                          ReadShortText(reader, fileName, sizeof(fileName));
    if (!complete) {
        // Only QueueStore writes these messages; a short one is a bug, but the
        // counters must still agree or every waiter would hang.
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: store job message is incomplete");
        MemoryFree(data);
        Counters().MarkDone();
        return;
    }

    char alternateName[kMaxNameLength + 8];
    // The result needs no check: ReadShortText lets through at most 255 characters, and with
    // ".alt" and the terminator that makes 260 of the 263 bytes.
    ComposeAlternateName(alternateName, sizeof(alternateName), fileName);
    // Another process on the same documents stores under the same lock, so
    // the copies read here are still the newest when one of them is replaced.
    if (*folder)
        FileSystem::CreateDirectory(folder, kProjectMount);  // an existing folder is fine
    // The folder is made before this point because LockSection locks nothing in a folder that does
    // not exist, which would leave a profile's first store without a lock.
    FileLock lock;
    LockSection(lock, folder, fileName);
    CopyPair pair;
    ReadBothCopies(folder, fileName, alternateName, valueA, valueB, pair);

    // A copy as new as this store's stamp was written by another process
    // since this one last read or wrote the section: its contents are folded
    // in, and the store goes out with the next stamp after it, so that it is
    // the newer copy for everyone.
    const uint32_t newest = pair.primaryStamp > pair.alternateStamp ? pair.primaryStamp : pair.alternateStamp;
    // Copies 7 and 8 with a store of stamp 9 are the normal case and skip this block. If another
    // process has written 9 meanwhile, newest is 9, its payload is offered for merging and this
    // store goes out as 10, whether or not a merge came back.
    if (newest >= stamp) {
        const bool primaryNewer = pair.primaryStamp > pair.alternateStamp;
        const void* stored = primaryNewer ? pair.primaryData : pair.alternateData;
        const uint32_t storedLength = primaryNewer ? pair.primaryLength : pair.alternateLength;
        uint32_t mergedLength = 0;
        void* merged = MergeStoredPayload(fileName, stored, storedLength, data, length, &mergedLength);
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "%s was stored elsewhere since (stamp %d): %s", fileName,
                        int(newest), merged ? "merged" : "replaced");
        if (merged) {
            MemoryFree(data);
            data = merged;
            length = mergedLength;
        }
        stamp = newest + 1;
    }
    // Freed only now, since stored above points into one of the two payloads.
    MemoryFree(pair.primaryData);
    MemoryFree(pair.alternateData);

    // The older copy (smaller stamp) is overwritten; equal stamps overwrite
    // the primary.
    const bool primaryTarget = pair.primaryStamp <= pair.alternateStamp;
    // Stores therefore alternate: the first finds 0 and 0 and writes the primary as 1, the second
    // finds 1 and 0 and writes the alternate as 2, the third replaces the primary. A copy that did
    // not read has stamp 0 and is replaced before a good one.
    const char* target = primaryTarget ? fileName : alternateName;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Storing data to %s (%d vs %d) - new stamp: %d", target,
                    int(pair.primaryStamp), int(pair.alternateStamp), int(stamp));
    WriteFile(folder, target, valueA, valueB, stamp, data, length);
    // Released only after WriteFile has closed its file, so the next process to take the lock
    // reads the finished copy.
    lock.Release();
    MemoryFree(data);
    // Has to be the last step: once the counters agree, a destructor waiting in WaitForStores may
    // go on and the profile may be gone. A store whose write failed is counted as well, or the
    // waiters would hang.
    Counters().MarkDone();
}

void* GamerProfile::MergeStoredPayload(const char*, const void*, uint32_t, const void*, uint32_t, uint32_t*)
{
    return nullptr;
}

// --- load and delete ---------------------------------------------------------------------------

void GamerProfile::ReadBothCopies(const char* folder, const char* fileName, const char* alternateName, uint32_t valueA,
                                  uint32_t valueB, CopyPair& pair)
{
    // ReadFile fills in the stamp as soon as the header reads, even if the payload then fails its
    // check. Without the reset, a broken copy with stamp 9 would beat a good one with stamp 8.
    if (!ReadFile(folder, fileName, valueA, valueB, &pair.primaryData, &pair.primaryLength, &pair.primaryStamp))
        pair.primaryStamp = 0;
    if (!ReadFile(folder, alternateName, valueA, valueB, &pair.alternateData, &pair.alternateLength,
                  &pair.alternateStamp))
        pair.alternateStamp = 0;
}

bool GamerProfile::LoadNewest(const char* fileName, uint32_t valueA, uint32_t valueB, void** data, uint32_t* length,
                              uint32_t* stamp)
{
    if (!data || !length || !stamp)
        return false;
    *data = nullptr;
    *length = 0;
    ResourceManager::FlushRenderer(false);
    WaitForStores();
    if (!fileName || !IsSafeName(fileName))
        return false;

    char alternateName[kMaxNameLength + 8];
    if (!ComposeAlternateName(alternateName, sizeof(alternateName), fileName))
        return false;
    CopyPair pair;
    {
        // A damaged copy is moved aside: not while another process replaces it.
        FileLock lock;
        LockSection(lock, name_.c_str(), fileName);
        ReadBothCopies(name_.c_str(), fileName, alternateName, valueA, valueB, pair);
    }

    // Needs a strictly greater stamp. Equal stamps such as 5 and 5 go on to the alternate, which
    // matches StoreJob: there a tie overwrites the primary, the copy not loaded here.
    if (pair.primaryStamp > pair.alternateStamp) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Loaded from %s (%d vs %d)", fileName, int(pair.primaryStamp),
                        int(pair.alternateStamp));
        MemoryFree(pair.alternateData);
        *data = pair.primaryData;
        *length = pair.primaryLength;
        *stamp = pair.primaryStamp;
        return true;
    }
    // Stamp 0 stands for no usable copy, so two zeros load nothing.
    if (pair.alternateStamp != 0) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Loaded from %s (%d vs %d)", alternateName,
                        int(pair.primaryStamp), int(pair.alternateStamp));
        MemoryFree(pair.primaryData);
        *data = pair.alternateData;
        *length = pair.alternateLength;
        *stamp = pair.alternateStamp;
        return true;
    }
    // A file that reads correctly but carries stamp 0 has still handed over a payload, so both are
    // freed here.
    MemoryFree(pair.primaryData);
    MemoryFree(pair.alternateData);
    return false;
}

void GamerProfile::SetAsideNewestCopy(const char* fileName, const char* damage)
{
    ResourceManager::FlushRenderer(false);
    WaitForStores();
    char alternateName[kMaxNameLength + 8];
    char path[2 * kMaxNameLength + 16];
    if (!fileName || !IsSafeName(fileName) || !ComposeAlternateName(alternateName, sizeof(alternateName), fileName))
        return;
    FileLock lock;
    LockSection(lock, name_.c_str(), fileName);
    // Which copy is the newer one, by the same rule as LoadNewest.
    uint32_t primaryStamp = 0;
    uint32_t alternateStamp = 0;
    // Only the headers are read, as the stamp is all that is needed to choose. Each reader closes
    // at the end of its turn, before the chosen copy is renamed.
    for (const char* name : {static_cast<const char*>(fileName), static_cast<const char*>(alternateName)}) {
        char full[2 * kMaxNameLength + 16];
        if (!ComposeSectionPath(full, sizeof(full), name_.c_str(), name))
            return;
        FileReader reader(full, nullptr, kProjectMount, FILEFLAG_MOUNTED_ONLY);
        uint32_t header[3] = {};
        // The third header word is the save stamp at offset 8. A copy that is absent or shorter
        // than the 12 header bytes keeps stamp 0.
        if (reader.IsOpen() && reader.Read(header, sizeof(header)))
            (name == fileName ? primaryStamp : alternateStamp) = header[2];
    }
    // Stamps 8 and 7 pick the primary, 5 and 5 the alternate, 0 and 0 neither.
    const char* newest = primaryStamp > alternateStamp ? fileName : alternateStamp != 0 ? alternateName : nullptr;
    if (newest && ComposeSectionPath(path, sizeof(path), name_.c_str(), newest))
        SetAsideDamagedCopy(path, damage);
}

bool GamerProfile::DeleteStoredFile(const char* fileName)
{
    // A store still in the queue would otherwise write the file again after its removal.
    ResourceManager::FlushRenderer(false);
    WaitForStores();
    if (!fileName || !IsSafeName(fileName))
        return false;
    char alternateName[kMaxNameLength + 8];
    char primaryPath[2 * kMaxNameLength + 16];
    char alternatePath[2 * kMaxNameLength + 16];
    if (!ComposeAlternateName(alternateName, sizeof(alternateName), fileName) ||
        !ComposeSectionPath(primaryPath, sizeof(primaryPath), name_.c_str(), fileName) ||
        !ComposeSectionPath(alternatePath, sizeof(alternatePath), name_.c_str(), alternateName))
        return false;

    bool removed = false;
    // RemoveFile stands before the "or" so that it runs for both paths; the other way round,
    // removing the primary would skip the alternate. Copies set aside as ".damaged" and the lock
    // file are not touched.
    for (const char* path : {primaryPath, alternatePath})
        removed = FileSystem::RemoveFile(path, nullptr, kProjectMount) || removed;
    const bool remaining = FileSystem::FileExists(primaryPath, nullptr, kProjectMount) ||
                           FileSystem::FileExists(alternatePath, nullptr, kProjectMount);
    if (remaining)
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: %s could not be deleted", primaryPath);
    return removed && !remaining;
}

// --- section files ------------------------------------------------------------------------------

bool GamerProfile::ReadFile(const char* folder, const char* fileName, uint32_t valueA, uint32_t valueB, void** data,
                            uint32_t* length, uint32_t* stamp)
{
    *data = nullptr;
    *length = 0;
    char path[2 * kMaxNameLength + 16];
    if (!ComposeSectionPath(path, sizeof(path), folder, fileName))
        return false;
    const char* damage = nullptr;
    {
        // The inner block closes the reader before SetAsideDamagedCopy renames the file.
        FileReader reader(path, nullptr, kProjectMount, FILEFLAG_MOUNTED_ONLY);
        // A file that does not open is not treated as damage: a new profile has no copies yet, so
        // nothing is logged or moved.
        if (!reader.IsOpen())
            return false;
        uint32_t storedA = 0;
        uint32_t storedB = 0;
        const uint32_t size = reader.GetSize();
        const bool header = reader.ReadValue(storedA) && reader.ReadValue(storedB) && reader.ReadValue(*stamp);
        // The size comes first, because A and B mean something only if the header was read in
        // full. A file of exactly 16 bytes is a frame without payload; 17 bytes is the smallest
        // that can pass.
        if (!header || size < kFrameBytes)
            damage = "cut short";
        else if (storedA != valueA)
            damage = "not this section";
        else if (storedB != valueB)
            damage = "of another layout";
        else if (size == kFrameBytes)
            damage = "empty";
        if (!damage) {
            // The check above leaves at least one byte here: a file of 116 bytes holds a payload
            // of 100.
            const uint32_t payloadLength = size - kFrameBytes;
            void* payload = MemoryTryAllocate(payloadLength);
            // Lack of memory says nothing about the file, so this returns directly and the copy
            // stays in its place for a later load.
            if (!payload) {
                gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: no memory for the %u bytes of %s", payloadLength,
                                     path);
                return false;
            }
            uint32_t storedCrc = 0;
            if (reader.Read(payload, payloadLength) && reader.ReadValue(storedCrc) &&
                Crc32::Check(ProfileCrcTable(), payload, payloadLength, storedCrc)) {
                *data = payload;
                *length = payloadLength;
                return true;
            }
            MemoryFree(payload);
            damage = "its check sum does not match";
        }
    }
    SetAsideDamagedCopy(path, damage);
    return false;
}

void GamerProfile::SetAsideDamagedCopy(const char* path, const char* damage)
{
    // The copy is moved out of the pair's way, so no store replaces it and a
    // player (or a developer) can still look at it.
    char host[PATH_MAX];
    char aside[PATH_MAX + 16];
    // rename works on host paths, so the mounted path is translated first. The name must also fit
    // in full, or the copy would end up under a shortened one.
    const bool named = FileSystem::GetPhysicalPath(path, nullptr, kProjectMount, host, sizeof(host)) &&
                       std::snprintf(aside, sizeof(aside), "%s.damaged", host) < int(sizeof(aside));
    // rename replaces an existing target, so only the latest damaged version of each copy is kept.
    if (named && std::rename(host, aside) == 0) {
        gConsole.PrintWarningf(CHANNEL_DATA, "GamerProfile: %s is damaged (%s); it is kept as %s.damaged and not read",
                               path, damage, path);
        return;
    }
    // The copy is still in the pair then, but ReadBothCopies counts it with stamp 0, so a later
    // store may overwrite it.
    gConsole.PrintWarningf(CHANNEL_DATA,
                           "GamerProfile: %s is damaged (%s) and not read; it could not be moved aside (%s)", path,
                           damage, named ? std::strerror(errno) : "no host path");
}

bool GamerProfile::WriteFile(const char* folder, const char* fileName, uint32_t valueA, uint32_t valueB, uint32_t stamp,
                             const void* data, uint32_t length)
{
    // Covers the payload alone; the header's A and B are checked by comparison when the file is
    // read.
    const uint32_t crc = Crc32::Compute(ProfileCrcTable(), data, length);
    char path[2 * kMaxNameLength + 16];
    if (!ComposeSectionPath(path, sizeof(path), folder, fileName))
        return false;
    if (folder && *folder)
        FileSystem::CreateDirectory(folder, kProjectMount);  // an existing folder is fine
    FileWriter writer(path, nullptr, kProjectMount, FILEFLAG_MOUNTED_ONLY);
    if (!writer.IsOpen()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to open %s for writing", fileName);
        return false;
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "Writing %s", fileName);
    // The order of these writes is the file layout that ReadFile expects, and the first failure
    // stops the rest.
    const bool written = writer.WriteValue(valueA) && writer.WriteValue(valueB) && writer.WriteValue(stamp) &&
                         writer.Write(data, length) && writer.WriteValue(crc);
    if (!written) {
        // Nothing replaces the old file: the copy on disk stays as it was.
        writer.Discard();
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: writing %s failed", fileName);
        return false;
    }
    // Closing can fail even when each write succeeded, so the store counts as written only after
    // it.
    if (!writer.Close()) {
        gConsole.PrintErrorf(CHANNEL_DATA, "GamerProfile: writing %s failed", fileName);
        return false;
    }
    return true;
}
