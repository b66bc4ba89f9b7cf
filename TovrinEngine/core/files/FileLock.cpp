/*
 * Takes and drops an exclusive flock on a lock file, with the stored descriptor doubling as the
 * held flag.
 */
#include "core/files/FileLock.h"

#include "core/base/GameConsole.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool FileLock::Acquire(const char* lockPath)
{
    // A lock still held is dropped first: flock treats a second open of the same file as a rival,
    // so the object would otherwise wait for itself.
    Release();
    if (!lockPath || !*lockPath)
        return false;
    const int descriptor = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        // A folder nobody may write to needs no lock: nothing is written there.
        if (errno != EACCES && errno != EROFS)
            gConsole.PrintErrorf(CHANNEL_DATA, "FileLock: cannot open the lock file %s (%s)", lockPath,
                                 std::strerror(errno));
        return false;
    }
    int result = 0;
    do {
        // A signal can interrupt the wait, which then starts again.
        result = flock(descriptor, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        gConsole.PrintErrorf(CHANNEL_DATA, "FileLock: cannot lock %s (%s)", lockPath, std::strerror(errno));
        close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

void FileLock::Release()
{
    if (descriptor_ < 0)
        return;
    flock(descriptor_, LOCK_UN);
    close(descriptor_);
    descriptor_ = -1;
}
