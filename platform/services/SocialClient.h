#pragma once
// The social network client on this platform: a session with an access token
// and its expiry date, a login that the device answers (scripted: it succeeds
// at once, is cancelled, or waits until CompleteLogin or an opened URL
// finishes it), and dialogs whose posts are recorded instead of sent.
//
// The client keeps its token in memory only; whoever owns the client stores
// it where secrets go (the Keychain), never in plain preferences.
//
// Main thread.

#include <ctime>
#include <map>
#include <string>
#include <vector>

class PlatformCallLog;

class SocialClientDelegate {
public:
    virtual ~SocialClientDelegate() = default;
    // The login succeeded; the client holds the new token and expiry date.
    virtual void OnLoginFinished() = 0;
    virtual void OnLoginFailed(bool /*cancelled*/) {}
};

struct SocialPost {
    std::string dialog;
    std::map<std::string, std::string> parameters;
};

class SocialClient {
public:
    enum LoginScript : int {
        LOGIN_WAITS = 0,      // until CompleteLogin or HandleOpenURL
        LOGIN_SUCCEEDS = 1,   // at once, with the scripted token
        LOGIN_CANCELLED = 2,  // at once
    };

    SocialClient(std::string applicationId, SocialClientDelegate* delegate, PlatformCallLog* log = nullptr);

    void SetCallLog(PlatformCallLog* log) { log_ = log; }
    const std::string& GetApplicationId() const { return applicationId_; }

    // --- session ------------------------------------------------------------------------------
    void SetAccessToken(const std::string& token) { accessToken_ = token; }
    const std::string& GetAccessToken() const { return accessToken_; }
    // Seconds since the epoch.
    void SetExpirationDate(double date) { expirationDate_ = date; }
    double GetExpirationDate() const { return expirationDate_; }
    // A token that has not expired.
    bool IsSessionValid() const;

    // Starts the login dialog with the permissions asked for.
    void Authorize(const std::vector<std::string>& permissions);
    bool IsLoginInProgress() const { return loginInProgress_; }
    // Opens a dialog ("feed": a post with its parameters); recorded.
    void Dialog(const std::string& action, const std::map<std::string, std::string>& parameters);
    // "fb<application id>://authorize#access_token=...&expires_in=..." ends a
    // login in progress; true when the URL was the client's.
    bool HandleOpenURL(const std::string& url);

    // --- the device's side (tests) ---------------------------------------------------------------
    void SetScriptedLogin(LoginScript script, const std::string& token, double expirationDate);
    // The login dialog finishes with this token.
    void CompleteLogin(const std::string& token, double expirationDate);
    void CancelLogin();
    const std::vector<SocialPost>& GetPosts() const { return posts_; }
    // Seconds since the epoch taken as now (0: the clock).
    void SetClock(double now) { clock_ = now; }

private:
    double Now() const { return clock_ > 0.0 ? clock_ : double(std::time(nullptr)); }
    void Record(const std::string& call) const;

    std::string applicationId_;
    SocialClientDelegate* delegate_;
    std::string accessToken_;
    double expirationDate_ = 0.0;
    bool loginInProgress_ = false;
    LoginScript script_ = LOGIN_WAITS;
    std::string scriptedToken_;
    double scriptedExpiration_ = 0.0;
    std::vector<SocialPost> posts_;
    double clock_ = 0.0;
    PlatformCallLog* log_ = nullptr;
};
