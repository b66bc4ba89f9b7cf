/*
 * Holds the process-wide settings that the terms client and records read, and the checks applied
 * to addresses and country codes. The setters validate first and store only accepted text; the
 * getters return references to the globals, so a caller that needs a fixed value must copy it.
 * There is no locking, so the settings belong before the gate is made.
 */
#include "publisher_sdk/core/terms/TermsSettings.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"

#include <cctype>
#include <strings.h>

namespace {

constexpr const char* kDefaultLegalHost = "https://legal.dravensol.com";

std::string gTermsServer;
std::string gLegalHost = kDefaultLegalHost;
constexpr const char* kDefaultBundleIdentifier = "com.dravensol.tessaryvelmo";
std::string gBundleIdentifier = kDefaultBundleIdentifier;

// Callers append paths that begin with "/", so a root ending in slashes would give doubled ones:
// "host/terms//" is cut to "host/terms".
std::string WithoutTrailingSlash(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

}  // namespace

bool TermsSettings::SetTermsServer(const std::string& rootUrl)
{
    // Clearing comes first, so a refused address also removes the one set before. An empty address
    // is the regular way to switch downloads off and counts as success.
    gTermsServer.clear();
    if (rootUrl.empty())
        return true;
    LMUrlParts parts;
    // The root must have no "?" or "#", because a path appended after either would land in the
    // query or fragment.
    if (!LMUrl::Parse(rootUrl, parts) || !LMUrl::IsAllowedTransport(parts) ||
        rootUrl.find_first_of(" \t\r\n?#") != std::string::npos) {
        LMErrorLog("%s Terms server address is not an https root (or http to this machine); terms are not "
                   "downloaded",
                   kLumeretErrorPrefix);
        return false;
    }
    gTermsServer = WithoutTrailingSlash(rootUrl);
    return true;
}

const std::string& TermsSettings::TermsServer()
{
    return gTermsServer;
}

bool TermsSettings::SetLegalHost(const std::string& rootUrl)
{
    // Unlike SetTermsServer, a refusal returns before the assignment and keeps the current site.
    // Quotes and angle brackets are refused as well.
    LMUrlParts parts;
    if (!LMUrl::Parse(rootUrl, parts) || parts.scheme != "https" ||
        rootUrl.find_first_of(" \t\r\n?#\"'<>") != std::string::npos) {
        LMErrorLog("%s Legal text site is not an https root; the built-in one stays", kLumeretErrorPrefix);
        return false;
    }
    gLegalHost = WithoutTrailingSlash(rootUrl);
    return true;
}

const std::string& TermsSettings::LegalHost()
{
    return gLegalHost;
}

bool TermsSettings::SetBundleIdentifier(const std::string& identifier)
{
    if (identifier.empty() || identifier.size() > 155 ||
        identifier.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos) {
        LMErrorLog("%s bundle identifier is not letters, digits, dots and hyphens; the built-in one stays",
                   kLumeretErrorPrefix);
        return false;
    }
    gBundleIdentifier = identifier;
    return true;
}

const std::string& TermsSettings::BundleIdentifier()
{
    return gBundleIdentifier;
}

void TermsSettings::Reset()
{
    gBundleIdentifier = kDefaultBundleIdentifier;
    gTermsServer.clear();
    gLegalHost = kDefaultLegalHost;
}

bool TermsSettings::IsValidCountryCode(const std::string& code)
{
    if (code.size() < 2 || code.size() > 3)
        return false;
    // The cast keeps isalpha within its allowed range for bytes above 127.
    for (char c : code) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool TermsSettings::IsSecureLink(const std::string& url)
{
    // The link is written as given, so its text must spell the scheme and
    // host out: "https:/host" parses, but is no address to hand a reader.
    LMUrlParts parts;
    return url.rfind("https://", 0) == 0 && LMUrl::Parse(url, parts) && parts.scheme == "https" &&
           url.find_first_of(" \t\r\n\"'<>\\") == std::string::npos;
}
