#pragma once
// LMTheming: the skin of the SDK's screens. A theme is chosen by name when
// the session starts and is either
//   - a package: a zip archive "<bundle>/<name>.lumerettheme" whose first
//     entry is its root directory, holding skin descriptions ("<skin>.ltd",
//     UTF-8 JSON objects; skin names may hold "/") and the images they name;
//     entries are unpacked on first read into "<Caches>/lumeret_themes/
//     <name>/<root>/" and later reads (also in later runs) take that copy.
//     Choosing a package whose unpacked root does not exist deletes the
//     whole themes folder first, so one theme's files are kept at most;
//   - an address: an "https://" base under which the same files are
//     fetched ("http://" only for a loopback host). Fetches never block the
//     main thread: there a file that is not fetched yet answers nothing and
//     is fetched in the background into "<Caches>/lumeret_themes/address_
//     <digest of the address>/", after which "LMThemeFileFetchedNotification"
//     (user info "path") is posted; other threads fetch and wait.
// The master description is the skin "master"; validation needs it with at
// least one entry.
//
// Theme names are single folder names and file paths relative ones that
// stay inside the theme; anything else is refused.
//
// Main thread (GetDataFromThemeForFilePath: any thread for address themes).

#include "LMError.h"
#include "LMZipArchive.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class LMTheming {
public:
    static constexpr const char* kFileFetchedNotification = "LMThemeFileFetchedNotification";

    static LMTheming& SharedInstance();
    static LMTheming* SharedInstanceIfExists();
    static void ReleaseSharedInstance();

    // --- choosing and validating -----------------------------------------------------------
    // Chooses the theme; answers the current theme afterwards (empty: none).
    std::string SetCurrentTheme(const std::string& theme);
    // False with "The theme is not setup" (code 2) or "The theme master
    // dictionary data is missing" (code 1), domain "LumeretTheme".
    bool ValidateTheme(LMError* error);

    // --- reading ------------------------------------------------------------------------------
    // The parsed skin "<name>.ltd", cached; null without a theme, without the
    // file, or when it is not a JSON object (logged). Owned by the theming.
    const nlohmann::json* GetSkinDescription(const std::string& skinName, bool reportErrors = true);
    const nlohmann::json* GetMasterDictionary();
    // The file's bytes, unpacked from the package when asked; nothing when missing.
    std::optional<std::string> GetDataFromThemeForFilePath(const std::string& relativePath, bool autoUnzip,
                                                           bool reportErrors = true);

    // --- places --------------------------------------------------------------------------------
    // "<Caches>/lumeret_themes".
    std::string ThemeRootPath() const;
    // The theme path, computed once from the name and the package root known
    // then, and kept until a package is opened again.
    std::string ThemePathWithDirectory(const std::string& themeName);
    std::string CurrentThemePath();
    bool IsThemeAvailableLocally(const std::string& themeName);
    // Removes the folder and everything in it (errors ignored).
    static void DeleteFilesInFolder(const std::string& path);

    // --- the package ---------------------------------------------------------------------------
    bool OpenZipTheme(const std::string& themeName, LMError* error);
    bool UnzipThemeItemToLocalStore(const std::string& entryName, LMError* error);

    bool DeviceIsDoubleResolution();
    // The theme's capabilities, joined by ",": "form_switchpicturetwoline",
    // "giftingtab", "challengestab", "findfriendsimages", "groupfooterimage",
    // "tabletbanners" for the skins that offer them; kept once computed.
    // Nothing before a theme path was computed (always so for an address theme).
    std::optional<std::string> ThemeCapsString();

    const std::string& CurrentTheme() const { return currentTheme_; }
    bool CurrentThemeIsHttp() const { return currentThemeIsHttp_; }
    const std::string& ThemeRootDirectory() const { return themeRootDirectory_; }
    // An address theme's file is being fetched in the background.
    bool IsFetching(const std::string& relativePath) const { return fetching_.count(relativePath) != 0; }

    // A theme name that can name a file and a folder: one plain name.
    static bool IsValidThemeName(const std::string& name);

private:
    LMTheming() = default;
    std::string AddressThemeFolder() const;
    std::optional<std::string> ReadAddressThemeFile(const std::string& relativePath);

    std::unique_ptr<nlohmann::json> masterDictionary_;
    std::string currentTheme_;
    std::string currentThemePath_;
    bool currentThemePathSet_ = false;
    bool currentThemeIsHttp_ = false;
    int deviceIsDoubleResolution_ = 0;
    std::map<std::string, std::unique_ptr<nlohmann::json>> skinDescriptionCache_;
    std::unique_ptr<LMZipArchive> zipArchive_;
    std::string themeRootDirectory_;
    std::set<std::string> fetching_;
    std::optional<std::string> themeCapsCache_;
};
