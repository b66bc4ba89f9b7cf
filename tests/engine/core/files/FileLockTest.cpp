// The lock file two processes hold around a shared read-modify-write: held
// until released (as another open of the file sees it), made when missing,
// and a folder nobody may write to gives no lock and no error line.

#include "core/files/FileLock.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Whether someone else holds the lock, as a second process would find out.
bool HeldElsewhere(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    close(descriptor);
    return held;
}

}  // namespace

TEST(FileLockTest, HeldFromAcquireToReleaseOrTheEndOfTheObject)
{
    ScratchFolder scratch;
    const std::string path = scratch / "queue.lock";
    {
        FileLock lock;
        EXPECT_FALSE(lock.IsHeld());
        ASSERT_TRUE(lock.Acquire(path.c_str()));
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_TRUE(HostPathExists(path)) << "made when missing";
        EXPECT_TRUE(HeldElsewhere(path));
        lock.Release();
        EXPECT_FALSE(HeldElsewhere(path));
        ASSERT_TRUE(lock.Acquire(path.c_str()));
        EXPECT_TRUE(HeldElsewhere(path));
    }
    EXPECT_FALSE(HeldElsewhere(path)) << "the object's end releases it";
}

TEST(FileLockTest, AMissingFolderIsLoggedAndAFolderThatCannotBeWrittenIsNot)
{
    ScratchFolder scratch;
    ConsoleCapture console;
    FileLock lock;
    EXPECT_FALSE(lock.Acquire((scratch / "no-such-folder/section.lock").c_str()));
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_TRUE(console.Contains("FileLock: cannot open the lock file"));
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into every folder";
    console.Clear();
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0500), 0);
    EXPECT_FALSE(lock.Acquire((scratch / "section.lock").c_str()));
    chmod(scratch.Path().c_str(), 0700);
    EXPECT_FALSE(console.Contains("FileLock")) << console.Matching("FileLock");
}
