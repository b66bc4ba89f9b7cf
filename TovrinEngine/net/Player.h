#pragma once
// Player: one participant of a multiplayer session as scripts see it (class
// "Player"): the local player, or a remote player known by its peer id. The
// multiplayer engine creates and owns them. Application thread only.

#include "core/containers/SafePointer.h"

#include <cstdint>

// A safe-pointer target: entities hold their owning player weakly.
class Player : public SafePointerTarget {
public:
    static constexpr uint32_t kNoController = 256;

    Player(bool local, int32_t peerId) : local_(local), peerId_(peerId) {}

    bool IsLocal() const { return local_; }
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    int32_t GetPeerId() const { return peerId_; }
    uint32_t GetControllerIndex() const { return controllerIndex_; }
    void SetControllerIndex(uint32_t index) { controllerIndex_ = index; }
    // The entity the player controls (the entity layer keeps it); null when none.
    void* GetControlledEntity() const { return controlledEntity_; }
    void SetControlledEntity(void* entity) { controlledEntity_ = entity; }

private:
    bool local_ = false;
    bool connected_ = false;
    void* controlledEntity_ = nullptr;
    uint32_t controllerIndex_ = kNoController;
    int32_t peerId_ = -1;
};
