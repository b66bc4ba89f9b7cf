/*
 * Reads the gate's string table once, when a bundle object is made, and answers later lookups from
 * memory, so a table changed on disk is not noticed until another object is built.
 */
#include "publisher_sdk/core/terms/TermsBundle.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

constexpr size_t kMaxStringTableBytes = 1024 * 1024;

}  // namespace

TermsBundle TermsBundle::MainBundleResource()
{
    return TermsBundle(ApplicationFolders::Bundle() + "/" + kBundleName);
}

// A failure here leaves strings_ empty, so lookups then give nothing or the fallback. Only a table
// that was read but is no JSON object is logged.
TermsBundle::TermsBundle(std::string path) : path_(std::move(path))
{
    std::string bytes;
    if (!ServiceFiles::ReadWholeFile(path_ + "/Localizable.json", bytes, kMaxStringTableBytes))
        return;
    const nlohmann::json table = nlohmann::json::parse(bytes, nullptr, false);
    if (table.is_discarded() || !table.is_object()) {
        LMLog("[DarazUVU] the string table of %s is not a JSON object; its texts are missing", kBundleName);
        return;
    }
    for (const auto& [entry, text] : table.items()) {
        // Entries that are not strings are dropped without a log line and look up as missing.
        if (text.is_string())
            strings_[entry] = text.get<std::string>();
    }
}

bool TermsBundle::Exists() const
{
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> TermsBundle::String(const std::string& entry) const
{
    const auto found = strings_.find(entry);
    if (found == strings_.end())
        return std::nullopt;
    return found->second;
}

std::string TermsBundle::StringOr(const std::string& entry, const std::string& fallback) const
{
    return String(entry).value_or(fallback);
}
