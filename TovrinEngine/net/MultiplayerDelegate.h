#pragma once
// What the multiplayer engine tells the game, on the application thread
// inside MultiplayerEngine::ProcessMessages. The game delegate implements it;
// every operation has an empty default.

#include <cstdint>

struct EntityUpdate;
class NetMessage;
class Player;

class MultiplayerDelegate {
public:
    virtual ~MultiplayerDelegate() = default;
    // line: UTF-16, zero-terminated.
    virtual void OnChatMessage(uint32_t /*value*/, uint32_t /*type*/, const uint16_t* /*line*/) {}
    virtual void OnLobbyUpdated() {}
    virtual void OnLobbyJoinRequested() {}
    virtual void OnLobbyGameStartRequest(uint8_t) {}
    virtual void OnLobbyError(uint32_t) {}
    virtual void OnGameHosted(uint32_t /*result*/) {}
    virtual void OnGameJoined(uint32_t /*result*/) {}
    virtual void OnGameDisconnected(uint32_t /*reason*/) {}
    // False refuses the player.
    virtual bool OnPlayerConnecting(int32_t /*peer*/) { return true; }
    virtual void OnPlayerConnected(Player*) {}
    virtual void OnPlayerReady(Player*) {}
    virtual void OnPlayerDisconnected(Player*, uint32_t /*reason*/) {}
    virtual void OnReplicatedMethodCall(Player*, const NetMessage&) {}
    // Client: an entity update of the server (filtered, its time local).
    virtual void OnEntityUpdate(const EntityUpdate&) {}
    // Server: every peer acknowledged the destruction; the id may be reused.
    virtual void OnMultiplayerIdFreed(uint16_t /*id*/) {}
};
