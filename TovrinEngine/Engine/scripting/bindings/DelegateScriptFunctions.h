#pragma once
// Script functions of the delegate module (DelegateScript.pkg) that do more
// or less than call the engine operation of the same name.
//
// Application thread only.

#include <cstdint>

class GameDelegate;
class LeaderboardViewer;
class LuaGameDelegate;

// Steam: this platform has none.
bool GameDelegateNoPlatformService(GameDelegate* delegate);
// The console account queries and login: the delegate's platform account.
bool GameDelegateIsAccountServiceEnabled(GameDelegate* delegate);
bool GameDelegateIsAccountSignedIn(GameDelegate* delegate);
bool GameDelegateIsAccountAgeRestricted(GameDelegate* delegate);
void GameDelegateXBoxLiveLogin(GameDelegate* delegate);
void LuaGameDelegateRunSceneScript(LuaGameDelegate* delegate);

void LeaderboardViewerOpen(LeaderboardViewer* viewer, int a, int b, const char* scope, uint32_t entryCount);
void LeaderboardViewerLoadPlayerStats(LeaderboardViewer* viewer, int player);
bool LeaderboardViewerIsPlayerStatValid(LeaderboardViewer* viewer, int player);
// Scores as numbers (64-bit ones beyond 2^53 lose their last bits).
double LeaderboardViewerGetPlayerScore(LeaderboardViewer* viewer);
double LeaderboardViewerGetNamedPlayerScore(LeaderboardViewer* viewer, const char* name);
void LeaderboardViewerDoWork(LeaderboardViewer* viewer);
