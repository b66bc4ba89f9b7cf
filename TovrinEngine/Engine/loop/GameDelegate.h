#pragma once
// The interface through which the engine asks the game for decisions and
// tells it about events. The game supplies exactly one object of a class
// derived from it (its game application object); the Game keeps it for the
// whole run. Every operation has a default, so a game overrides only what it
// needs. Operations named Reserved* are not called by the engine; they keep
// their places for the game's own use. Application thread only, except the
// render hook (SceneRenderHook::OnRenderScene), which the scene pass calls
// on the render thread.

#include "render/SceneRenderHook.h"

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <cstdint>

class Entity;
class LeaderboardViewer;
class NetMessage;
class Player;
class Sequence;

class GameDelegate : public SceneRenderHook {
public:
    virtual void ReservedHook() {}
    // The store bridge's purchase result: tells the game, then reports the
    // purchase to analytics ("InAppSuccess" / "InAppFailure").
    virtual bool OnInAppPurchaseResult(const char* productId, bool success);
    ~GameDelegate() override;

    // --- decisions -------------------------------------------------------------
    virtual bool UsesScripting() { return false; }
    virtual bool ReservedQueryA() { return false; }
    virtual bool ReservedQueryB() { return false; }
    virtual bool ReservedQueryC() { return false; }
    virtual bool ReservedQueryD() { return false; }
    virtual bool ReservedQueryE() { return false; }
    virtual bool IsReadyToClose() { return true; }
    virtual bool UsesServerRequests() { return false; }
    // Fixed 1/15-s steps (true) or smooth sub-steps (false).
    virtual bool UsesFixedTimeStep(float /*averageScaledFrameTime*/) { return true; }
    virtual void ReservedHookB() {}
    virtual void ReservedHookC() {}
    // The scene lightmap file to load, or null.
    virtual const char* GetLightmapName() { return nullptr; }

    // --- lifecycle ---------------------------------------------------------------
    virtual void OnPreInit() {}
    virtual void OnInit();
    virtual void ReservedHookD() {}
    virtual void OnAfterInit() {}
    virtual void OnQuit() {}
    virtual void OnClose();
    virtual void OnAfterClose() {}

    // --- scenes --------------------------------------------------------------------
    virtual bool MaySwitchScene(const char* /*sceneName*/) { return true; }
    virtual void OnSwitchScene(const char* /*sceneName*/) {}
    virtual void OnSwitchSceneAfterNetEntitiesDestroyed() {}
    virtual void OnDuringSwitchScene() {}
    virtual void OnAfterSwitchScene() {}
    virtual void OnSceneLoaded() {}
    virtual void OnFirstGameplaySceneReady() {}
    virtual void OnActivate(bool /*overlay*/) {}
    virtual void OnDeactivate(bool /*overlay*/) {}
    virtual void OnEntityInitialized(Entity* /*entity*/) {}

    // --- frames ----------------------------------------------------------------------
    // False skips the frame (no logic, no clocks).
    virtual bool BeginFrame();
    virtual void OnTick() {}
    virtual void OnSmoothTick() {}
    virtual void OnAfterTick() {}
    virtual void OnPauseTick() {}
    virtual void OnTickInput() {}
    virtual void OnInputEvent(uint32_t /*kind*/, uint32_t /*tapId*/) {}
    virtual void ReservedHookE() {}
    virtual void OnInputConfigChanged() {}
    virtual void OnScreenResolutionChanged() {}
    virtual void OnPreUIDraw() {}
    virtual void OnPostWorldDraw() {}
    virtual void OnSettingsReload() {}
    // The script settings helper is about to write the user settings.
    virtual void OnConfigSaving() {}
    virtual void ReservedHookG() {}
    virtual void OnBackPressed() {}
    virtual void OnXBoxLiveLoginFinished() {}
    virtual void OnLanguageChanged() {}
    virtual void ReservedHookH() {}
    // A chat line of the multiplayer session (UTF-8): flag, chat entry type
    // (ECHATENTRYTYPE_*, net/NetConstants.h) and the display line.
    virtual void OnChatMessage(uint32_t /*flag*/, uint32_t /*type*/, const char* /*line*/) {}
    virtual void OnLobbyUpdated() {}
    virtual void OnLobbyJoinRequested() {}
    virtual void OnLobbyGameStartRequest(bool /*start*/) {}
    virtual void OnLobbyError(uint32_t /*error*/) {}
    virtual void OnKeyEvent(int /*keyCode*/) {}
    virtual void OnCloudKeyValueChanged() {}
    virtual void OnScriptClose() {}
    virtual void RunMainScript() {}
    virtual void LoadSceneSequences() {}
    // Appends the image files of every item of the in-game store (built from
    // the project's store definition file); the category is not used.
    virtual void CollectExtraFiles(int category, DynArray<NameString>& fileNames);
    virtual int ReservedQueryF() { return 0; }
    virtual int ReservedQueryG() { return 0; }
    virtual void ReservedHookI() {}
    virtual int ReservedQueryH() { return 0; }
    virtual void ReservedHookJ() {}
    virtual int ReservedQueryI() { return 0; }
    virtual int ReservedQueryJ() { return 0; }
    virtual int ReservedQueryK() { return 0; }
    virtual int ReservedQueryL() { return 0; }
    virtual int ReservedQueryM(int /*first*/, int& out)
    {
        out = 0;
        return 0;
    }
    // Asked first by the start-sequence and conditional actions: the sequence
    // the game started (on the gameplay clock when asked), or null when it
    // did not, and the action then starts it on the sequence system itself.
    virtual Sequence* StartSequence(const char* /*sequenceName*/, bool /*gameplayClock*/) { return nullptr; }
    virtual void ReservedHookK() {}
    virtual bool MayEvictResources() { return true; }

    // --- store ------------------------------------------------------------------------
    virtual bool CanMakePayments();
    virtual void DownloadProductInfo(const DynArray<NameString>& productIds);
    virtual bool IsProductInfoReady();
    virtual bool GetProductPrice(const char* productId, float& price, NameString& priceText);
    virtual void RestorePurchases(int value);
    virtual void Purchase(const char* productId);
    virtual bool OnPurchaseCompleted(const NameString& /*productId*/, bool /*success*/) { return true; }

    // --- multiplayer --------------------------------------------------------------------
    // The session's results and reports (NETERROR_* results and reasons,
    // net/NetConstants.h); players may be null when none has the peer's id.
    virtual void OnGameHosted(uint32_t /*result*/) {}
    virtual void OnGameJoined(uint32_t /*result*/) {}
    virtual void OnGameDisconnected(uint32_t /*reason*/) {}
    // A server's verdict on a connecting peer: false refuses it.
    virtual bool OnPlayerConnecting(int32_t /*peer*/) { return false; }
    // A server's choice of the game's entities that replicate to its peers,
    // asked for each entity created while the session runs.
    virtual bool ReplicatesEntity(Entity* /*entity*/) { return false; }
    virtual void OnPlayerConnected(Player* /*player*/) {}
    virtual void OnPlayerReady(Player* /*player*/) {}
    virtual void OnPlayerDisconnected(Player* /*player*/, uint32_t /*reason*/) {}
    // An entity's replicated properties arrived.
    virtual void OnEntityPropertiesReplicated(Entity* /*entity*/) {}
    // A replicated method call of the peer that player stands for.
    virtual void OnReplicatedMethodCall(Player* /*player*/, const NetMessage& /*message*/) {}
    virtual void OnTornOff(Entity* /*entity*/) {}
    virtual void ReservedHookL() {}
    virtual void ReservedHookM() {}
    virtual LeaderboardViewer* CreateLeaderboardViewer() { return nullptr; }
    // The scene's file could not be read: the switch ends with an empty scene
    // and still makes its usual calls (OnFirstGameplaySceneReady, OnSceneLoaded)
    // after this one; the game can go back to a menu.
    virtual void OnSceneLoadFailed(const char* /*sceneName*/) {}

    // --- platform account --------------------------------------------------------------
    // The player's account on the platform's game services, for a delegate
    // that has one; by default there is none: no service, signed out, no
    // names, and nothing to ask for. Scripts reach them as IsXBoxLiveEnabled,
    // IsXBoxLiveSignedIn, IsXBoxLiveAgeRestricted and XBoxLiveLogin.
    virtual bool IsAccountServiceEnabled() { return false; }
    virtual bool IsAccountSignedIn() { return false; }
    virtual bool IsAccountAgeRestricted() { return false; }
    // The signed-in account's id and display name; empty when there is none.
    virtual NameString GetAccountId() { return NameString(); }
    virtual NameString GetAccountName() { return NameString(); }
    // Asks the platform to sign the account in (its answer shows in IsAccountSignedIn).
    virtual void RequestAccountSignIn() {}
    // False while a screen of the platform's own covers the game.
    virtual bool MayRunFrame() { return true; }

    // --- device ----------------------------------------------------------------------
    void SetDeviceClass(int deviceClass) { deviceClass_ = deviceClass; }
    int GetDeviceClass() const { return deviceClass_; }
    // Device classes 3, 4 and 5.
    bool IsHighEndDevice() const { return deviceClass_ >= 3 && deviceClass_ <= 5; }
    LeaderboardViewer* GetLeaderboardViewer() const { return leaderboardViewer_; }

private:
    LeaderboardViewer* leaderboardViewer_ = nullptr;
    int deviceClass_ = 0;
};
