#pragma once
// Script functions of the delegate module (DelegateScript.pkg) that do more
// or less than call the engine operation of the same name.
//
// Application thread only.

#include <cstdint>

class GameDelegate;
class LeaderboardViewer;
class LuaGameDelegate;

// Steam and XBox Live queries: this platform has neither.
bool GameDelegateNoPlatformService(GameDelegate* delegate);
void GameDelegateXBoxLiveLogin(GameDelegate* delegate);
void LuaGameDelegateRunSceneScript(LuaGameDelegate* delegate);

void LeaderboardViewerOpen(LeaderboardViewer* viewer, int a, int b, const char* scope, uint32_t entryCount);
void LeaderboardViewerLoadPlayerStats(LeaderboardViewer* viewer, int player);
bool LeaderboardViewerIsPlayerStatValid(LeaderboardViewer* viewer, int player);
// Scores as numbers (64-bit ones beyond 2^53 lose their last bits).
double LeaderboardViewerGetPlayerScore(LeaderboardViewer* viewer);
double LeaderboardViewerGetNamedPlayerScore(LeaderboardViewer* viewer, const char* name);
void LeaderboardViewerDoWork(LeaderboardViewer* viewer);
