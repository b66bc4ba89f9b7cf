#include "LMReleaseSdk.h"

#include "LMDataStore.h"
#include "LMGameSession.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMTheming.h"
#include "LumeretCorvelSession.h"
#include "records/LMFetchManager.h"

void LMReleaseSdkSingletons()
{
    LMPrivateLumeretCorvelSession::ReleaseSharedInstance();
    LMPrivateSession::ReleaseSharedInstance();
    LMFetchManager::ReleaseSharedInstance();
    LMLoginHandler::ReleaseSharedInstance();
    LMGameSession::ReleaseSharedInstance();
    LMTheming::ReleaseSharedInstance();
    LMDataStore::ReleaseSharedInstance();
}
