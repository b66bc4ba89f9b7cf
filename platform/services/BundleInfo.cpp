/*
 * Serves the main bundle's three texts by key from one object that lives as long as the program.
 */
#include "platform/services/BundleInfo.h"

BundleInfo& BundleInfo::Main()
{
    static BundleInfo main;
    return main;
}

void BundleInfo::Reset()
{
    // Assigns over the object, so references from Main stay valid.
    Main() = BundleInfo();
}

std::optional<std::string> BundleInfo::ObjectForInfoDictionaryKey(const std::string& key) const
{
    const std::string* value = nullptr;
    if (key == kIdentifierKey)
        value = &identifier;
    else if (key == kShortVersionKey)
        value = &shortVersion;
    else if (key == kVersionKey)
        value = &version;
    if (!value || value->empty())
        return std::nullopt;
    return *value;
}
