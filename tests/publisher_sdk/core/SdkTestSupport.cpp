/*
 * Puts the SDK's process-wide state into a known condition around each test and makes the files
 * tests feed to it. The environment's constructor releases whatever an earlier test left, then
 * points the folders, device, network and host at scratch values; its destructor undoes this in
 * reverse spirit, releasing the SDK before the folders go. The other helpers pack theme folders,
 * build zip bytes by hand and read an id's text.
 */
#include "SdkTestSupport.h"

#include "ThemePackage.h"
#include "publisher_sdk/core/KeychainWrapper.h"
#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMReleaseSdk.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMUniqueId.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/CookieStorage.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"

#include <zlib.h>

#include <filesystem>
#include <gtest/gtest.h>

SdkEnvironment::SdkEnvironment(const std::string& socialHost)
{
    ReleaseSdk();
    DeviceFolder::Set(Device().c_str());
    ApplicationFolders::SetDocuments(Documents());
    ApplicationFolders::SetCaches(Caches());
    ApplicationFolders::SetBundle(Bundle());
    // Only the bundle folder is made here, because theme packages are written into it; the others
    // are just named.
    std::filesystem::create_directories(Bundle());
    DeviceInfo::Reset();
    // A scripted status keeps the tests independent of the network of the machine they run on.
    NetworkReachability::SetScriptedStatus(NetworkReachability::REACHABLE_VIA_WIFI);
    LMSetDebugLoggingEnabled(1);
    LMSocialHost::Set(socialHost);
}

SdkEnvironment::~SdkEnvironment()
{
    // Must come before the folders are unset, because the data store is written on release. The
    // scratch folder itself is a member and so outlives this whole body.
    ReleaseSdk();
    LMSocialHost::Clear();
    NetworkReachability::SetScriptedStatus(-1);
    LMClock::SetSourceForTests(nullptr);
    DeviceInfo::Reset();
    DeviceFolder::Set(nullptr);
    ApplicationFolders::SetDocuments(std::string());
    ApplicationFolders::SetCaches(std::string());
    ApplicationFolders::SetBundle(std::string());
}

void SdkEnvironment::ReleaseSdk()
{
    // Queued items may refer to the singletons, so they are dropped before those are released.
    MainQueue::Shared().Clear();
    LMReleaseSdkSingletons();
    // The cookie storage and the SDK's keychain belong to the device folder of the test.
    CookieStorage::ResetShared();
    KeychainWrapper::SetSdkKeychain(nullptr);
    LMAnalyticData::SetSessionSource(nullptr);
}

void SdkEnvironment::WriteThemePackage(const std::string& theme, const std::string& root,
                                       const std::map<std::string, std::string>& files) const
{
    const std::string source = scratch_ / ("theme-source-" + theme);
    // A second package for the same theme would otherwise also hold the files of the first.
    std::filesystem::remove_all(source);
    for (const auto& [path, bytes] : files)
        testsupport::WriteHostFile(source + "/" + path, bytes);
    // Matters when no files are given: the loop then makes no folder, and there would be nothing
    // to pack.
    std::filesystem::create_directories(source);
    std::string error;
    // The leading "::" picks the free function over this method of the same name. A failed ASSERT
    // leaves only this method; the calling test runs on.
    ASSERT_TRUE(::WriteThemePackage(source, root, Bundle() + "/" + theme + ".lumerettheme", error)) << error;
}

void SdkEnvironment::WriteDefaultTheme(const std::string& theme) const
{
    WriteThemePackage(
        theme, theme,
        {{"master.ltd", R"({"tablebackgroundcolor": "white"})"}, {"pulltab/config.ltd", R"({"items": []})"}});
}

// Writes each entry's local header and bytes to one buffer and its directory record to another,
// then appends the directory and the end record. Names are copied unchecked, which is what lets
// tests make unsafe ones.
std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Writes the low byte first whatever the host's byte order: 0x4221 becomes 21 42.
    auto u16 = [](std::string& out, uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& out, uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    std::string zip;
    std::string central;
    for (const auto& [name, bytes] : entries) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        // Where this entry's local header starts, so it is read before anything is appended. A
        // first entry named "a" with 2 bytes takes 30 + 1 + 2 = 33 bytes, so the second one gets
        // offset 33.
        const uint32_t offset = uint32_t(zip.size());
        u32(zip, 0x04034b50);
        u16(zip, 10);
        u16(zip, 0);
        u16(zip, 0);  // stored
        u16(zip, 0);
        // Bits 9 and up hold the years since 1980 (33), the next four the month (1) and the low
        // five the day (1).
        u16(zip, 0x4221);  // 2013-01-01
        u32(zip, crc);
        // The packed and the unpacked size are equal because stored entries are not compressed.
        u32(zip, uint32_t(bytes.size()));
        u32(zip, uint32_t(bytes.size()));
        u16(zip, uint32_t(name.size()));
        u16(zip, 0);
        zip += name;
        zip += bytes;
        u32(central, 0x02014b50);
        u16(central, 20);
        u16(central, 10);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x4221);
        u32(central, crc);
        u32(central, uint32_t(bytes.size()));
        u32(central, uint32_t(bytes.size()));
        u16(central, uint32_t(name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += name;
    }
    // Taken before the directory is appended, since the end record must point at the directory's
    // start.
    const uint32_t centralOffset = uint32_t(zip.size());
    zip += central;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    // The count is written twice, for this disk and for the whole archive. The field has 16 bits,
    // so more than 65535 entries would not fit.
    u16(zip, uint32_t(entries.size()));
    u16(zip, uint32_t(entries.size()));
    u32(zip, uint32_t(central.size()));
    u32(zip, centralOffset);
    u16(zip, 0);
    return zip;
}

std::string UniqueIdText(const LMValue& value)
{
    const std::shared_ptr<LMUniqueId> id = value.ObjectAs<LMUniqueId>();
    return id ? id->Uid() : std::string("<none>");
}
