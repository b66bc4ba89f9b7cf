/*
 * Loads themes from zip packages and from addresses, and checks which files reach the disk and
 * which requests are refused. LMTheming is a shared instance: SetCurrentTheme chooses the source,
 * and later reads unpack the package or start a background fetch. LMZipArchive is also driven
 * directly with a package that holds unusual entries. Packages and unpacked files live in the
 * folders of the SdkEnvironment, so it must be created before the shared instance is used.
 */
#include "LocalHttpServer.h"
#include "SdkTestSupport.h"

#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LMZipArchive.h"

#include "core/base/Platform.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;

TEST(LMThemingTest, APackageIsUnpackedOnFirstReadAndReusedLater)
{
    SdkEnvironment sdk;
    // The package name "velmo" and its inner folder "velmo_root" differ on purpose, because both
    // become part of the unpacked path.
    sdk.WriteThemePackage("velmo", "velmo_root",
                          {{"master.ltd", R"({"tablebackgroundcolor": "white"})"},
                           {"pulltab/bottom/news_landscape.ltd", R"({"items": [{"id": "tab"}]})"},
                           {"array.ltd", "[1, 2]"},
                           {"images/spinner.png", "PNG bytes"}});
    const std::string themes = sdk.Caches() + "/lumeret_themes";
    {
        LMTheming& theming = LMTheming::SharedInstance();
        EXPECT_EQ(theming.SetCurrentTheme("velmo"), "velmo");
        EXPECT_EQ(theming.ThemeRootDirectory(), "velmo_root");
        // First start: nothing unpacked yet, the themes folder is cleared.
        EXPECT_FALSE(HostPathExists(themes));
        LMError error;
        // Validation has to read the master file, and that first read is what unpacks the package.
        EXPECT_TRUE(theming.ValidateTheme(&error));
        EXPECT_TRUE(HostPathExists(themes + "/velmo/velmo_root/master.ltd"));
        // Skins are named without the ".ltd" ending, while plain files such as the image below are
        // named in full.
        const nlohmann::json* skin = theming.GetSkinDescription("pulltab/bottom/news_landscape");
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ((*skin)["items"][0]["id"], "tab");
        EXPECT_EQ(theming.GetDataFromThemeForFilePath("images/spinner.png", true), "PNG bytes");
        EXPECT_EQ(theming.GetDataFromThemeForFilePath("images/none.png", true), std::nullopt);
    }
    // The file written next exists in the unpacked folder but not in the package. Finding it after
    // the restart proves that the folder was neither cleared nor unpacked again.
    SdkEnvironment::ReleaseSdk();
    // A later start finds the unpacked root and keeps it.
    WriteHostFile(themes + "/velmo/velmo_root/extra.ltd", R"({"kept": true})");
    LMTheming& theming = LMTheming::SharedInstance();
    EXPECT_EQ(theming.SetCurrentTheme("velmo"), "velmo");
    ASSERT_NE(theming.GetSkinDescription("extra"), nullptr);
    // A skin that is not a JSON object is logged and gives nothing.
    ConsoleCapture console;
    EXPECT_EQ(theming.GetSkinDescription("array"), nullptr);
    EXPECT_TRUE(console.Contains("Lumeret Error:  [LMTheming] Unable to decode JSON data from array"));
    EXPECT_EQ(theming.GetSkinDescription("missing"), nullptr);
    // Still one after the "missing" lookup: an absent skin gives null without a log line, and only
    // undecodable content is reported.
    EXPECT_EQ(console.Count("Unable to decode JSON data"), 1);
}

TEST(LMThemingTest, ValidationNeedsAThemeAndAMasterWithEntries)
{
    SdkEnvironment sdk;
    LMTheming& theming = LMTheming::SharedInstance();
    LMError error;
    // Without a theme the code is 2. Further down, a theme whose master is an empty object gives 1
    // in the same error object, so a failure must overwrite what an earlier one left.
    EXPECT_FALSE(theming.ValidateTheme(&error));
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription, "The theme is not setup");
    sdk.WriteThemePackage("empty_master", "root", {{"master.ltd", "{}"}});
    theming.SetCurrentTheme("empty_master");
    EXPECT_FALSE(theming.ValidateTheme(&error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.domain, "LumeretTheme");
    // Theme names that would climb out of their folders are refused.
    for (const char* name : {"../evil", "a/b", "..", ""})
        EXPECT_EQ(theming.SetCurrentTheme(name), "empty_master") << name;
}

TEST(LMThemingTest, EntriesThatClimbOutOrFailToReadLeaveNothingBehind)
{
    SdkEnvironment sdk;
    const std::string package = sdk.Bundle() + "/hostile.lumerettheme";
    std::string corrupt = "this entry's CRC will not match";
    // MakeStoredZip keeps entry data uncompressed, which is what allows the search below to find
    // the text of the last entry inside the package.
    WriteHostFile(package, MakeStoredZip({{"root/", ""},
                                          {"root/../../escaped.ltd", "{}"},
                                          {"/abs.ltd", "{}"},
                                          {"root\\windows\\style.ltd", R"({"ok": 1})"},
                                          {"root/Mixed.LTD", R"({"case": 1})"},
                                          {"root/bad.ltd", corrupt}}));
    // Break the last entry's bytes after its CRC was computed.
    std::string bytes = ReadHostFile(package);
    const size_t at = bytes.find(corrupt);
    ASSERT_NE(at, std::string::npos);
    // Changes the first letter from "t" to "T". The length stays the same, so the sizes in the
    // archive still agree and the checksum is what fails.
    bytes[at] = 'T';
    WriteHostFile(package, bytes);

    LMZipArchive archive;
    ASSERT_TRUE(archive.UnzipOpenFile(package));
    EXPECT_EQ(archive.RootDirectory(), "root");
    const std::string out = sdk.Root() + "/out";
    // From out/root the two steps up would land beside the out folder, which is where the check
    // below looks for the file.
    EXPECT_FALSE(archive.UnzipSpecifiedFile("root/../../escaped.ltd", out, true));
    EXPECT_FALSE(archive.UnzipSpecifiedFile("/abs.ltd", out, true));
    EXPECT_FALSE(HostPathExists(sdk.Root() + "/escaped.ltd"));
    // Backslashes in an entry name act as folder separators, so the file appears under
    // root/windows.
    EXPECT_TRUE(archive.UnzipSpecifiedFile("root\\windows\\style.ltd", out, true));
    EXPECT_EQ(ReadHostFile(out + "/root/windows/style.ltd"), R"({"ok": 1})");
    // The last argument selects case-sensitive matching. When it is false, "root/mixed.ltd" finds
    // the entry, and the file is written with the archive's own spelling, "Mixed.LTD".
    EXPECT_FALSE(archive.UnzipSpecifiedFile("root/mixed.ltd", out, true));
    EXPECT_TRUE(archive.UnzipSpecifiedFile("root/mixed.ltd", out, false));
    EXPECT_TRUE(HostPathExists(out + "/root/Mixed.LTD"));
    EXPECT_FALSE(archive.UnzipSpecifiedFile("root/bad.ltd", out, true));
    EXPECT_FALSE(HostPathExists(out + "/root/bad.ltd"));
    // Nor its temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(out + "/root"))
        EXPECT_NE(entry.path().filename().string().rfind("bad.ltd", 0), 0u) << entry.path();

    // Opening succeeds even when the first entry is a file and not a folder. The root is then
    // empty, and the reason is left in LastMessage.
    LMZipArchive fileFirst;
    WriteHostFile(package, MakeStoredZip({{"master.ltd", "{}"}}));
    ASSERT_TRUE(fileFirst.UnzipOpenFile(package));
    EXPECT_EQ(fileFirst.RootDirectory(), "");
    EXPECT_EQ(fileFirst.LastMessage(), "Root directory not found");
}

TEST(LMThemingTest, AddressThemesAreHttpsOnlyAndNeverBlockTheMainThread)
{
    SdkEnvironment sdk;
    InitializePlatform(nullptr);  // this thread is the main thread
    ConsoleCapture console;
    LMTheming& theming = LMTheming::SharedInstance();
    EXPECT_EQ(theming.SetCurrentTheme("http://themes.example.com/velmo"), "");
    EXPECT_TRUE(console.Contains("themes are fetched over https only"));
    // "http://" anywhere but at the start makes no address theme.
    theming.SetCurrentTheme("velmo_http://x");
    EXPECT_FALSE(theming.CurrentThemeIsHttp());
    EXPECT_TRUE(console.Contains("Unable to open the zip for theme 'velmo_http://x'"));

    // A loopback server stands in for an https one.
    LocalHttpServer server([](const RecordedRequest& request, ServerAnswer& answer) {
        answer.status = request.path == "/theme/master.ltd" ? 200 : 404;
        answer.body = R"({"tablebackgroundcolor": "black"})";
    });
    // The master file is requested relative to this address, so the server sees
    // "/theme/master.ltd", the one path it answers with 200.
    const std::string address = server.BaseUrl() + "/theme";
    ASSERT_EQ(theming.SetCurrentTheme(address), address);
    EXPECT_TRUE(theming.CurrentThemeIsHttp());
    // Null here means "not yet": the call returns at once and starts the fetch, so callers have to
    // ask again after the notification.
    EXPECT_EQ(theming.GetMasterDictionary(), nullptr);  // fetched in the background
    EXPECT_TRUE(theming.IsFetching("master.ltd"));
    bool fetched = false;
    NotificationCenter::Default().AddObserver(&fetched, LMTheming::kFileFetchedNotification, nullptr,
                                              [&fetched](const Notification&) { fetched = true; });
    // Runs queued main-thread work until the notification arrives. WaitForWork returns false on
    // timeout, which ends the loop and lets the assertion below fail instead of hanging the test.
    while (!fetched && MainQueue::Shared().WaitForWork(30.0))
        MainQueue::Shared().RunPending();
    NotificationCenter::Default().RemoveObserver(&fetched);
    ASSERT_TRUE(fetched);
    const nlohmann::json* master = theming.GetMasterDictionary();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ((*master)["tablebackgroundcolor"], "black");
    // The master was asked for twice but requested once, so the second call was answered from the
    // fetched copy.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/theme/master.ltd");
    // A path that climbs upwards gives no data for an address theme either.
    EXPECT_EQ(theming.GetDataFromThemeForFilePath("../secret", true), std::nullopt);
}
