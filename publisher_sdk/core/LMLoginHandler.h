#pragma once
// LMLoginHandler: what the SDK knows of the user's standing with the social
// server, as far as the post queue needs it: whether the social UI has ever
// been shown on this installation ("loginHandlerUiActivated"), whether the
// terms of service were accepted ("loginHandlerTosAccepted"), and whether
// today's first UI activation is still to come ("loginHandlerUiActivatedTimer",
// seconds since 1 January 2001, twelve hours long). The flags live in the
// SDK's data store and are read once, then kept.
//
// The terms answer comes through the fetch queue: a cached answer (status
// 1) for a URL holding "termsAccepted=true" accepts the terms, one holding
// "termsAccepted=false" declines them. Accepting the terms and the first UI
// activation restart the post queue (every post is tried again).
//
// Remembered logins (session cookies), user switches and sign-outs need the
// platform's cookie storage and the SDK's buffers and screens, which this
// build does not have yet.
//
// Main thread.

#include <string>

struct Notification;

class LMLoginHandler {
public:
    static constexpr const char* kUiActivatedKey = "loginHandlerUiActivated";
    static constexpr const char* kTosAcceptedKey = "loginHandlerTosAccepted";
    static constexpr const char* kUiActivatedTimerKey = "loginHandlerUiActivatedTimer";
    static constexpr double kFirstActivationPeriodSeconds = 43200.0;

    static LMLoginHandler& SharedInstance();
    static LMLoginHandler* SharedInstanceIfExists();
    static void ReleaseSharedInstance();
    ~LMLoginHandler();

    // --- the two flags -----------------------------------------------------------------------------
    bool HasActivatedUI() { return ActivatedUiProxy(); }
    bool IsUserTOSAccepted() { return TosAcceptedProxy(); }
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
    void UiHasBeenDeactivated() {}
    // The fetch queue's result notifications.
    void FetchUpdateNotification(const Notification& notification);
    void TosWereAccepted();
    void TosWereDeclined() { SetTosAcceptedProxy(false); }
    // The session's post queue: every post tried again, posting started.
    void KickOffRetryOnCommsManagers();

private:
    LMLoginHandler();
    bool GetCachedBoolFrom(int& cache, const char* key);
    void SetCachedBoolTo(bool value, int& cache, const char* key);

    int activatedUiCache_ = 0;  // 0 not read, 1 NO, 2 YES
    int tosAcceptedCache_ = 0;
};
