#pragma once
// Player: one participant of a multiplayer session as scripts see it (class
// "Player", a reflected class without properties): the local player, or a
// remote player known by its peer id. The multiplayer engine creates and
// owns them; entities hold their owning player weakly. Application thread
// only.

#include "core/containers/SafePointer.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

class Player : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(Player)

    static constexpr uint32_t kNoController = 256;

    Player(bool local, int32_t peerId) : local_(local), peerId_(peerId) {}

    bool IsLocal() const { return local_; }
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    int32_t GetPeerId() const { return peerId_; }
    // A remote player's seat passes to the next peer that joins once its
    // peer left (the multiplayer engine does this).
    void SetPeerId(int32_t peerId) { peerId_ = peerId; }
    uint32_t GetControllerIndex() const { return controllerIndex_; }
    void SetControllerIndex(uint32_t index) { controllerIndex_ = index; }
    // The entity the player controls, held weakly (it goes null when the
    // entity dies); null when none. The entity layer gives it its type.
    SafePointerTarget* GetControlledEntity() const { return controlledEntity_.Get(); }
    void SetControlledEntity(SafePointerTarget* entity) { controlledEntity_.Set(entity); }

private:
    bool local_ = false;
    bool connected_ = false;
    SafePointer<SafePointerTarget> controlledEntity_;
    uint32_t controllerIndex_ = kNoController;
    int32_t peerId_ = -1;
};
