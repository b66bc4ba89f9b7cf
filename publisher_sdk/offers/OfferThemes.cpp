/*
 * Finds the offers GUI's theme folders on disk and answers questions about their JSON files,
 * resources and API version. A question to the manager goes to the active theme, which resolves
 * its folder through Bundle() and builds file paths under it; without a folder the answer is none,
 * false or the placeholder text. SetTheme has to run before the manager can answer for a theme.
 * The folder path and the capability list stay in mutable members, while texts and the version are
 * read from disk at each call.
 */
#include "publisher_sdk/offers/OfferThemes.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr size_t kMaxThemeFileBytes = 256 * 1024;

// Guards the gManager pointer only, not the manager's own members.
std::mutex gManagerLock;
std::unique_ptr<OfferThemeManager> gManager;

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Parsing runs with exceptions off, so malformed text gives a discarded value; that, a failed read
// and a non-object root all become an empty object in which callers simply find no key.
nlohmann::json ReadJsonObject(const std::string& path)
{
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(path, bytes, kMaxThemeFileBytes))
        return nlohmann::json::object();
    nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

// One plain name inside a folder.
bool IsPlainName(const std::string& name)
{
    // A NUL would cut the path short at c_str() in stat, so the file checked would differ from the
    // string returned.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

// --- OfferTheme ------------------------------------------------------------------------------------------------

OfferTheme::OfferTheme(std::string name) : name_(std::move(name))
{
}

std::optional<std::string> OfferTheme::BundleFromLocalPathWithName(const std::string& folderName)
{
    if (!IsPlainName(folderName))
        return std::nullopt;
    const std::string path = ApplicationFolders::Bundle() + "/" + folderName;
    if (!IsFolder(path))
        return std::nullopt;
    return path;
}

const std::optional<std::string>& OfferTheme::Bundle() const
{
    // Only a found folder ends the lookup; an empty result is tried again at the next call. The
    // reference returned is to the member and lives as long as the theme.
    if (!cachedBundle_)
        cachedBundle_ = BundleFromLocalPathWithName(name_ + ".bundle");
    return cachedBundle_;
}

void OfferTheme::DetermineCapabilities() const
{
    // The list is set before anything can fail, so a missing folder or file leaves it empty but
    // present. HasCapability relies on that when it dereferences it, and the question is not read
    // from disk again.
    capabilities_.emplace();
    if (!Bundle())
        return;
    const nlohmann::json info = ReadJsonObject(*Bundle() + "/Info.json");
    const auto list = info.find("Capabilities");
    if (list == info.end() || !list->is_array())
        return;
    for (const nlohmann::json& entry : *list)
        if (entry.is_string())
            capabilities_->push_back(entry.get<std::string>());
}

bool OfferTheme::HasCapability(const std::string& capability) const
{
    if (!capabilities_)
        DetermineCapabilities();
    for (const std::string& entry : *capabilities_)
        if (entry == capability)
            return true;
    return false;
}

std::optional<std::string> OfferTheme::RawApiVersion() const
{
    if (!Bundle())
        return std::nullopt;
    const nlohmann::json info = ReadJsonObject(*Bundle() + "/Info.json");
    const auto version = info.find("API version");
    if (version == info.end() || !version->is_string())
        return std::nullopt;
    return version->get<std::string>();
}

std::string OfferTheme::LocalizedString(const std::string& key) const
{
    if (!Bundle())
        return kUnknownText;
    const nlohmann::json table = ReadJsonObject(*Bundle() + "/Localizable.json");
    const auto text = table.find(key);
    return text != table.end() && text->is_string() ? text->get<std::string>() : std::string(kUnknownText);
}

std::optional<std::string> OfferTheme::PathForResource(const std::string& name, const std::string& type,
                                                       const std::string& directory) const
{
    // Each part must be a single name, so the path stays within the bundle. For example "close",
    // "png" and "images" give "<bundle>/images/close.png"; an empty type drops the dot, an empty
    // directory its level.
    if (!Bundle() || !IsPlainName(name) || (!type.empty() && !IsPlainName(type)) ||
        (!directory.empty() && !IsPlainName(directory)))
        return std::nullopt;
    std::string path = *Bundle();
    if (!directory.empty())
        path += "/" + directory;
    path += "/" + name + (type.empty() ? std::string() : "." + type);
    if (!IsFile(path))
        return std::nullopt;
    return path;
}

// --- OfferThemeManager ----------------------------------------------------------------------------------------

OfferThemeManager& OfferThemeManager::SharedInstance()
{
    std::lock_guard<std::mutex> lock(gManagerLock);
    if (!gManager)
        gManager = std::make_unique<OfferThemeManager>();
    return *gManager;
}

void OfferThemeManager::ReleaseInstance()
{
    // Declared before the lock, so it is destroyed after the lock is released and the manager's
    // destructor runs outside the mutex. References from SharedInstance dangle afterwards; the
    // next call there makes a new manager.
    std::unique_ptr<OfferThemeManager> released;
    std::lock_guard<std::mutex> lock(gManagerLock);
    released = std::move(gManager);
}

bool OfferThemeManager::HasSharedInstance()
{
    std::lock_guard<std::mutex> lock(gManagerLock);
    return gManager != nullptr;
}

void OfferThemeManager::SetTheme(const std::string& name)
{
    if (name.empty())
        return;
    // Reusing the cached object keeps the folder and capabilities it has already found.
    // activeTheme_ is set before the version check, which reads it.
    for (const auto& theme : themeCache_) {
        if (theme->Name() == name) {
            activeTheme_ = theme;
            CheckThemeVersion();
            return;
        }
    }
    themeCache_.push_back(std::make_shared<OfferTheme>(name));
    activeTheme_ = themeCache_.back();
    CheckThemeVersion();
}

std::optional<std::string> OfferThemeManager::BundleForActiveTheme() const
{
    return activeTheme_ ? activeTheme_->Bundle() : std::nullopt;
}

bool OfferThemeManager::ActiveThemeHasCapability(const std::string& capability) const
{
    return activeTheme_ && activeTheme_->HasCapability(capability);
}

float OfferThemeManager::CheckThemeVersion() const
{
    constexpr float kRequired = 1.0f;
    const std::optional<std::string> raw = activeTheme_ ? activeTheme_->RawApiVersion() : std::nullopt;
    // A missing version counts as the required one, so the log line below is reached only when raw
    // holds a text. "1.0.2" reads as 1.0 and passes; "abc" reads as 0 and is logged.
    const float version = raw ? std::strtof(raw->c_str(), nullptr) : kRequired;
    if (std::fabs(kRequired - version) > 0.0001f)
        LMLog("[DodeviDOR] Error: Theme has invalid incorrect number of %.1f (API Version '%s') compared to theme API "
              "version required %.1f",
              double(version), raw->c_str(), double(kRequired));
    return version;
}
