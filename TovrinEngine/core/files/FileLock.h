#pragma once
// FileLock: an exclusive lock on a host lock file, shared by every process
// that names the same path. Two processes that store into one folder (two
// games on one documents folder, two tool runs on one queue) hold it around
// the read-modify-write of a shared file, so neither writes over what the
// other stored in between. The lock is advisory (flock): only holders of the
// same lock file are kept apart. The lock file itself stays (empty).
//
// Any thread; one object is used by one thread at a time. Within a process a
// second FileLock on the same path waits like another process would.

class FileLock {
public:
    FileLock() = default;
    // Releases the lock when held.
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the lock file when missing (owner read and write) and waits
    // until the lock is held. False when the file cannot be opened or locked,
    // logged unless the folder may not be written (nothing is written there
    // then); the caller goes on unlocked or gives up, as it sees fit.
    bool Acquire(const char* lockPath);
    bool IsHeld() const { return descriptor_ >= 0; }
    void Release();

private:
    int descriptor_ = -1;
};
