/*
 * Keeps one login session and moves it through a scripted login. Authorize opens a login, and
 * CompleteLogin or CancelLogin closes it, called directly, by the script or by HandleOpenURL. Both
 * act only while loginInProgress_ is set, so a login ends once and the delegate hears of it once.
 */
#include "platform/services/SocialClient.h"

#include "platform/services/PlatformCallLog.h"

#include <cstdlib>

SocialClient::SocialClient(std::string applicationId, SocialClientDelegate* delegate, PlatformCallLog* log)
    : applicationId_(std::move(applicationId)), delegate_(delegate), log_(log)
{
    // The parameter has been moved from by now, so the text is built from the member.
    Record("Social.Init(" + applicationId_ + ")");
}

bool SocialClient::IsSessionValid() const
{
    // The comparison is strict: a token whose date equals now has expired.
    return !accessToken_.empty() && expirationDate_ > Now();
}

void SocialClient::Authorize(const std::vector<std::string>& permissions)
{
    std::string list;
    for (const std::string& permission : permissions)
        list += (list.empty() ? "" : ",") + permission;
    Record("Social.Authorize(" + list + ")");
    // This must be set before the script answers, since CompleteLogin and CancelLogin return at
    // once without it. LOGIN_WAITS leaves it set.
    loginInProgress_ = true;
    if (script_ == LOGIN_SUCCEEDS)
        CompleteLogin(scriptedToken_, scriptedExpiration_);
    else if (script_ == LOGIN_CANCELLED)
        CancelLogin();
}

void SocialClient::Dialog(const std::string& action, const std::map<std::string, std::string>& parameters)
{
    std::string call = "Social.Dialog(" + action;
    // The map iterates in key order, so the recorded text does not depend on the order of
    // insertion.
    for (const auto& parameter : parameters)
        call += "," + parameter.first + "=" + parameter.second;
    Record(call + ")");
    posts_.push_back({action, parameters});
}

bool SocialClient::HandleOpenURL(const std::string& url)
{
    const std::string scheme = "fb" + applicationId_ + "://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    Record("Social.HandleOpenURL");
    // The URL still counts as the client's, but with no login open its token is ignored.
    if (!loginInProgress_)
        return true;
    std::string token;
    double expiresIn = 0.0;
    const size_t fragment = url.find('#');
    std::string rest = fragment == std::string::npos ? std::string() : url.substr(fragment + 1);
    // Takes one pair per turn: "access_token=abc&expires_in=60" gives the token "abc", then 60.0.
    // Only the first "=" splits a pair, so a value may contain more, and a repeated name keeps its
    // last value.
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string pair = rest.substr(0, amp);
        rest = amp == std::string::npos ? std::string() : rest.substr(amp + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = pair.substr(0, equals);
        const std::string value = pair.substr(equals + 1);
        if (name == "access_token")
            token = value;
        else if (name == "expires_in")
            expiresIn = std::strtod(value.c_str(), nullptr);
    }
    // Without a token the login counts as cancelled. A lifetime that is missing, unreadable or not
    // positive becomes 3600 seconds from now.
    if (token.empty())
        CancelLogin();
    else
        CompleteLogin(token, Now() + (expiresIn > 0.0 ? expiresIn : 3600.0));
    return true;
}

void SocialClient::SetScriptedLogin(LoginScript script, const std::string& token, double expirationDate)
{
    script_ = script;
    scriptedToken_ = token;
    scriptedExpiration_ = expirationDate;
}

void SocialClient::CompleteLogin(const std::string& token, double expirationDate)
{
    if (!loginInProgress_)
        return;
    // The session is complete before the delegate is called, so it sees the new token and may
    // start another login.
    loginInProgress_ = false;
    accessToken_ = token;
    expirationDate_ = expirationDate;
    Record("Social.LoginFinished");
    if (delegate_)
        delegate_->OnLoginFinished();
}

void SocialClient::CancelLogin()
{
    if (!loginInProgress_)
        return;
    // The earlier token and expiry date stay as they were.
    loginInProgress_ = false;
    Record("Social.LoginCancelled");
    if (delegate_)
        delegate_->OnLoginFailed(true);
}

void SocialClient::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}
