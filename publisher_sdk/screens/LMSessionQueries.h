#pragma once
// What the screens ask of the SDK's session, with the answers of a device
// that has none yet: portrait (1), not an iPad. Main thread.

#include "publisher_sdk/core/LMPrivateSession.h"

namespace LMSessionQueries {

inline int CurrentOrientation()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session ? session->CurrentDeviceOrientation() : 1;
}

inline bool RunningOnIPad()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session && session->IsRunningOniPad();
}

}  // namespace LMSessionQueries
