/*
 * Answers questions about the device's accounts from one JSON file per account type. Each query
 * goes through ReadTypeFile, which reads the file anew and keeps nothing, so a change to the file
 * shows in the next call. A bad type name, a missing file and unusable content all become a null
 * json, which the lookups treat as having no keys; access is then refused, the account list is
 * empty and the service address is "". RequestAccess alone answers later, through the main queue.
 */
#include "platform/services/SocialAccounts.h"

#include "platform/services/DeviceFolder.h"
#include "platform/services/MainQueue.h"
#include "platform/services/PlatformCallLog.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The name becomes part of a file path, so dots and slashes are refused along with empty and
// overlong names. The cast matters because isalnum is undefined for negative char values.
bool IsPlainName(const std::string& name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// The type's file as a JSON object; null json when missing or unusable.
json ReadTypeFile(const std::string& type)
{
    const std::string path = SocialAccounts::FileOfType(type);
    if (path.empty())
        return json();
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > SocialAccounts::kMaxFileBytes || error)
        return json();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, text that does not parse gives a discarded value, which is no
    // object and so ends as null.
    json parsed = json::parse(text.str(), nullptr, false);
    return parsed.is_object() ? parsed : json();
}

// A missing key and a value of another type both give "". On a null json, find returns end(), so
// callers need no check of their own.
std::string StringAt(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The colon or slash that ends each prefix matters: without it, a longer host name that merely
// begins with localhost would match.
bool IsLocalHost(const std::string& address)
{
    for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (address.rfind(prefix, 0) == 0)
            return true;
    return false;
}

}  // namespace

std::string SocialAccounts::FileOfType(const std::string& type)
{
    if (!IsPlainName(type, 32))
        return std::string();
    return DeviceFolder::SubFolder("Accounts") + "/" + type + ".json";
}

void SocialAccounts::RequestAccess(const std::string& type, std::function<void(bool, const std::string&)> done,
                                   PlatformCallLog* log)
{
    if (log)
        log->Record("accounts.requestAccess " + type);
    const std::string access = StringAt(ReadTypeFile(type), "access");
    const bool granted = access == "granted";
    const std::string error = access == "error" ? "The account store could not be reached" : std::string();
    // The answer is settled from the file now and captured by value; a change to the file before
    // the queue runs does not alter it.
    MainQueue::Shared().Post([done = std::move(done), granted, error] {
        if (done)
            done(granted && error.empty(), error);
    });
}

std::vector<SocialAccount> SocialAccounts::AccountsOfType(const std::string& type)
{
    if (StringAt(ReadTypeFile(type), "access") != "granted")
        return {};
    return DeviceAccountsOfType(type);
}

std::vector<SocialAccount> SocialAccounts::DeviceAccountsOfType(const std::string& type)
{
    const json file = ReadTypeFile(type);
    std::vector<SocialAccount> accounts;
    const auto names = file.find("accounts");
    if (names == file.end() || !names->is_array())
        return accounts;
    for (const json& name : *names) {
        // The limit counts accepted names, so entries skipped as malformed do not use up any of
        // the 16 places.
        if (accounts.size() == kMaxAccounts)
            break;
        if (name.is_string() && IsPlainName(name.get<std::string>(), 64))
            accounts.push_back({type, name.get<std::string>()});
    }
    return accounts;
}

std::string SocialAccounts::ServiceAddress(const std::string& type)
{
    const std::string service = StringAt(ReadTypeFile(type), "service");
    if (service.rfind("https://", 0) == 0 && service.size() > 8 && service.size() <= 2048)
        return service;
    if (IsLocalHost(service) && service.size() <= 2048)
        return service;
    return std::string();
}

bool SocialAccounts::SetForTests(const std::string& type, const std::string& access,
                                 const std::vector<std::string>& usernames, const std::string& service)
{
    const std::string path = FileOfType(type);
    if (path.empty())
        return false;
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << json{{"access", access}, {"accounts", usernames}, {"service", service}}.dump(2) << "\n";
    return bool(out);
}
