/*
 * Thin functions that pass script calls on to the game delegate and the leaderboard viewer. They
 * keep no state and check neither object for null, so callers must supply a live one; only the
 * text arguments are checked.
 */
#include "Engine/scripting/bindings/DelegateScriptFunctions.h"

#include "Engine/loop/GameDelegate.h"
#include "Engine/loop/LeaderboardViewer.h"
#include "Engine/scripting/LuaGameDelegate.h"

bool GameDelegateNoPlatformService(GameDelegate*)
{
    // The same answer for any delegate, which is why the parameter has no name.
    return false;
}

bool GameDelegateIsAccountServiceEnabled(GameDelegate* delegate)
{
    return delegate->IsAccountServiceEnabled();
}

bool GameDelegateIsAccountSignedIn(GameDelegate* delegate)
{
    return delegate->IsAccountSignedIn();
}

bool GameDelegateIsAccountAgeRestricted(GameDelegate* delegate)
{
    return delegate->IsAccountAgeRestricted();
}

void GameDelegateXBoxLiveLogin(GameDelegate* delegate)
{
    delegate->RequestAccountSignIn();
}

void LuaGameDelegateRunSceneScript(LuaGameDelegate* delegate)
{
    delegate->RunSceneScript();
}

void LeaderboardViewerOpen(LeaderboardViewer* viewer, int a, int b, const char* scope, uint32_t entryCount)
{
    // Without a scope nothing is opened and the script is not told.
    if (scope)
        viewer->OpenLeaderboard(a, b, scope, entryCount);
}

void LeaderboardViewerLoadPlayerStats(LeaderboardViewer* viewer, int player)
{
    viewer->LoadPlayerStats(player);
}

bool LeaderboardViewerIsPlayerStatValid(LeaderboardViewer* viewer, int player)
{
    return viewer->IsPlayerStatValid(player);
}

double LeaderboardViewerGetPlayerScore(LeaderboardViewer* viewer)
{
    return double(viewer->GetPlayerScore());
}

double LeaderboardViewerGetNamedPlayerScore(LeaderboardViewer* viewer, const char* name)
{
    // A missing name scores 0, which a script cannot tell from a real score of 0.
    return name ? double(viewer->GetPlayerScore(name)) : 0.0;
}

void LeaderboardViewerDoWork(LeaderboardViewer* viewer)
{
    viewer->DoWork();
}
