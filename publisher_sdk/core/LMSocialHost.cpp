/*
 * Keeps the SDK's server address and host name in two strings that only a successful Set fills.
 */
#include "LMSocialHost.h"

#include "LMDebugLog.h"
#include "LMHttpClient.h"

namespace {

std::string gBase;
std::string gName;

}  // namespace

namespace LMSocialHost {

bool Set(const std::string& baseUrl)
{
    // Cleared first, so a refused address also drops the earlier one.
    Clear();
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    LMUrlParts parts;
    if (!LMUrl::Parse(base, parts) || !LMUrl::IsAllowedTransport(parts)) {
        LMErrorLog("%s The social host %s is not an https address (plain http only to this machine)",
                   kLumeretErrorPrefix, baseUrl.c_str());
        return false;
    }
    gBase = base;
    gName = parts.host;
    return true;
}

void Clear()
{
    gBase.clear();
    gName.clear();
}

bool IsSet()
{
    return !gBase.empty();
}

const std::string& Base()
{
    return gBase;
}

const std::string& Name()
{
    return gName;
}

std::string SocialRoot()
{
    return gBase + "/lite/";
}

std::string PushRoot()
{
    return gBase + "/lumeret/";
}

}  // namespace LMSocialHost
