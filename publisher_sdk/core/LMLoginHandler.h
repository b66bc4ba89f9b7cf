#pragma once
// LMLoginHandler: what the SDK knows of the user's standing with the social
// server, as far as the post queue needs it: whether the social UI has ever
// been shown on this installation ("loginHandlerUiActivated"), whether the
// terms of service were accepted ("loginHandlerTosAccepted"), and whether
// today's first UI activation is still to come ("loginHandlerUiActivatedTimer",
// seconds since 1 January 2001, twelve hours long). The flags live in the
// SDK's data store and are read once, then kept.
//
// The terms answer is the user's own: the answer the terms page posts to the
// social host (a fetch that carried post data, announced with status 1)
// whose query has exactly one "termsAccepted" parameter, "true" or "false".
// Text elsewhere in a fetched URL (a path, a fragment, another parameter's
// value, a page merely fetched) decides nothing. Accepting the terms and
// the first UI activation restart the post queue (every post is tried again).
//
// Logins: the login form goes to the social root's "j_spring_security_check"
// (form-encoded, LoginWithUsername); the server's answer sets the session and
// remember-me cookies in the shared cookie storage (kept in the keychain).
// A login is remembered while a "SPRING_SECURITY_REMEMBER_ME_COOKIE" for the
// social root has an expiry date later than now. A user switch or sign-out
// clears the per-user state and posts "lumeretuserchange" with
// {"status": "switched"} or {"status": "signout"}. The password is never
// stored, queued or logged.
//
// Main thread.

#include "records/LMAbstractServerData.h"

#include <functional>
#include <memory>
#include <string>

struct Notification;

class LMLoginHandler : private LMServerDataHTTPDelegate {
public:
    static constexpr const char* kUiActivatedKey = "loginHandlerUiActivated";
    static constexpr const char* kTosAcceptedKey = "loginHandlerTosAccepted";
    static constexpr const char* kUiActivatedTimerKey = "loginHandlerUiActivatedTimer";
    static constexpr double kFirstActivationPeriodSeconds = 43200.0;
    static constexpr const char* kUserChange = "lumeretuserchange";
    static constexpr const char* kLoginPath = "j_spring_security_check";

    static LMLoginHandler& SharedInstance();
    static LMLoginHandler* SharedInstanceIfExists();
    static void ReleaseSharedInstance();
    ~LMLoginHandler() override;

    // --- the two flags -----------------------------------------------------------------------------
    bool HasActivatedUI() { return ActivatedUiProxy(); }
    bool IsUserTOSAccepted() { return TosAcceptedProxy(); }
    bool IsUserLoggedIn() const { return HasValidLoginCookie(); }
    // A remember-me cookie of the social root that expires later than now.
    bool HasValidLoginCookie() const;
    bool ActivatedUiProxy() { return GetCachedBoolFrom(activatedUiCache_, kUiActivatedKey); }
    void SetActivatedUiProxy(bool value) { SetCachedBoolTo(value, activatedUiCache_, kUiActivatedKey); }
    bool TosAcceptedProxy() { return GetCachedBoolFrom(tosAcceptedCache_, kTosAcceptedKey); }
    void SetTosAcceptedProxy(bool value) { SetCachedBoolTo(value, tosAcceptedCache_, kTosAcceptedKey); }

    // --- first activation of the day ------------------------------------------------------------------
    bool IsFirstUiActivationToday() const;
    // YES: the next activation is the first again; NO: an activation happened
    // (the twelve hours run from the first one).
    void SetIsFirstUiActivationToday(bool first);

    // --- events ------------------------------------------------------------------------------------------
    // The social UI was shown: the first time on this installation the post
    // queue tries every post again.
    void UiHasBeenActivated();
    // The identity stores are resolved again.
    void UiHasBeenDeactivated();
    // The fetch queue's result notifications.
    void FetchUpdateNotification(const Notification& notification);
    // The per-user state is cleared; "lumeretuserchange" follows.
    void UserWasSwitched();
    void UserWasSignedOut();

    // --- login -----------------------------------------------------------------------------------------
    enum LoginResult {
        LOGIN_SUCCEEDED = 0,  // the server remembered the login (a remember-me cookie)
        LOGIN_REFUSED = 1,    // the server answered without remembering it
        LOGIN_FAILED = 2,     // no answer (no social host, no connection)
    };
    using LoginCompletion = std::function<void(LoginResult result)>;
    // Posts the login form (user name, password, the common form fields) to
    // the social root's form-login path; the completion runs on the main
    // queue. The password lives only in the request.
    void LoginWithUsername(const std::string& username, const std::string& password, LoginCompletion completion);
    void TosWereAccepted();
    void TosWereDeclined() { SetTosAcceptedProxy(false); }
    // The session's post queue: every post tried again, posting started.
    void KickOffRetryOnCommsManagers();

private:
    LMLoginHandler();
    bool GetCachedBoolFrom(int& cache, const char* key);
    void SetCachedBoolTo(bool value, int& cache, const char* key);

    void ResolveDataSharing();
    void ServerDataFinishedNetworkOpWithStatus(LMAbstractServerData& record, int status) override;
    void PostUserChange(const char* status);

    int activatedUiCache_ = 0;  // 0 not read, 1 NO, 2 YES
    int tosAcceptedCache_ = 0;
    std::shared_ptr<LMAbstractServerData> loginRecord_;
    LoginCompletion loginCompletion_;
};
