/*
 * Keeps the score centre's settings, service client and screen in one static state, and opens the
 * screen for the launch option or the script command. Configure() has to come before Start(),
 * which reads the address to build the client. OnSceneLoaded() and Open() both lead to OpenNow(),
 * whichever comes second doing the building. The Lua functions at the end pass calls on to the
 * game delegate's leaderboard viewer. Shutdown() takes the screen down before the client its tabs
 * use.
 */
#include "game/scorecenter/ScoreCenterEntry.h"

#include "game/scorecenter/HttpScoreServiceTransport.h"
#include "game/scorecenter/ScoreCenterScreen.h"
#include "game/scorecenter/ScoreCenterTab.h"
#include "game/scorecenter/ScoreServiceClient.h"

#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "Engine/loop/LeaderboardViewer.h"

#include "core/base/GameConsole.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

struct EntryState {
    std::string address;
    std::string gameId;
    std::string gameSecret;
    // A request to open that is still waiting, not whether the screen is showing; OpenNow() clears
    // it.
    bool open = false;
    bool sceneLoaded = false;
    std::unique_ptr<ScoreServiceClient> client;
    // A plain pointer given back with Release() in Shutdown(), unlike the client, which the state
    // owns through unique_ptr.
    ScoreCenterScreen* screen = nullptr;
};

EntryState& State()
{
    static EntryState state;
    return state;
}

}  // namespace

void ScoreCenterEntry::Configure(const std::string& serviceAddress, const std::string& gameId,
                                 const std::string& gameSecret, bool open)
{
    EntryState& state = State();
    state.address = serviceAddress;
    state.gameId = gameId;
    state.gameSecret = gameSecret;
    state.open = open;
    state.sceneLoaded = false;
}

void ScoreCenterEntry::Start()
{
    EntryState& state = State();
    // A second call keeps the existing client, and without an address no connection is set.
    if (state.client || state.address.empty())
        return;
    auto transport = std::make_unique<HttpScoreServiceTransport>(state.address, state.gameId, state.gameSecret);
    // Tested before the client exists: on failure the transport is freed on return and client
    // stays null.
    if (!transport->IsUsable()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "ScoreCenter: the score service address %s is not http://host[:port]; the score "
                             "centre is offline",
                             state.address.c_str());
        return;
    }
    state.client = std::make_unique<ScoreServiceClient>(std::move(transport));
    // The tabs get a plain pointer while the state keeps ownership, so it must be cleared before
    // the client is destroyed.
    ScoreCenterTab::SetConnection(state.client.get());
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: the score service is %s", state.address.c_str());
}

void ScoreCenterEntry::OnSceneLoaded()
{
    EntryState& state = State();
    state.sceneLoaded = true;
    if (state.open && !state.screen)
        OpenNow();
}

void ScoreCenterEntry::Open()
{
    EntryState& state = State();
    // Stays set when a built screen is merely shown again. OnSceneLoaded() also checks for a
    // missing screen, so this leftover builds no second one beside it.
    state.open = true;
    if (!state.sceneLoaded) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: opens with the first scene");
        return;
    }
    if (!state.screen) {
        OpenNow();
        return;
    }
    if (!state.screen->IsHidden()) {
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: open already");
        return;
    }
    state.screen->Show();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: opened again");
}

void ScoreCenterEntry::OpenNow()
{
    EntryState& state = State();
    // Asked for once: a recipe without a score centre is not built again.
    state.open = false;
    auto* screen = new ScoreCenterScreen(kRecipeName, kNotifierRecipeName);
    screen->SetName("ScoreCenter");
    screen->SetUIResolution(gGame.GetScreenWidth(), gGame.GetScreenHeight());
    // A screen without tabs is released and never stored. Later scenes do not retry it because
    // open is already false, but another Open() does.
    if (!screen->GetTabs()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "ScoreCenter: the recipe \"%s\" has no score centre", kRecipeName);
        screen->Release();
        return;
    }
    state.screen = screen;
    gGame.SetOverlayUIScreen(screen);
    screen->Show();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "ScoreCenter: opened on its %s tab",
                    ScoreCenterScreen::kSlotNames[0]);
}

namespace {

int OpenScoreCentreCommand(lua_State* /*L*/)
{
    ScoreCenterEntry::Open();
    return 0;
}

}  // namespace

namespace {

// The game delegate's leaderboard viewer, or null (the functions then answer nil).
LeaderboardViewer* Viewer()
{
    // Looked up on every call, so a delegate or viewer that appears or goes later is noticed.
    GameDelegate* delegate = gGame.GetDelegate();
    return delegate ? delegate->GetLeaderboardViewer() : nullptr;
}

int ViewerOpen(lua_State* L)
{
    LeaderboardViewer* viewer = Viewer();
    if (!viewer)
        return 0;
    // Raises a Lua error when the scope is missing. The viewer is checked first, so without one
    // even wrong arguments just give no result.
    const char* scope = luaL_checkstring(L, 1);
    const lua_Integer count = luaL_optinteger(L, 2, 0);
    // An omitted count is 0, and a negative one is raised to 0 before the cast: -5 would otherwise
    // become 4294967291.
    lua_pushinteger(L, viewer->OpenLeaderboard(0, 0, scope, count > 0 ? uint32_t(count) : 0u));
    return 1;
}

int ViewerRequestInterval(lua_State* L)
{
    LeaderboardViewer* viewer = Viewer();
    if (!viewer)
        return 0;
    lua_pushboolean(L, viewer->RequestInterval(int32_t(luaL_checkinteger(L, 1)), int32_t(luaL_checkinteger(L, 2))));
    return 1;
}

// Rank, name and score texts of one rank ("---" where no entry is loaded).
int ViewerGetData(lua_State* L)
{
    LeaderboardViewer* viewer = Viewer();
    if (!viewer)
        return 0;
    const LeaderboardViewer::EntryTexts texts = viewer->GetEntryTexts(int32_t(luaL_checkinteger(L, 1)));
    // Lua makes its own copy of each string, so the local texts may go when the function returns.
    // The push order is the order the script receives them in.
    lua_pushstring(L, texts.rank.c_str());
    lua_pushstring(L, texts.name.c_str());
    lua_pushstring(L, texts.score.c_str());
    return 3;
}

int ViewerGetPlayer(lua_State* L)
{
    LeaderboardViewer* viewer = Viewer();
    if (!viewer)
        return 0;
    lua_pushinteger(L, viewer->GetPlayerPosition());
    lua_pushinteger(L, lua_Integer(viewer->GetPlayerScore()));
    lua_pushinteger(L, lua_Integer(viewer->GetEntryCount()));
    // The number of values pushed; it has to change together with the pushes above or scripts lose
    // results.
    return 3;
}

}  // namespace

int ScoreCenterEntry::OpenScriptModule(lua_State* L)
{
    // Registers globals, which is why the console can call the command by its bare name.
    lua_register(L, kOpenCommand, &OpenScoreCentreCommand);
    lua_register(L, "LeaderboardViewerOpen", &ViewerOpen);
    lua_register(L, "LeaderboardViewerRequestInterval", &ViewerRequestInterval);
    lua_register(L, "LeaderboardViewerGetData", &ViewerGetData);
    lua_register(L, "LeaderboardViewerGetPlayer", &ViewerGetPlayer);
    return 0;
}

void ScoreCenterEntry::Shutdown()
{
    EntryState& state = State();
    if (state.screen) {
        // The overlay is cleared only while it is still this screen, so another screen set since
        // then stays. This comes before Release() so that the game is not left pointing at a
        // released screen.
        if (gGame.GetOverlayUIScreen() == state.screen)
            gGame.SetOverlayUIScreen(nullptr);
        state.screen->Release();
        state.screen = nullptr;
    }
    // The tabs lose their pointer before the client behind it is destroyed.
    ScoreCenterTab::SetConnection(nullptr);
    state.client.reset();
}

ScoreCenterScreen* ScoreCenterEntry::GetScreen()
{
    return State().screen;
}
