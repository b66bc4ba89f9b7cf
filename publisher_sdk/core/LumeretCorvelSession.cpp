/*
 * Host calls become calls on two singletons that are created on demand. InitWithAppID goes through
 * LMPrivateLumeretCorvelSession, which stores the host's delegate, hands itself to
 * LMPrivateSession as that session's delegate and then turns on a setting. Orientation, rotation
 * and mapped settings go straight to LMPrivateSession. Apart from InitWithAppID, the forwarding
 * calls log first and then do nothing if the singleton cannot be had.
 */
#include "LumeretCorvelSession.h"

#include "LMDebugLog.h"

#include <mutex>

namespace {

// Guards the gShared pointer, not the calls made through it. It is held through the whole of
// creation, and std::mutex is not recursive, so code reached from there must not call
// SharedInstance or ReleaseSharedInstance on the same thread.
std::mutex gCreationLock;
LMPrivateLumeretCorvelSession* gShared = nullptr;

// An empty list gives "()" and {3, 4} gives "(3, 4)"; the caller's format adds its own brackets,
// so the log shows [(3, 4)].
std::string ListText(const std::vector<int>& values)
{
    std::string text = "(";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + std::to_string(values[i]);
    return text + ")";
}

std::string ValueText(const LMValue& value)
{
    if (value.IsString())
        return value.AsString();
    if (value.IsNil())
        return "(null)";
    return value.IsNumber() ? std::to_string(value.AsInt()) : "<object>";
}

}  // namespace

// --- LMPrivateLumeretCorvelSession --------------------------------------------------------------------

LMPrivateLumeretCorvelSession* LMPrivateLumeretCorvelSession::SharedInstance()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    if (gShared)
        return gShared;
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    // Returning before gShared is set leaves no half-made state, so the next call tries again.
    if (!session)
        return nullptr;
    gShared = new LMPrivateLumeretCorvelSession();
    session->InitialiseUserIdUsingDataStore();
    return gShared;
}

void LMPrivateLumeretCorvelSession::ReleaseSharedInstance()
{
    std::lock_guard<std::mutex> guard(gCreationLock);
    // Pointers obtained from SharedInstance earlier dangle after this. Clearing gShared under the
    // same lock lets the next SharedInstance build a new object; deleting null does nothing.
    delete gShared;
    gShared = nullptr;
}

bool LMPrivateLumeretCorvelSession::SessionActivatedWithAppID(const std::string& appId,
                                                              LumeretCorvelSessionDelegate* delegate, double version,
                                                              const std::string& theme, const std::string& secretKey)
{
    // Stored before the start, so delegate_ is already the new one if the private session calls
    // back while starting. It stays stored even when this returns false.
    SetDelegate(delegate);
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    if (!session)
        return false;
    // The result is held rather than returned at once because the setting that follows is applied
    // after a failed start too.
    const bool started = session->SessionActivatedWithAppID(appId, this, version, theme, secretKey);
    // Analytics are posted in every session.
    session->ActivateLumeretSetting(LMPrivateSession::SETTING_ALWAYS_POST_ANALYTICS, LMValue::String("YES"));
    return started;
}

// --- LumeretCorvelSession ------------------------------------------------------------------------------

int LumeretCorvelSession::MapCorvelSettingToPrivateSetting(int publicSetting)
{
    return publicSetting == 1 ? LMPrivateSession::SETTING_SILENCE_DEBUG_LOG : -1;
}

bool LumeretCorvelSession::InitWithAppID(const std::string& appId, LumeretCorvelSessionDelegate* delegate,
                                         double version, const std::string& theme, const std::string& secretKey)
{
    LMPrivateLumeretCorvelSession* corvel = LMPrivateLumeretCorvelSession::SharedInstance();
    if (!corvel)
        return false;
    return corvel->SessionActivatedWithAppID(appId, delegate, version, theme, secretKey);
}

void LumeretCorvelSession::CloseLumeretSession()
{
    LMDebugLog("--> closeLumeretSession");
    if (LMPrivateLumeretCorvelSession* corvel = LMPrivateLumeretCorvelSession::SharedInstance())
        corvel->SessionDeactivated();
}

void LumeretCorvelSession::ActivateLumeretSetting(int publicSetting, const LMValue& value)
{
    // Logged before the setting takes effect, so the call that silences debug output still appears
    // itself if logging was on.
    LMDebugLog("--> activateLumeretSetting: [set %d][val %s]", publicSetting, ValueText(value).c_str());
    const int privateSetting = MapCorvelSettingToPrivateSetting(publicSetting);
    // An id without a mapping leaves its log line and goes no further.
    if (privateSetting == -1)
        return;
    if (LMPrivateSession* session = LMPrivateSession::SharedInstance())
        session->ActivateLumeretSetting(privateSetting, value);
}

void LumeretCorvelSession::LockToOrientation(int orientation)
{
    LMDebugLog("--> lockToOrientation: [%d]", orientation);
    if (LMPrivateSession* session = LMPrivateSession::SharedInstance())
        session->LockToOrientation(orientation);
}

void LumeretCorvelSession::LockToOrientationList(const std::vector<int>& orientations)
{
    LMDebugLog("--> lockToOrientationList: [%s]", ListText(orientations).c_str());
    if (LMPrivateSession* session = LMPrivateSession::SharedInstance())
        session->LockToOrientationList(orientations);
}

void LumeretCorvelSession::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    LMDebugLog("--> willRotateToInterfaceOrientation: [to %d][duration %f]", orientation, duration);
    if (LMPrivateSession* session = LMPrivateSession::SharedInstance())
        session->WillRotateToInterfaceOrientation(orientation, duration);
}

void LumeretCorvelSession::DidRotateFromInterfaceOrientation(int fromOrientation)
{
    LMDebugLog("--> didRotateFromInterfaceOrientation: [from %d]", fromOrientation);
    if (LMPrivateSession* session = LMPrivateSession::SharedInstance())
        session->DidRotateFromInterfaceOrientation(fromOrientation);
}
