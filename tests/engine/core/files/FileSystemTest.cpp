/*
 * Checks how directory, name and extension become one path, and how such a path reaches a file
 * through the mounts of FileSystem. A table of cases covers the joining of names. The fixture
 * tests then mount scratch folders and look up, open, write, remove and create through them, or
 * preheat a stream for a later reader. Mounts and the preheated stream are static state that
 * outlives a test, so the fixture clears them before and after each one. The last tests use
 * FileReader on host paths without a mount.
 */
#include "core/files/FileSystem.h"
#include "core/files/DataMounts.h"
#include "core/files/DirectoryMount.h"
#include "core/files/FileReader.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// Turns the buffer and bool of BuildPath into one string, so that a refusal can stand in the table
// as an expected value like the others.
std::string Build(const char* name, const char* extension, const char* directory)
{
    char out[kMaxVirtualPath];
    if (!FileSystem::BuildPath(out, name, extension, directory))
        return "<refused>";
    return out;
}

// Expects a reader that has not been read from, because it asks for GetSize bytes from the current
// position. An empty file skips the read and gives an empty string.
std::string ReadAll(FileReader& reader)
{
    std::string bytes(reader.GetSize(), '\0');
    if (!bytes.empty() && !reader.Read(bytes.data(), uint32_t(bytes.size())))
        return "<short>";
    return bytes;
}

class FileSystemTest : public ::testing::Test {
protected:
    // A mount left behind by an earlier test would change the counts and lookups of the next one.
    void SetUp() override { FileSystem::UnmountAll(); }
    // Runs before scratch_ is destroyed, so the mounts are gone before the folder they point to is
    // deleted.
    void TearDown() override { FileSystem::UnmountAll(); }

    ScratchFolder scratch_;
};

}  // namespace

TEST(BuildPathTest, ComposesDirectoryNameAndExtension)
{
    struct Case {
        const char* name;
        const char* extension;
        const char* directory;
        const char* expected;
    };
    // A null directory or extension adds nothing to the path. An extension is joined with one dot
    // whether or not it brings its own: "txt" and ".txt" both give "a.txt".
    const Case cases[] = {
        {"Project.ConfigBin", nullptr, "common", "common/Project.ConfigBin"},
        {"iPhoneConfig", "bin", "project", "project/iPhoneConfig.bin"},
        {"Templates/TemplateInfo.Bin", nullptr, nullptr, "Templates/TemplateInfo.Bin"},
        {"/tmp/host.bin", nullptr, nullptr, "/tmp/host.bin"},
        // A leading "./" under a directory resolves below it.
        {"./a.txt", nullptr, "common", "common/a.txt"},
        // Trailing separators and dots of the directory are dropped.
        {"a", "txt", "common/", "common/a.txt"},
        {"a", "txt", "common\\", "common/a.txt"},
        {"a", ".txt", "common/.", "common/a.txt"},
        // A name's leading separators never make it absolute under a directory.
        {"/etc/passwd", nullptr, "project", "project/etc/passwd"},
        {"sub\\file", "bin", "scenes", "scenes/sub/file.bin"},
        // Without a directory "./" is the current place, not the host's root.
        {"./common/a.txt", nullptr, nullptr, "common/a.txt"},
        {"", "bin", nullptr, ".bin"},
        // Components ".." are refused wherever they come from.
        {"a/../../etc/passwd", nullptr, "project", "<refused>"},
        {"..", nullptr, "project", "<refused>"},
        {"x", nullptr, "common/..", "<refused>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.name, c.extension, c.directory), c.expected)
            << c.name << " in " << (c.directory ? c.directory : "-");
}

TEST_F(FileSystemTest, MountPointsMatchWithoutRegardToCaseAndStaySorted)
{
    // The mounts are added out of alphabetical order and in mixed case, so the lookups below
    // cannot lean on the order of insertion.
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", scratch_.Path().c_str()));
    ASSERT_TRUE(FileSystem::MountDirectory("Common", scratch_.Path().c_str()));
    ASSERT_TRUE(FileSystem::MountDirectory("animations", scratch_.Path().c_str()));
    EXPECT_EQ(FileSystem::FindMount("COMMON"), FileSystem::FindMount("common"));
    // The comparison above would also hold for two null results, so this makes sure that a mount
    // was found before it is dereferenced.
    ASSERT_NE(FileSystem::FindMount("common"), nullptr);
    // Lookup ignores case, but the mount keeps the spelling it was given.
    EXPECT_STREQ(FileSystem::FindMount("common")->GetMountPoint(), "Common");
    EXPECT_EQ(FileSystem::FindMount("sounds"), nullptr);
    EXPECT_EQ(FileSystem::GetMountCount(), 3);
}

TEST_F(FileSystemTest, DuplicateMountPointIsRefusedWithMessage)
{
    ConsoleCapture console;
    ASSERT_TRUE(FileSystem::MountDirectory("common", scratch_.Path().c_str()));
    EXPECT_FALSE(FileSystem::MountDirectory("COMMON", scratch_.Path().c_str()));
    // No common.dat exists in the folder, yet the message about the mount point is expected: the
    // name clash has to be reported whatever the state of the container.
    EXPECT_FALSE(FileSystem::MountContainer("common", (scratch_ / "common.dat").c_str(), 1, 0x5BD1E995u, 1));
    // Each message repeats the spelling of the refused request. Count compares case exactly, so
    // the two refusals are told apart.
    EXPECT_EQ(console.Count("Mount point COMMON already mounted"), 1);
    EXPECT_EQ(console.Count("Mount point common already mounted"), 1);
    EXPECT_EQ(FileSystem::GetMountCount(), 1);
}

TEST_F(FileSystemTest, DirectoryMountResolvesMixedCaseFolders)
{
    // The cooked data mixes cases; the engine asks in its own spelling.
    WriteHostFile(scratch_ / "Common/Shaders/Shaders.DefBin", "shader definitions");
    WriteHostFile(scratch_ / "Templates/TemplateInfo.Bin", "template info");
    ASSERT_TRUE(MountDataFolders(scratch_.Path().c_str(), kDataMountMaskAll, false));

    // Here the mount is named by the first part of the path, while the reader for TemplateInfo
    // below passes it as a separate directory. Both forms must lead to the same kind of lookup.
    FileReader shaders("Common/Shaders/Shaders.DefBin", nullptr, nullptr);
    ASSERT_TRUE(shaders.IsOpen());
    EXPECT_EQ(ReadAll(shaders), "shader definitions");
    FileReader info("TemplateInfo", "bin", "templates");
    ASSERT_TRUE(info.IsOpen());
    EXPECT_EQ(ReadAll(info), "template info");
    // Neither the folders nor the file are spelled as on disk, so each part of the path has to be
    // matched without regard to case.
    EXPECT_TRUE(FileSystem::FileExists("common/shaders/SHADERS.defbin", nullptr, nullptr));
    EXPECT_FALSE(FileSystem::FileExists("common/shaders/missing.defbin", nullptr, nullptr));
    EXPECT_EQ(FileSystem::GetMountCount(), DATAMOUNT_COUNT);
}

TEST_F(FileSystemTest, NamesNeverEscapeTheirMount)
{
    // This file lies beside the mounted folder, one level up from it, where a name with enough
    // ".." parts would lead.
    WriteHostFile(scratch_ / "outside.txt", "secret");
    WriteHostFile(scratch_ / "inside/ok.txt", "fine");
    ASSERT_TRUE(FileSystem::MountDirectory("project", (scratch_ / "inside").c_str()));
    EXPECT_TRUE(FileSystem::FileExists("ok.txt", nullptr, "project"));
    EXPECT_FALSE(FileSystem::FileExists("sub/../../outside.txt", nullptr, "project"));
    FileReader escaped("project/x/../../outside.txt", nullptr, nullptr);
    EXPECT_FALSE(escaped.IsOpen());
    // Data names may not name host files at all.
    const std::string host = scratch_ / "outside.txt";
    // The same host path is refused with FILEFLAG_MOUNTED_ONLY and opens without it below, so it
    // is the flag that makes the difference and not the file.
    FileReader hostRead(host.c_str(), nullptr, nullptr, FILEFLAG_MOUNTED_ONLY);
    EXPECT_FALSE(hostRead.IsOpen());
    FileReader engineHostRead(host.c_str(), nullptr, nullptr);
    EXPECT_TRUE(engineHostRead.IsOpen());
}

TEST_F(FileSystemTest, UnknownMountFailsQuietly)
{
    // A first path part that matches no mount is an ordinary miss: null from the open call, false
    // from the other two.
    EXPECT_EQ(FileSystem::OpenInputStream("nowhere/a.txt", nullptr, nullptr, 0), nullptr);
    EXPECT_FALSE(FileSystem::FileExists("nowhere/a.txt", nullptr, nullptr));
    char out[64];
    EXPECT_FALSE(FileSystem::GetPhysicalPath("nowhere/a.txt", nullptr, nullptr, out, sizeof(out)));
}

TEST_F(FileSystemTest, WriterCreatesAndReplacesThroughMount)
{
    ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
    {
        FileWriter writer("SavedGame", "bin", "project");
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_TRUE(writer.WriteValue(uint32_t(0x11223344)));
        EXPECT_TRUE(writer.Close());
    }
    // WriteValue stores the lowest byte first, so 0x11223344 lands on disk as 44 33 22 11.
    EXPECT_EQ(ReadHostFile(scratch_ / "SavedGame.bin"), std::string("\x44\x33\x22\x11", 4));
    // The player's data is private to the player.
    struct stat status {};
    ASSERT_EQ(stat((scratch_ / "SavedGame.bin").c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(FileSystemTest, RemoveFileRemovesAndReports)
{
    ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
    WriteHostFile(scratch_ / "Profile/Progress", "data");
    EXPECT_TRUE(FileSystem::RemoveFile("Profile/Progress", nullptr, "project"));
    EXPECT_FALSE(HostPathExists(scratch_ / "Profile/Progress"));
    // The second removal finds nothing and must say so, which shows that the result reflects the
    // disk and not just a well-formed name.
    EXPECT_FALSE(FileSystem::RemoveFile("Profile/Progress", nullptr, "project"));
}

TEST_F(FileSystemTest, CreateDirectoryUsesRestrictivePermissions)
{
    // Both mounts are made before their folders exist, so mounting does not require the folder to
    // be there.
    ASSERT_TRUE(FileSystem::MountDirectory("project", (scratch_ / "docs").c_str()));
    ASSERT_TRUE(FileSystem::MountDirectory("common", (scratch_ / "data").c_str()));
    ASSERT_EQ(mkdir((scratch_ / "docs").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((scratch_ / "data").c_str(), 0755), 0);
    // The umask would strip bits from the new folders: with 022 even a requested 0777 would show
    // up as 0755. It belongs to the whole process, so the checks up to its restoration are
    // EXPECTs, which do not leave the test early.
    const mode_t previous = umask(0);
    EXPECT_TRUE(FileSystem::CreateDirectory("Profile", "project"));
    EXPECT_TRUE(FileSystem::CreateDirectory("Cache", "common"));
    EXPECT_FALSE(FileSystem::CreateDirectory("Profile", "project"));  // exists already
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat((scratch_ / "docs/Profile").c_str(), &status), 0);
    // The mode depends on the mount: 0700 under project, 0755 under common.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((scratch_ / "data/Cache").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST_F(FileSystemTest, PhysicalPathOfDirectoryMountAndHostPath)
{
    ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
    char out[kMaxVirtualPath];
    // No such file was written, so a path is given for names that do not exist yet.
    ASSERT_TRUE(FileSystem::GetPhysicalPath("iPhoneConfig", "bin", "project", out, sizeof(out)));
    EXPECT_EQ(std::string(out), scratch_ / "iPhoneConfig.bin");
    // Five bytes hold four characters and the terminator, so "/var/x" is cut to "/var" and the
    // call still returns true.
    ASSERT_TRUE(FileSystem::GetPhysicalPath("/var/x", nullptr, nullptr, out, 5));
    EXPECT_STREQ(out, "/var");  // cut to the buffer
}

TEST_F(FileSystemTest, PreheatedStreamIsTakenUnderAnyLetterCase)
{
    ConsoleCapture console;
    WriteHostFile(scratch_ / "Scenes/Next.bin", "next scene");
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", (scratch_ / "Scenes").c_str()));
    // The request names the file and Preheat opens it. The stream is then held until a reader asks
    // for the same path.
    FileSystem::RequestPreheat("Next", "bin", "scenes", 0);
    FileSystem::Preheat();
    ASSERT_TRUE(FileSystem::HasPreheatedStream());
    FileReader reader("SCENES/next.BIN", nullptr, nullptr);
    ASSERT_TRUE(reader.IsOpen());
    // Opening alone takes the held stream, before a byte is read.
    EXPECT_FALSE(FileSystem::HasPreheatedStream());
    EXPECT_EQ(ReadAll(reader), "next scene");
    EXPECT_FALSE(console.Contains("Preheated stream conflict"));
}

TEST_F(FileSystemTest, PreheatConflictsAndLeftoversAreReported)
{
    ConsoleCapture console;
    WriteHostFile(scratch_ / "a.bin", "a");
    WriteHostFile(scratch_ / "b.bin", "b");
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", scratch_.Path().c_str()));
    FileSystem::RequestPreheat("a", "bin", "scenes", 0);
    FileSystem::Preheat();
    {
        // A reader for another file still gets its own stream. The mismatch is just logged, and
        // the stream for a.bin stays held for a later reader.
        FileReader other("b", "bin", "scenes");
        EXPECT_TRUE(other.IsOpen());
    }
    EXPECT_TRUE(console.Contains("Preheated stream conflict. Serious performance degradation occured! Expected: "
                                 "scenes/a.bin, got: scenes/b.bin"));
    EXPECT_TRUE(FileSystem::HasPreheatedStream());
    // The stream for a.bin was not taken, so preheating b.bin has to report it as a leftover.
    FileSystem::RequestPreheat("b", "bin", "scenes", 0);
    FileSystem::Preheat();
    EXPECT_TRUE(console.Contains("Previous preheated stream not consumed. Serious performance degradation occured!"));
    FileSystem::RequestPreheat("missing", "bin", "scenes", 0);
    FileSystem::Preheat();
    EXPECT_TRUE(console.Contains("Cannot preheat input stream: scenes/missing.bin."));
    // UnmountAll deletes an unconsumed stream along with the mounts.
    FileSystem::UnmountAll();
    EXPECT_FALSE(FileSystem::HasPreheatedStream());
    EXPECT_EQ(FileSystem::GetMountCount(), 0);
}

TEST_F(FileSystemTest, DirectoryIterationOverMountsIsEmpty)
{
    WriteHostFile(scratch_ / "a.txt", "a");
    ASSERT_TRUE(FileSystem::MountDirectory("common", scratch_.Path().c_str()));
    // The mounted folder does hold a matching file, but iteration does not look into mounts. Next
    // has to cope with an iterator that is not open and return null.
    DirectoryIterator iterator("common", "*");
    EXPECT_FALSE(iterator.IsOpen());
    EXPECT_EQ(iterator.Next(), nullptr);
}

TEST(FileReaderTest, MissingFileLeavesBufferUntouched)
{
    FileReader reader("/nonexistent/tessary/file.bin", nullptr, nullptr);
    EXPECT_FALSE(reader.IsOpen());
    // A value that is easy to recognize shows that a failed read does not write to its target, not
    // even zeros.
    uint32_t value = 0xDEADBEEF;
    EXPECT_FALSE(reader.ReadValue(value));
    EXPECT_EQ(value, 0xDEADBEEFu);
    // The getters can be called on a reader that did not open and give 0 or null.
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_EQ(reader.GetModificationTime(), 0u);
    EXPECT_EQ(reader.GetFileHandle(), nullptr);
}

TEST(FileReaderTest, HostFileReportsSizeStampAndExactReads)
{
    ScratchFolder scratch;
    WriteHostFile(scratch / "f.bin", "0123456789");
    FileReader reader((scratch / "f.bin").c_str(), nullptr, nullptr);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), 10u);
    EXPECT_NE(reader.GetModificationTime(), 0u);
    EXPECT_NE(reader.GetFileHandle(), nullptr);
    char bytes[8] = {};
    ASSERT_TRUE(reader.Read(bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "0123");
    EXPECT_TRUE(reader.Read(nullptr, 2));  // skips "45"
    EXPECT_FALSE(reader.Read(bytes, 5));   // only four remain
    // The refused read must not move the position: four bytes read and two skipped leave it at
    // '6'.
    ASSERT_TRUE(reader.Read(bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "6789");
}
