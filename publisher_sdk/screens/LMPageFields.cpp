/*
 * Reads string fields out of parsed JSON and adds query values to addresses, falling back to an
 * empty string or the unchanged address when the input does not fit.
 */
#include "publisher_sdk/screens/LMPageFields.h"

#include "publisher_sdk/core/LMUrlStrings.h"
#include "publisher_sdk/core/LMValue.h"

#include <memory>

std::string StringOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return std::string();
    auto it = object.find(key);
    // The type is tested before get, which throws for a JSON value that is not a string.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string UrlWithParams(const std::string& base, const std::map<std::string, std::string>& params)
{
    auto dictionary = std::make_shared<LMDictionary>();
    for (const auto& [key, value] : params)
        (*dictionary)[key] = LMValue::String(value);
    return LMUrlStrings::UrlStringUsingBaseUrl(base, LMValue::Dictionary(dictionary)).value_or(base);
}

std::string InTabbedView(const std::string& url)
{
    return UrlWithParams(url, {{"inTabbedView", "1"}});
}
