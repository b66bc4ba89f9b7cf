// The packed demo data (demo_pack) holds exactly the cooked files: every file
// of every cooked data folder reads the same through the directory mounts and
// through the container mounts the game uses by default.

#include "core/files/DataMounts.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <strings.h>

namespace {

// Reads the whole file in one call. A failure comes back as marker text in place of the bytes, so
// a mismatch message shows which step failed.
std::string ReadVirtual(const std::string& path)
{
    FileReader reader(path.c_str(), nullptr, nullptr);
    if (!reader.IsOpen())
        return "<missing>";
    std::string bytes(reader.GetSize(), '\0');
    // An empty file is complete once opened, so it returns "" without a zero-length read deciding
    // the result.
    if (!bytes.empty() && !reader.Read(bytes.data(), uint32_t(bytes.size())))
        return "<short>";
    return bytes;
}

}  // namespace

TEST(DemoPackTest, ContainersHoldTheCookedFiles)
{
    const std::string data = TESSARY_DATA_DIR;
    const std::string pack = TESSARY_PACK_DIR;
    // Checked before anything is mounted or started, so a skip leaves nothing to undo.
    if (!std::filesystem::exists(pack + "/common.idx"))
        GTEST_SKIP() << "the demo data is not packed in this build";
    FileSystem::UnmountAll();
    ASSERT_TRUE(gPhysicalFileReader.Start());
    ASSERT_TRUE(MountDataFolders(pack.c_str(), kDataMountMaskAll & ~kDataMountMaskTextures, true));
    ASSERT_TRUE(MountDataFolders(pack.c_str(), kDataMountMaskTextures, true));
    int compared = 0;
    // With an error code the directory iterators don't throw: a missing data folder gives an empty
    // loop, which the count at the end turns into a failure.
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(data, error)) {
        const std::string folderName = folder.path().filename().string();
        int mount = -1;
        // Folders are matched by container name, ignoring case, but read below by mount name, as
        // the two can differ.
        for (int m = 0; m <= DATAMOUNT_TEXTURES; ++m)
            if (strcasecmp(folderName.c_str(), GetDataContainerName(m)) == 0)
                mount = m;
        if (mount < 0)
            continue;
        for (const auto& file : std::filesystem::recursive_directory_iterator(folder.path(), error)) {
            if (!file.is_regular_file(error))
                continue;
            const std::string relative = std::filesystem::relative(file.path(), folder.path(), error).generic_string();
            const std::string host = ReadVirtual(file.path().string());
            EXPECT_EQ(ReadVirtual(std::string(kDataMountNames[mount]) + "/" + relative), host) << relative;
            ++compared;
        }
    }
    // Without this, a run that matched no folder would pass having compared nothing.
    EXPECT_GT(compared, 0);
    FileSystem::UnmountAll();
    gPhysicalFileReader.Stop();
}
