#pragma once
// The small readers and writers of the pages' fields and addresses that the
// shells, the table screen and the skinned views share. Any thread.

#include <nlohmann/json.hpp>

#include <map>
#include <string>

// The string at key of a JSON object; empty for a missing key, a value of
// another type or a value that is no object.
std::string StringOf(const nlohmann::json& object, const char* key);
// The address with these query values added (the address itself when it
// cannot be read as one).
std::string UrlWithParams(const std::string& base, const std::map<std::string, std::string>& params);
// The address as a page shown inside a tabbed view asks for it ("inTabbedView=1").
std::string InTabbedView(const std::string& url);
