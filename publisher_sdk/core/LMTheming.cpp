/*
 * Chooses a theme and answers its files, either from a zip package in the bundle, unpacked entry
 * by entry into the caches folder, or from a web address. SetCurrentTheme tells the two apart by
 * prefix, and reads then follow currentThemeIsHttp_. Skin descriptions are parsed from those
 * bytes, and the capability text is derived from the descriptions. The unpacked path depends on
 * the archive's root directory, so opening a package discards the remembered path. On the main
 * thread an address theme's missing file is only requested; the caller reads again after the
 * notification.
 */
#include "LMTheming.h"

#include "LMDebugLog.h"
#include "LMHttpClient.h"
#include "LMPrivateSession.h"

#include "core/base/Platform.h"
#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/ServiceFiles.h"

#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>

namespace {

std::mutex gCreationLock;
LMTheming* gShared = nullptr;

// Tied to the archive's own entry limit, so the limit for reading a file back follows the one for
// entries.
constexpr size_t kMaxThemeFileBytes = LMZipArchive::kMaxEntryBytes;

bool StartsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OnMainThread()
{
    return pthread_equal(pthread_self(), GetMainThreadId()) != 0;
}

}  // namespace

LMTheming& LMTheming::SharedInstance()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    if (!gShared)
        gShared = new LMTheming();
    return *gShared;
}

LMTheming* LMTheming::SharedInstanceIfExists()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    return gShared;
}

void LMTheming::ReleaseSharedInstance()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    // The delete happens under the lock, so nothing destroyed here may ask for the shared
    // instance: the mutex is not recursive.
    delete gShared;
    gShared = nullptr;
}

bool LMTheming::IsValidThemeName(const std::string& name)
{
    // The slash test is needed besides the path check, which also has to accept skin paths with
    // folders such as "pulltab/top/...".
    return !name.empty() && name.size() <= 200 && name.find('/') == std::string::npos &&
           LMZipArchive::IsSafeRelativePath(name);
}

// --- choosing and validating ---------------------------------------------------------------------

std::string LMTheming::SetCurrentTheme(const std::string& theme)
{
    // Choosing the current theme again, or an empty name, changes nothing and does not reopen the
    // package.
    if (theme.empty() || theme == currentTheme_)
        return currentTheme_;
    if (StartsWith(theme, "http://") || StartsWith(theme, "https://")) {
        LMUrlParts parts;
        if (!LMUrl::Parse(theme, parts) || !LMUrl::IsAllowedTransport(parts)) {
            LMErrorLog("%s The address theme '%s' is refused: themes are fetched over https only", kLumeretErrorPrefix,
                       theme.c_str());
            return currentTheme_;
        }
        // Nothing is fetched here; an address that does not answer shows up at the first read.
        currentThemeIsHttp_ = true;
        currentTheme_ = theme;
        currentThemePathSet_ = false;
        themeCapsCache_.reset();
        return currentTheme_;
    }
    currentThemeIsHttp_ = false;
    LMError error;
    if (OpenZipTheme(theme, &error)) {
        // Set only after the package opened, so a name without a usable package does not become
        // the current theme.
        currentTheme_ = theme;
    } else {
        LMErrorLog("%s Unable to open the zip for theme '%s' - %s %s", kLumeretErrorPrefix, theme.c_str(),
                   error.localizedDescription.c_str(), error.filePath.c_str());
    }
    // After a successful open this checks "<name>/<root>" with the new archive's root.
    // OpenZipTheme made at most "<name>", so a package not unpacked before still counts as
    // missing, and the folder with other themes' files goes.
    if (IsValidThemeName(theme) && !IsThemeAvailableLocally(theme))
        DeleteFilesInFolder(ThemeRootPath());
    return currentTheme_;
}

bool LMTheming::ValidateTheme(LMError* error)
{
    if (currentTheme_.empty()) {
        if (error)
            *error = LMError::Make("LumeretTheme", 2, "The theme is not setup");
        return false;
    }
    // May unpack or fetch. For an address theme on the main thread the first call can fail with
    // code 1 because the fetch has only begun; it can succeed once the file has arrived.
    const nlohmann::json* master = GetMasterDictionary();
    if (!master || master->empty()) {
        if (error)
            *error = LMError::Make("LumeretTheme", 1, "The theme master dictionary data is missing");
        return false;
    }
    return true;
}

// --- reading ---------------------------------------------------------------------------------------

const nlohmann::json* LMTheming::GetSkinDescription(const std::string& skinName, bool reportErrors)
{
    if (currentTheme_.empty())
        return nullptr;
    // Only successes are cached. A missing or malformed file is tried again on the next call,
    // which is how a file fetched later gets picked up.
    const auto cached = skinDescriptionCache_.find(skinName);
    if (cached != skinDescriptionCache_.end())
        return cached->second.get();
    const std::optional<std::string> bytes = GetDataFromThemeForFilePath(skinName + ".ltd", true, reportErrors);
    if (!bytes || bytes->empty())
        return nullptr;
    // The false turns exceptions off: broken JSON comes back as a discarded value, which the
    // object test also catches.
    nlohmann::json parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (!parsed.is_object()) {
        LMErrorLog("%s [LMTheming] Unable to decode JSON data from %s\n%s", kLumeretErrorPrefix, skinName.c_str(),
                   parsed.is_discarded() ? "The data is not valid JSON." : "The data is not a JSON object.");
        return nullptr;
    }
    auto& slot = skinDescriptionCache_[skinName];
    // Each description is held by its own pointer, so one handed out earlier stays valid while
    // others are added.
    slot = std::make_unique<nlohmann::json>(std::move(parsed));
    return slot.get();
}

const nlohmann::json* LMTheming::GetMasterDictionary()
{
    if (masterDictionary_)
        return masterDictionary_.get();
    const nlohmann::json* master = GetSkinDescription("master");
    // A copy separate from the skin cache. A missing master is not remembered, so the next call
    // tries again.
    if (master)
        masterDictionary_ = std::make_unique<nlohmann::json>(*master);
    return masterDictionary_.get();
}

std::optional<std::string> LMTheming::GetDataFromThemeForFilePath(const std::string& relativePath, bool autoUnzip, bool)
{
    // Checked before either source is chosen, because the path is appended to a disk folder as
    // well as to the address.
    if (!LMZipArchive::IsSafeRelativePath(relativePath))
        return std::nullopt;
    if (currentThemeIsHttp_)
        return ReadAddressThemeFile(relativePath);
    if (currentTheme_.empty())
        return std::nullopt;
    const std::string path = CurrentThemePath() + "/" + relativePath;
    std::string bytes;
    if (ServiceFiles::ReadWholeFile(path, bytes, kMaxThemeFileBytes))
        return bytes;
    if (!autoUnzip)
        return std::nullopt;
    // The entry has to land where the read below looks. With the theme "ocean" and the root
    // "skin", the entry "skin/master.ltd" unpacked under "lumeret_themes/ocean" matches
    // "lumeret_themes/ocean/skin/master.ltd".
    if (!UnzipThemeItemToLocalStore(themeRootDirectory_ + "/" + relativePath, nullptr))
        return std::nullopt;
    if (ServiceFiles::ReadWholeFile(path, bytes, kMaxThemeFileBytes))
        return bytes;
    return std::nullopt;
}

std::string LMTheming::AddressThemeFolder() const
{
    // An address holds slashes and cannot be a folder name, so its hash is used; the prefix sets
    // these folders apart from unpacked packages.
    return ThemeRootPath() + "/address_" + LMPrivateSession::HexHashForString(currentTheme_);
}

std::optional<std::string> LMTheming::ReadAddressThemeFile(const std::string& relativePath)
{
    LMHttpRequest request;
    request.url = currentTheme_ + "/" + relativePath;
    // Other threads wait for the answer and take the body directly, without reading or writing the
    // copy on disk.
    if (!OnMainThread()) {
        const LMHttpResponse response = LMHttpClient::Shared().Perform(request);
        if (!response.completed || response.status != 200)
            return std::nullopt;
        return response.body;
    }
    // The main thread never waits for the network: the fetched copy, or a
    // fetch in the background.
    const std::string folder = AddressThemeFolder();
    const std::string path = folder + "/" + relativePath;
    std::string bytes;
    if (ServiceFiles::ReadWholeFile(path, bytes, kMaxThemeFileBytes))
        return bytes;
    // insert reports true only for the first request of a path, so repeated reads during a fetch
    // do not start another one.
    if (fetching_.insert(relativePath).second) {
        // The address is remembered so that the callback can tell whether the theme changed while
        // the fetch ran.
        const std::string theme = currentTheme_;
        LMHttpClient::Shared().Start(request, [theme, folder, path, relativePath](const LMHttpResponse& response) {
            LMTheming* theming = LMTheming::SharedInstanceIfExists();
            if (!theming)
                return;
            // Erased before the checks below, so a failed or outdated fetch does not block a later
            // attempt at the same path.
            theming->fetching_.erase(relativePath);
            // An answer for a theme no longer chosen is dropped silently; only failures of the
            // current theme are logged.
            if (theming->currentTheme_ != theme || !response.completed || response.status != 200) {
                if (theming->currentTheme_ == theme)
                    LMErrorLog("%s [LMTheming] Unable to fetch %s from the theme (%s)", kLumeretErrorPrefix,
                               relativePath.c_str(),
                               response.completed ? std::to_string(response.status).c_str() : response.error.c_str());
                return;
            }
            // The relative path may hold folders, as in "pulltab/top/x.ltd", so the file's own
            // parent is made, not just the theme folder.
            const size_t slash = path.rfind('/');
            ServiceFiles::MakeFolder(path.substr(0, slash), 0700);
            if (!ServiceFiles::WriteFileAtomically(path, response.body, 0600))
                return;
            // Posted only once the file is in place, so a listener that reads it again finds the
            // copy.
            NotificationCenter::Default().Post(kFileFetchedNotification, theming, {{"path", relativePath}});
        });
    }
    return std::nullopt;
}

// --- places ---------------------------------------------------------------------------------------

std::optional<std::string> LMTheming::ThemeCapsString()
{
    // An empty text counts as computed too: a theme without these capabilities is not searched
    // again.
    if (themeCapsCache_)
        return themeCapsCache_;
    if (!currentThemePathSet_ || currentThemeIsHttp_)
        return std::nullopt;
    // True when the skin's "items" array has an object with this id; a missing skin or another
    // shape counts as no.
    auto hasItem = [this](const char* skin, const char* id) {
        const nlohmann::json* description = GetSkinDescription(skin, false);
        if (!description || !description->contains("items") || !(*description)["items"].is_array())
            return false;
        for (const nlohmann::json& item : (*description)["items"])
            if (item.is_object() && item.contains("id") && item["id"] == id)
                return true;
        return false;
    };
    auto hasSkin = [this](const char* skin) { return GetSkinDescription(skin, false) != nullptr; };
    std::string caps;
    caps.reserve(100);
    if (hasSkin("form_switchpicturetwoline"))
        caps += "form_switchpicturetwoline,";
    // One orientation is enough for the tab to count.
    if (hasItem("globalnav_landscape", "giftingtab") || hasItem("globalnav_portrait", "giftingtab"))
        caps += "giftingtab,";
    if (hasItem("globalnav_landscape", "challengestab") || hasItem("globalnav_portrait", "challengestab"))
        caps += "challengestab,";
    if (hasItem("find_friends_images", "contacts_find_friend"))
        caps += "findfriendsimages,";
    if (hasSkin("group_footer"))
        caps += "groupfooterimage,";
    if (hasSkin("pulltab/bottom/lumeretcorvel_portrait_ipad") || hasSkin("pulltab/top/lumeretcorvel_portrait_ipad") ||
        hasSkin("pulltab/bottom/lumeretcorvel_landscape_ipad") || hasSkin("pulltab/top/lumeretcorvel_landscape_ipad"))
        caps += "tabletbanners,";
    // Each name was added with a comma after it, so the last one is cut:
    // "giftingtab,tabletbanners," becomes "giftingtab,tabletbanners".
    if (!caps.empty())
        caps.pop_back();
    themeCapsCache_ = caps;
    return themeCapsCache_;
}

std::string LMTheming::ThemeRootPath() const
{
    return ApplicationFolders::Caches() + "/lumeret_themes";
}

std::string LMTheming::ThemePathWithDirectory(const std::string& themeName)
{
    // While the flag is set the argument is not looked at and the remembered path is answered;
    // opening a package clears the flag.
    if (!currentThemePathSet_) {
        currentThemePath_ = ThemeRootPath() + "/" + themeName + "/" + themeRootDirectory_;
        currentThemePathSet_ = true;
    }
    return currentThemePath_;
}

std::string LMTheming::CurrentThemePath()
{
    return ThemePathWithDirectory(currentTheme_);
}

bool LMTheming::IsThemeAvailableLocally(const std::string& themeName)
{
    return IsDirectory(ThemePathWithDirectory(themeName));
}

void LMTheming::DeleteFilesInFolder(const std::string& path)
{
    std::error_code ignored;
    // With the error code argument a failed removal is reported there and not thrown.
    std::filesystem::remove_all(path, ignored);
}

// --- the package ------------------------------------------------------------------------------------

bool LMTheming::OpenZipTheme(const std::string& themeName, LMError* error)
{
    const std::string package = ApplicationFolders::Bundle() + "/" + themeName + ".lumerettheme";
    // The name becomes part of file and folder paths, so it is checked before the disk is touched.
    if (!IsValidThemeName(themeName)) {
        if (error)
            *error = LMError::Make("Lumeret", 1, "Unable to find theme file", package);
        return false;
    }
    if (!IsThemeAvailableLocally(themeName)) {
        ServiceFiles::MakeFolder(ThemeRootPath(), 0700);
        ServiceFiles::MakeFolder(ThemeRootPath() + "/" + themeName, 0700);
    }
    struct stat info {};
    if (stat(package.c_str(), &info) != 0) {
        if (error)
            *error = LMError::Make("Lumeret", 1, "Unable to find theme file", package);
        return false;
    }
    // Opened in a local first: if that fails, the archive in use before stays in place.
    auto archive = std::make_unique<LMZipArchive>();
    if (!archive->UnzipOpenFile(package)) {
        if (error)
            *error = LMError::Make("Lumeret", 1, "Unable to open theme file", package);
        return false;
    }
    zipArchive_ = std::move(archive);
    themeRootDirectory_ = zipArchive_->RootDirectory();
    // The availability check above may have computed the path with the previous archive's root, so
    // it is dropped together with the capabilities.
    currentThemePathSet_ = false;
    currentThemePath_.clear();
    themeCapsCache_.reset();
    return true;
}

bool LMTheming::UnzipThemeItemToLocalStore(const std::string& entryName, LMError* error)
{
    // The target folder comes from currentTheme_, not from the archive, so the theme's name must
    // be stored before anything is unpacked.
    if (zipArchive_ && IsValidThemeName(currentTheme_) &&
        zipArchive_->UnzipSpecifiedFile(entryName, ThemeRootPath() + "/" + currentTheme_, false))
        return true;
    if (error)
        *error = LMError::Make("Lumeret", 1, "Unable to unzip theme file", entryName);
    return false;
}

bool LMTheming::DeviceIsDoubleResolution()
{
    // 0 means not asked yet, 1 no and 2 yes, so the device is asked once. Only a scale of exactly
    // 2 counts: 3 is stored as 1 and answers false.
    if (deviceIsDoubleResolution_ == 0)
        deviceIsDoubleResolution_ = DeviceInfo::Current().screenScale == 2.0f ? 2 : 1;
    return deviceIsDoubleResolution_ == 2;
}
