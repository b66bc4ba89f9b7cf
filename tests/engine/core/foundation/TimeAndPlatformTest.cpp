/*
 * Checks the time base and the platform helpers against fixed values. The time tests set up the
 * timebase before building or reading a Time, since the tick rate comes from there. The path test
 * feeds a table through SplitPath and compares four caller-owned buffers per row. The last two
 * tests start the platform with a bundle folder and read it back, first on one thread, then while
 * a second thread repeats the start. The bundle path is state shared by both tests, so each sets
 * it before reading.
 */
#include "core/base/Platform.h"
#include "core/base/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

TEST(TimeTest, ConversionsOfOneSecond)
{
    Time::InitializeTimebase();
    const Time second(Time::TicksPerSecondInteger());
    EXPECT_EQ(second.ToMicroseconds(), 1000000);
    EXPECT_FLOAT_EQ(second.ToSeconds(), 1.0f);
    EXPECT_FLOAT_EQ(second.ToMilliseconds(), 1000.0f);
    // A day of ticks converts without overflow.
    const Time day(Time::TicksPerSecondInteger() * 86400);
    // 86400 seconds times 1000000 is 86400000000, far above the 32-bit range, hence the long long
    // literal.
    EXPECT_EQ(day.ToMicroseconds(), 86400000000ll);
}

TEST(TimeTest, HardwareTimeIsMonotonic)
{
    Time::InitializeTimebase();
    const Time a = Time::Now();
    const Time b = Time::Now();
    EXPECT_LE(a, b);
}

struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
};

TEST(PlatformTest, SplitPathTable)
{
    // A drive keeps its colon, a directory its closing slash and an extension its dot, so joining
    // the four parts gives the path again. Only the last dot of the name counts, and a dot inside
    // a directory does not.
    const SplitCase cases[] = {
        {"Templates/Towers/Cannon.BinaryTemplate", "", "Templates/Towers/", "Cannon", ".BinaryTemplate"},
        {"c:/data/file", "c:", "/data/", "file", ""},
        {"archive.tar.gz", "", "", "archive.tar", ".gz"},
        {"dir.v2/name", "", "dir.v2/", "name", ""},
        {"", "", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        char drive[8], directory[64], name[64], extension[32];
        SplitPath(c.path, drive, sizeof(drive), directory, sizeof(directory), name, sizeof(name), extension,
                  sizeof(extension));
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
    char small[4];
    // Parts nobody wants are passed as null with size 0. Four bytes hold three characters and the
    // terminator, so "longname" is cut to "lon".
    SplitPath("a/longname.txt", nullptr, 0, nullptr, 0, small, sizeof(small), nullptr, 0);
    EXPECT_STREQ(small, "lon");
}

TEST(PlatformTest, InitializeRecordsBundleAndMainThread)
{
    InitializePlatform("/tmp/bundle");
    EXPECT_STREQ(GetBundlePath(), "/tmp/bundle");
    EXPECT_TRUE(pthread_equal(GetMainThreadId(), pthread_self()));
    EXPECT_GT(GetSystemMemoryMB(), 0u);
    // A null folder must still leave a path that can be read and is not empty.
    InitializePlatform(nullptr);
    EXPECT_FALSE(std::string(GetBundlePath()).empty());
}

// The engine starts the platform again on its application thread with the
// folder the shell gave it, while the main thread goes on reading that
// folder: the thread sanitizer stage finds a write here.
TEST(PlatformTest, AStartOnAnotherThreadWithTheSameFolderLeavesReadersAlone)
{
    // The folder is recorded before the thread exists, so the later starts pass a string equal to
    // the one already held.
    InitializePlatform("/tmp/bundle-again");
    std::atomic<bool> started{false};
    std::thread engine([&started] {
        started.store(true);
        for (int i = 0; i < 200; ++i)
            InitializePlatform("/tmp/bundle-again");
    });
    // Waits until the other thread runs; otherwise the reads below could be over before its first
    // start.
    while (!started.load()) {}
    std::string seen;
    for (int i = 0; i < 200; ++i)
        seen = GetBundlePath();
    engine.join();
    EXPECT_EQ(seen, "/tmp/bundle-again");
    EXPECT_STREQ(GetBundlePath(), "/tmp/bundle-again");
}
