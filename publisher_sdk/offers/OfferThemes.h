#pragma once
// The offers GUI's themes. A theme named N is the folder "N.bundle" in the
// application's resource folder (ApplicationFolders::Bundle()):
//
//   Info.json             {"API version": "1.0", "Capabilities": ["audio", ...]}
//   Localizable.json      the dialog texts, {"key": "text"}
//   images/, audio/       pictures (PNG unless named otherwise) and sounds
//   data/iphone, data/ipad  the GUI's configuration files
//
// OfferTheme is one theme by name: its folder is looked up lazily and kept
// once found (a missing folder is looked up again next time); its
// capabilities are read once, at the first question. OfferThemeManager is the
// one registry of the themes used so far and the active one; activating a
// theme checks its "API version" (1.0; a wrong one is logged, nothing more).
//
// Main thread, except SharedInstance's creation, which holds a lock; after
// activation the bundle and capability queries may come from the GUI's
// update thread (they read what was written before it started).

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OfferTheme {
public:
    static constexpr const char* kUnknownText = "<UNKNOWN>";

    explicit OfferTheme(std::string name);

    const std::string& Name() const { return name_; }
    // The theme's folder, none while it does not exist.
    const std::optional<std::string>& Bundle() const;
    // The folder "<resources>/<folderName>" when it exists.
    static std::optional<std::string> BundleFromLocalPathWithName(const std::string& folderName);
    bool HasCapability(const std::string& capability) const;
    const std::optional<std::vector<std::string>>& Capabilities() const { return capabilities_; }
    // The information dictionary's "API version" as it is written (none
    // without a bundle or entry, or when it is no text).
    std::optional<std::string> RawApiVersion() const;
    // The text of a key of the theme's Localizable.json; kUnknownText when missing.
    std::string LocalizedString(const std::string& key) const;
    // "<bundle>/<directory>/<name>.<type>" when that file exists.
    std::optional<std::string> PathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory) const;

private:
    void DetermineCapabilities() const;

    std::string name_;
    mutable std::optional<std::string> cachedBundle_;
    mutable std::optional<std::vector<std::string>> capabilities_;
};

class OfferThemeManager {
public:
    static OfferThemeManager& SharedInstance();
    static void ReleaseInstance();
    static bool HasSharedInstance();

    // Activates the theme of that name (made once per name); an empty name changes nothing.
    void SetTheme(const std::string& name);
    std::optional<std::string> BundleForActiveTheme() const;
    bool ActiveThemeHasCapability(const std::string& capability) const;
    // Logs when the active theme's version is not 1.0; answers the version read.
    float CheckThemeVersion() const;

    const std::vector<std::shared_ptr<OfferTheme>>& ThemeCache() const { return themeCache_; }
    const std::shared_ptr<OfferTheme>& ActiveTheme() const { return activeTheme_; }

private:
    std::vector<std::shared_ptr<OfferTheme>> themeCache_;
    std::shared_ptr<OfferTheme> activeTheme_;
};
