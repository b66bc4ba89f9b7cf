#pragma once
// The SDK's social UI from the game: the console commands OpenSocialUI()
// (or OpenSocialUI("newstab"): the tab to open on; "profiletab" without
// one) and CloseSocialUI(), typed on the on-screen console with the Lua
// layer running (data/input/OpenSocialUI.input types the first). They run
// on the application thread and hand the work to the main queue, where the
// SDK's session opens its iPhone shell over the game's window; the views
// then cover the game, which pauses until the shell closes (the platform's
// overlay events).
//
// The SDK session's popups (achievements, sync notices) show on the window
// as they come, one at a time; they pass over the running game without
// pausing it. SocialAchievement("id", "text") posts an obtained achievement
// with its text to the session, which shows it so (console line "[Lumeret]
// session popup shown over the game: TEXT"); data/input/SocialAchievement.input
// types it.
//
// Before a page of the UI sends the player's contacts, a message box asks
// whether they may go ("Share" / "Don't share"); without a yes none go.
//
// On a tablet (--device-model iPad2,1) the session opens the tablet shell
// instead: its left bar at the screen's edge and each page in a popover.
//
// On the main menu the pull tab with the social host's news feed hangs at
// the bottom edge: it slides in to the news state and steps through the
// feed's banners; it goes when the menu scene does.
//
// Console lines: "[Lumeret] social UI opened on TAB", "[Lumeret] social UI
// stack: STACK" after each page pushed (LMGlobalNavController::DumpStack,
// LMPadTabController::DumpStack), "[Lumeret] social UI closed",
// "[Lumeret] tablet popovers shown" / "... closed", "[Lumeret] news tab
// opened" / "[Lumeret] news tab closed".
//
// Attach and Detach: main thread.

struct lua_State;
class View;

namespace LumeretSocialUI {

inline constexpr const char* kOpenCommand = "OpenSocialUI";
inline constexpr const char* kCloseCommand = "CloseSocialUI";
// SocialAchievement("id", "text"): the session's achievement, obtained, shown in its popup.
inline constexpr const char* kAchievementCommand = "SocialAchievement";

// The SDK's session has started and the window's root view is there.
void Attach(View& window);
void Detach();
// The game's scene changed: the main menu (true) shows the news tab. Any thread.
void MenuSceneShown(bool shown);
// The game's script module: the two commands.
int OpenScriptModule(lua_State* L);

}  // namespace LumeretSocialUI
