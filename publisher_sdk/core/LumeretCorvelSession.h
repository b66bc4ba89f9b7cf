#pragma once
// LumeretCorvelSession: the one class of the publisher SDK that a host
// application calls. It holds no state: each operation forwards to the
// LMPrivateLumeretCorvelSession singleton, which keeps the host's delegate
// and starts the private session, or to LMPrivateSession, which does the
// work. The game's launch calls, in this order, InitWithAppID (its id,
// itself, version 1.0, its theme, its key), LockToOrientationList ([3, 4]) and
// ActivateLumeretSetting(1, "YES"), which silences the debug lines; it
// forwards its rotation callbacks to the two rotation hooks.
//
// Debug lines begin with "--> " and are written while the debug logging
// flag is on. Main thread.

#include "LMPrivateSession.h"
#include "LMValue.h"

#include <string>
#include <vector>

// The protocol the host's delegate adopts; it declares nothing.
class LumeretCorvelSessionDelegate {
public:
    virtual ~LumeretCorvelSessionDelegate() = default;
};

// The singleton that keeps the host's delegate and is the private session's delegate.
class LMPrivateLumeretCorvelSession : public LMPrivateSessionDelegate {
public:
    // Made on the first call, which makes the private session and sets up
    // the user id from the data store; null while the private session cannot
    // be made.
    static LMPrivateLumeretCorvelSession* SharedInstance();
    static void ReleaseSharedInstance();

    // True when the private session started.
    bool SessionActivatedWithAppID(const std::string& appId, LumeretCorvelSessionDelegate* delegate, double version,
                                   const std::string& theme, const std::string& secretKey);
    void SessionDeactivated() {}
    LumeretCorvelSessionDelegate* Delegate() const { return delegate_; }
    void SetDelegate(LumeretCorvelSessionDelegate* delegate) { delegate_ = delegate; }

private:
    LMPrivateLumeretCorvelSession() = default;

    LumeretCorvelSessionDelegate* delegate_ = nullptr;
};

class LumeretCorvelSession {
public:
    // Public setting 1 is private setting 8; every other id is -1.
    static int MapCorvelSettingToPrivateSetting(int publicSetting);

    // initWithAppID:delegate:version:theme:secretKey:. True when the session
    // started (a failure is logged by the private session).
    static bool InitWithAppID(const std::string& appId, LumeretCorvelSessionDelegate* delegate, double version,
                              const std::string& theme, const std::string& secretKey);
    // Changes nothing: the session keeps running.
    static void CloseLumeretSession();
    static void ActivateLumeretSetting(int publicSetting, const LMValue& value);
    static void LockToOrientation(int orientation);
    static void LockToOrientationList(const std::vector<int>& orientations);
    static void WillRotateToInterfaceOrientation(int orientation, double duration);
    static void DidRotateFromInterfaceOrientation(int fromOrientation);
};
