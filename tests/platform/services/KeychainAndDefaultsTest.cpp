/*
 * Checks the services that keep small data on disk: the device folder they hang below, the file
 * helpers, the keychain and the user defaults. The tests write through one object and read through
 * a second on the same folder, so that just what reached the disk can pass. File modes are checked
 * along with contents, because the keychain refuses an item whose mode lets others read it. The
 * device folder and the umask belong to the whole process, so the tests that change them put them
 * back.
 */
#include "platform/services/DeviceFolder.h"
#include "platform/services/Keychain.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UserDefaults.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testsupport;

TEST(DeviceFolderTest, SubFoldersHangBelowTheChosenFolder)
{
    // The trailing slash is dropped on setting, so that SubFolder can add its own without doubling
    // it.
    DeviceFolder::Set("/tmp/device-under-test/");
    EXPECT_EQ(DeviceFolder::Get(), "/tmp/device-under-test");
    EXPECT_EQ(DeviceFolder::SubFolder("Keychain"), "/tmp/device-under-test/Keychain");
    DeviceFolder::Set(nullptr);
    EXPECT_EQ(DeviceFolder::Get(), DeviceFolder::GetDefault());
}

// A folder made here gets the mode asked for whatever the umask; one the user
// made keeps the mode the user gave it.
TEST(ServiceFilesTest, OnlyAFolderMadeHereGetsTheMode)
{
    ScratchFolder scratch;
    const std::string made = scratch / "made/below";
    // Under this umask a plain mkdir with 0750 would end up as 0700, so finding 0750 shows that
    // the mode was set regardless of the umask.
    const mode_t umaskBefore = umask(0077);
    ASSERT_TRUE(ServiceFiles::MakeFolder(made, 0750));
    umask(umaskBefore);
    EXPECT_EQ(ServiceFiles::GetMode(made), 0750);

    const std::string existing = scratch / "existing";
    ASSERT_EQ(mkdir(existing.c_str(), 0700), 0);
    // An explicit chmod ignores the umask, which makes the starting mode certain; 0755 also
    // differs from the 0700 asked for next.
    ASSERT_EQ(chmod(existing.c_str(), 0755), 0);
    ASSERT_TRUE(ServiceFiles::MakeFolder(existing, 0700));
    EXPECT_EQ(ServiceFiles::GetMode(existing), 0755);
}

TEST(KeychainTest, ItemsAreOwnerOnlyFilesInAPrivateFolderAndSecretsAreNeverLogged)
{
    ScratchFolder scratch;
    ConsoleCapture console;
    PlatformCallLog log;
    const std::string folder = scratch / "Keychain";
    {
        Keychain keychain(folder);
        keychain.SetCallLog(&log);
        ASSERT_TRUE(keychain.SetItem("Tessary.Facebook", "FBAccessTokenKey", "s3cr3t-token"));
        EXPECT_EQ(ServiceFiles::GetMode(folder), 0700);
        EXPECT_EQ(ServiceFiles::GetMode(keychain.ItemPath("Tessary.Facebook", "FBAccessTokenKey")), 0600);
    }
    Keychain keychain(folder);
    std::string secret;
    ASSERT_TRUE(keychain.GetItem("Tessary.Facebook", "FBAccessTokenKey", secret));
    EXPECT_EQ(secret, "s3cr3t-token");
    EXPECT_FALSE(keychain.GetItem("Tessary.Facebook", "other", secret));
    // A failed lookup empties the output, which still held the token from the successful call
    // before.
    EXPECT_TRUE(secret.empty());

    // An item others could read is not trusted.
    ASSERT_EQ(chmod(keychain.ItemPath("Tessary.Facebook", "FBAccessTokenKey").c_str(), 0644), 0);
    EXPECT_FALSE(keychain.GetItem("Tessary.Facebook", "FBAccessTokenKey", secret));
    EXPECT_TRUE(console.Contains("readable by others"));

    // Deleting works even though reading was just refused; the second call reports false because
    // the item is gone.
    EXPECT_TRUE(keychain.DeleteItem("Tessary.Facebook", "FBAccessTokenKey"));
    EXPECT_FALSE(keychain.DeleteItem("Tessary.Facebook", "FBAccessTokenKey"));
    // Searching for the first part of the token also catches a log line that shows it cut short.
    for (const std::string& call : log.Calls())
        EXPECT_EQ(call.find("s3cr3t"), std::string::npos) << call;
    for (const std::string& line : console.Lines())
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

TEST(UserDefaultsTest, ValuesPersistOnlyOnceSynchronised)
{
    ScratchFolder scratch;
    ConsoleCapture console;
    {
        UserDefaults defaults("Tessary", scratch.Path());
        defaults.SetString("name", "player");
        defaults.SetNumber("count", 3.5);
        defaults.SetStringArray("AppleLanguages", {"fr", "en"});
        ASSERT_TRUE(defaults.Synchronize());
        EXPECT_EQ(ServiceFiles::GetMode(defaults.GetPath()), 0600);
        // Set after the last Synchronize and then dropped with the object: destruction does not
        // save.
        defaults.SetString("unsynchronised", "lost");
    }
    UserDefaults defaults("Tessary", scratch.Path());
    std::string text;
    double number = 0;
    std::vector<std::string> languages;
    EXPECT_TRUE(defaults.GetString("name", text));
    EXPECT_EQ(text, "player");
    EXPECT_TRUE(defaults.GetNumber("count", number));
    EXPECT_EQ(number, 3.5);
    EXPECT_TRUE(defaults.GetStringArray("AppleLanguages", languages));
    EXPECT_EQ(languages, (std::vector<std::string>{"fr", "en"}));
    EXPECT_FALSE(defaults.Has("unsynchronised"));
    // A value of another kind is not taken for the one asked.
    EXPECT_FALSE(defaults.GetNumber("name", number));
    // Remove changes the values in memory; without a Synchronize the file keeps the name, and
    // Reload brings it back.
    defaults.Remove("name");
    EXPECT_FALSE(defaults.Has("name"));
    defaults.Reload();
    EXPECT_TRUE(defaults.Has("name"));
}

TEST(UserDefaultsTest, MalformedFileGivesEmptyDefaults)
{
    ScratchFolder scratch;
    ConsoleCapture console;
    WriteHostFile(scratch / "Tessary.json", "{ not json");
    UserDefaults defaults("Tessary", scratch.Path());
    EXPECT_FALSE(defaults.Has("anything"));
    EXPECT_TRUE(console.Contains("is not a settings object"));
    // Well-formed JSON, but an array where an object is needed, so it yields no values either.
    WriteHostFile(scratch / "Tessary.json", "[1, 2]");
    defaults.Reload();
    EXPECT_FALSE(defaults.Has("anything"));
}
