#pragma once
// EngineMultiplayer: the multiplayer service of a running engine. The Game
// creates the multiplayer engine when it starts (Game::Init) and deletes it
// when it closes; while it exists the engine thread runs on its own network
// session (UDP unless a test gives another transport), scripts reach it as
// the globals gMultiplayerEngine and gm (and the replicated script methods
// send through it, Engine/scripting/ReplicatedMethods.h), and its results
// reach the Game's delegate. The Game's frame drives it (Engine/loop/GameUpdateLists.h): once
// per network step the send pass (FlushReplication at the replication time,
// the network clock plus STATE_UPDATE_LAG_S), every frame the received
// messages (MultiplayerEngine::ProcessMessages). The network frame clock and
// the server request thread behave as without a multiplayer engine.
//
// While the engine exists its EntityReplication (EntityReplication.h) is the
// entity manager's replication observer and the Game's replication updater:
// a server replicates its authority entities and the entities its game
// delegate names (GameDelegate::ReplicatesEntity), and sets a joined player
// synchronising; a client applies the server's entity updates. The counts
// of replicated entities are logged when the session or the engine ends;
// then, and on a server when a peer leaves, each replicated entity's id,
// template and position (severity info): that side's view of the battle.
//
// Modules installs it into gSubsystems.multiplayer. Application thread only.

#include "Engine/composition/EntityReplication.h"
#include "core/base/Time.h"
#include "net/MultiplayerDelegate.h"
#include "net/MultiplayerService.h"

#include <functional>
#include <memory>

class GameDelegate;
class LuaWrapper;
class MultiplayerEngine;
class NetworkSession;

class EngineMultiplayer : public MultiplayerService, private MultiplayerDelegate {
public:
    using SessionFactory = std::function<std::unique_ptr<NetworkSession>()>;
    using DelegateSource = std::function<GameDelegate*()>;

    // sessions: makes the network session of each engine (null: UDP).
    // delegates: answers the game delegate of the moment (null: the Game's).
    // scripts: where the engine is published (null: nowhere).
    EngineMultiplayer(SessionFactory sessions, DelegateSource delegates, LuaWrapper* scripts);
    ~EngineMultiplayer() override;
    EngineMultiplayer(const EngineMultiplayer&) = delete;
    EngineMultiplayer& operator=(const EngineMultiplayer&) = delete;

    // The engine while it exists; null otherwise.
    MultiplayerEngine* GetEngine() const { return engine_.get(); }
    EntityReplication& GetReplication() { return replication_; }

    // --- MultiplayerService -------------------------------------------------------------------
    // Makes the session and the engine, starts its thread with one remote
    // player's room, takes the settings' port and publishes it to scripts.
    // Nothing when it exists.
    void CreateEngine() override;
    // Unpublishes it, stops its thread (the peers are dropped at once) and
    // frees it and its session.
    void DeleteEngine() override;
    bool HasEngine() const override { return engine_ != nullptr; }
    bool IsMultiplayerGame() const override;
    bool HasAuthority() const override;
    // The send pass of this network step.
    void StepUpdate(float remainder) override;
    // The engine's received messages, as calls of the game delegate.
    void ProcessReceivedMessages() override;
    void ResetFrameClock() override { start_ = Time::Now(); }
    void AdvanceFrameClock() override;
    uint64_t GetFrameClock() const override { return now_; }
    void StartServerRequests() override;
    void StopServerRequests() override;

private:
    GameDelegate* Delegate() const;
    void Publish(MultiplayerEngine* engine);

    // --- MultiplayerDelegate: to the game delegate ------------------------------------------------
    void OnChatMessage(uint32_t value, uint32_t type, const uint16_t* line) override;
    void OnLobbyUpdated() override;
    void OnLobbyJoinRequested() override;
    void OnLobbyGameStartRequest(uint8_t value) override;
    void OnLobbyError(uint32_t error) override;
    void OnGameHosted(uint32_t result) override;
    void OnGameJoined(uint32_t result) override;
    void OnGameDisconnected(uint32_t reason) override;
    bool OnPlayerConnecting(int32_t peer) override;
    void OnPlayerConnected(Player* player) override;
    void OnPlayerReady(Player* player) override;
    void OnPlayerDisconnected(Player* player, uint32_t reason) override;
    void OnReplicatedMethodCall(Player* player, const NetMessage& message) override;
    void OnEntityUpdate(const EntityUpdate& update) override;
    void OnMultiplayerIdFreed(uint16_t id) override;
    void LogCounts() const;
    // Severity info: a line naming the moment, then one per replicated entity.
    void LogView(const char* moment) const;

    SessionFactory sessions_;
    DelegateSource delegates_;
    LuaWrapper* scripts_ = nullptr;
    std::unique_ptr<NetworkSession> session_;
    std::unique_ptr<MultiplayerEngine> engine_;
    EntityReplication replication_;
    Time start_;
    uint64_t now_ = 0;
};

// The replication time of a send pass: the network clock plus the state
// update lag, in microseconds.
uint64_t ReplicationTimeUs(uint64_t networkClockUs);
