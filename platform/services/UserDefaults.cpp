/*
 * Holds one domain's settings as a JSON object in memory. The constructor loads it through Reload,
 * the setters and Remove change only the memory copy, and Synchronize writes the whole object
 * back. The getters check a value's type as well as its presence, since the file may hold any
 * JSON.
 */
#include "platform/services/UserDefaults.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"

#include "core/base/GameConsole.h"

#include <nlohmann/json.hpp>

// Defined here so that the header needs no JSON library. The value starts as an object, not as
// JSON null.
struct UserDefaults::Values {
    nlohmann::json object = nlohmann::json::object();
};

UserDefaults::UserDefaults(std::string domain, std::string folder) : values_(std::make_unique<Values>())
{
    path_ = (folder.empty() ? DeviceFolder::SubFolder("Preferences") : folder) + "/" + domain + ".json";
    Reload();
}

// Defaulted here, where Values is complete, as unique_ptr needs that to delete it. Nothing is
// written: changes not synchronised are lost.
UserDefaults::~UserDefaults() = default;

void UserDefaults::Reload()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Emptied first, so every early return below leaves empty defaults and not the earlier values.
    values_->object = nlohmann::json::object();
    std::string text;
    if (!ServiceFiles::ReadWholeFile(path_, text, kMaxFileBytes))
        return;
    // The final false turns parse exceptions off; malformed text comes back as a discarded value.
    // Valid JSON that is no object, such as [1,2], is refused as well.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UserDefaults: %s is not a settings object; starting empty",
                             path_.c_str());
        return;
    }
    values_->object = std::move(parsed);
}

void UserDefaults::SetString(const std::string& key, const std::string& value)
{
    Record("Defaults.Set(" + key + ")");
    std::lock_guard<std::mutex> guard(lock_);
    values_->object[key] = value;
}

bool UserDefaults::GetString(const std::string& key, std::string& value) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = values_->object.find(key);
    // A value of another type reads as missing, and the caller's string stays unchanged.
    if (found == values_->object.end() || !found->is_string())
        return false;
    value = found->get<std::string>();
    return true;
}

void UserDefaults::SetNumber(const std::string& key, double value)
{
    Record("Defaults.Set(" + key + ")");
    std::lock_guard<std::mutex> guard(lock_);
    values_->object[key] = value;
}

bool UserDefaults::GetNumber(const std::string& key, double& value) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = values_->object.find(key);
    // Integers count too: a 3 in the file is returned as 3.0.
    if (found == values_->object.end() || !found->is_number())
        return false;
    value = found->get<double>();
    return true;
}

void UserDefaults::SetStringArray(const std::string& key, const std::vector<std::string>& values)
{
    Record("Defaults.Set(" + key + ")");
    std::lock_guard<std::mutex> guard(lock_);
    values_->object[key] = values;
}

bool UserDefaults::GetStringArray(const std::string& key, std::vector<std::string>& values) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Cleared before the lookup, so unlike the other getters this one leaves an empty result when
    // it returns false.
    values.clear();
    const auto found = values_->object.find(key);
    if (found == values_->object.end() || !found->is_array())
        return false;
    // Items that are not strings are skipped: ["a", 1, "b"] gives "a" and "b".
    for (const auto& item : *found)
        if (item.is_string())
            values.push_back(item.get<std::string>());
    return true;
}

bool UserDefaults::Has(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return values_->object.contains(key);
}

void UserDefaults::Remove(const std::string& key)
{
    Record("Defaults.Remove(" + key + ")");
    std::lock_guard<std::mutex> guard(lock_);
    values_->object.erase(key);
}

bool UserDefaults::Synchronize()
{
    Record("Defaults.Synchronize");
    std::lock_guard<std::mutex> guard(lock_);
    const size_t slash = path_.rfind('/');
    // The replace handler writes invalid UTF-8 as the replacement character, where dump would
    // otherwise throw. A failure leaves the memory copy intact for another attempt.
    if (slash == std::string::npos || !ServiceFiles::MakeFolder(path_.substr(0, slash), 0700) ||
        !ServiceFiles::WriteFileAtomically(
            path_, values_->object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UserDefaults: cannot write %s", path_.c_str());
        return false;
    }
    return true;
}

void UserDefaults::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}
