#pragma once
// GamerProfile: the base of the game's profile sections (progress, results,
// statistics, achievements). Each section is stored as a pair of files under
// the "project" mount, "<profile>/<file>" and its twin "<profile>/<file>.alt",
// each with a save stamp and a CRC-32.
//
// Model. A store overwrites the older copy of the pair (the smaller stamp),
// so a crash or a torn write during a store can only damage the older copy;
// a load takes the newer valid copy. A copy that is there but does not read
// (cut short, another section's or layout's, a wrong CRC) is logged and moved
// aside as "<file>.damaged" (".alt.damaged"), where no store replaces it.
//
// Several processes may store into one documents folder (two games side by
// side). Each store holds the lock file "<profile>/<file>.lock" (FileLock)
// from reading the copies to writing one. A copy whose stamp is not below
// the store's own was written by another process since this one last read or
// wrote the section: the section folds it in (MergeStoredPayload) and the
// store takes the stamp after it. Stores are jobs on the resource
// manager's thread ("ResourceManager"), run in posting order between
// resource loads; loads and deletions first wait until every queued store is
// written. The queued/done counters are shared by all sections, so any wait
// covers every pending store. Stores must be posted from one thread (the
// application thread).
//
// Section file, little-endian:
//
//   offset  size  field
//   0       4     value A: must equal the reader's A (the section's identity)
//   4       4     value B: must equal the reader's B (the section's format)
//   8       4     save stamp (unsigned), one more with every store
//   12      n     payload, n = file size - 16, at least 1
//   12 + n  4     CRC-32 of the payload (engine CRC: MSB first, initial 0,
//                 no final XOR)

#include "core/text/NameString.h"

#include <cstdint>

class CommandQueue;

class GamerProfile {
public:
    static constexpr uint32_t kHeaderBytes = 12;
    static constexpr uint32_t kFrameBytes = 16;  // header and CRC around the payload
    // Longest profile or file name a store carries.
    static constexpr uint32_t kMaxNameLength = 255;

    GamerProfile() = default;
    // Waits until every queued store is written. A section whose own
    // operations run in store jobs (StoreJob, ReadFile, WriteFile overridden)
    // calls WaitForStores in its own destructor, before its part is gone.
    virtual ~GamerProfile();
    GamerProfile(const GamerProfile&) = delete;
    GamerProfile& operator=(const GamerProfile&) = delete;

    // --- set-up (application thread) -----------------------------------------------
    // Once: sets the profile name (the folder under "project"; null or empty:
    // the folder itself), calls Setup, logs "Calling Retrieve" and calls
    // Retrieve. False when already initialised or when the name could leave
    // the profile root ("/", "\\", "." or ".." are refused, logged).
    bool Initialize(const char* name);
    bool IsInitialized() const { return initialized_; }
    const char* GetName() const { return name_.c_str(); }

    // --- store and load (application thread) ---------------------------------------
    // Hands data (length bytes from the engine allocator; the job frees it)
    // to a store job: increments *stampCounter and stores with the new stamp.
    // Nothing happens for length 0 (data is then freed here). False, with
    // the data freed and the stamp unchanged, when the job cannot be posted
    // or a name is too long.
    bool QueueStore(const char* fileName, uint32_t valueA, uint32_t valueB, void* data, uint32_t length,
                    uint32_t* stampCounter);
    // The newer valid copy: true with *data (engine allocator; the caller
    // frees it), *length and *stamp. False with *data null and *length 0 when
    // neither copy is valid. Waits for queued stores first.
    bool LoadNewest(const char* fileName, uint32_t valueA, uint32_t valueB, void** data, uint32_t* length,
                    uint32_t* stamp);
    // Removes both copies after the queued stores are written. True when a
    // copy was removed and none is left; false when there was nothing to
    // remove or a copy could not be removed (logged).
    bool DeleteStoredFile(const char* fileName);

    // 1 while any queued store (of any section) is not yet written.
    virtual bool IsStoring() const;

    // --- store counters (any thread) -----------------------------------------------------
    static uint32_t GetStoresQueued();
    static uint32_t GetStoresDone();
    // Returns when every store queued so far is written.
    static void WaitForStores();

    // A name that may be used as a folder or file name below the profile root.
    static bool IsSafeName(const char* name);

protected:
    // Resource manager's thread: the thread side of a store (operation code 0).
    virtual void StoreJob(uint32_t operation, CommandQueue& reader);
    // Prepares the section and loads it (game-defined).
    virtual void Setup() = 0;
    virtual void Retrieve() = 0;

    // The section files: every section stores through these. WriteFile logs
    // "Unable to open %s for writing" when the target cannot be opened.
    // ReadFile answers true with the payload (engine allocator) when A, B and
    // the CRC agree; otherwise *data is null. *stamp receives the file's
    // stamp whenever the header could be read.
    virtual bool WriteFile(const char* folder, const char* fileName, uint32_t valueA, uint32_t valueB, uint32_t stamp,
                           const void* data, uint32_t length);
    virtual bool ReadFile(const char* folder, const char* fileName, uint32_t valueA, uint32_t valueB, void** data,
                          uint32_t* length, uint32_t* stamp);
    // Resource manager's thread, under the section's lock: another process
    // stored the section since this one last read or wrote it. Answers the
    // payload to store instead of data (engine allocator; *mergedLength its
    // size), made of the stored payload and data, or null to store data as it
    // is (the default: the last store wins). The application thread goes on
    // meanwhile: reads of the payloads open no load scope
    // (SERIALIZEFLAG_NO_LOAD_SCOPE), which belongs to that thread's reads.
    virtual void* MergeStoredPayload(const char* fileName, const void* stored, uint32_t storedLength, const void* data,
                                     uint32_t length, uint32_t* mergedLength);
    // Logs the damage and renames the copy (a path below "project") to "<path>.damaged".
    static void SetAsideDamagedCopy(const char* path, const char* damage);
    // Application thread: the copy LoadNewest answers for the file (its CRC
    // is right but the section cannot use its payload) is set aside like a
    // damaged one, so the next LoadNewest answers the other copy.
    void SetAsideNewestCopy(const char* fileName, const char* damage);

private:
    static void RunStoreJob(uint32_t operation, CommandQueue& reader);
    // Reads both copies; a copy that does not read counts with stamp 0.
    struct CopyPair {
        void* primaryData = nullptr;
        uint32_t primaryLength = 0;
        uint32_t primaryStamp = 0;
        void* alternateData = nullptr;
        uint32_t alternateLength = 0;
        uint32_t alternateStamp = 0;
    };
    void ReadBothCopies(const char* folder, const char* fileName, const char* alternateName, uint32_t valueA,
                        uint32_t valueB, CopyPair& pair);

    bool initialized_ = false;
    NameString name_;
};
