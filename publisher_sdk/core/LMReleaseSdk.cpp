/*
 * Shuts the SDK down in one fixed sequence; a new singleton's release belongs ahead of whatever it
 * still reaches.
 */
#include "LMReleaseSdk.h"

#include "LMDataStore.h"
#include "LMGameSession.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMSKProductInfo.h"
#include "LMSKTransactionHandler.h"
#include "LMTheming.h"
#include "LumeretCorvelSession.h"
#include "records/LMFetchManager.h"

void LMReleaseSdkSingletons()
{
    // The store's observer goes first: it reaches the session.
    LMSKTransactionHandler::ReleaseSharedInstance();
    LMSKProductInfo::ReleaseSharedInstance();
    LMPrivateLumeretCorvelSession::ReleaseSharedInstance();
    LMPrivateSession::ReleaseSharedInstance();
    // The session's historic sync subscribes to this queue, so the session goes first.
    LMFetchManager::ReleaseSharedInstance();
    LMLoginHandler::ReleaseSharedInstance();
    LMGameSession::ReleaseSharedInstance();
    LMTheming::ReleaseSharedInstance();
    // Last, since the session keeps its user id and sync time here.
    LMDataStore::ReleaseSharedInstance();
}
