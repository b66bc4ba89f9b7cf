#pragma once
// VKTRemoteConnectorArrayEntity (entity type 274): a scene record of 200
// switch entries that scene scripts read and write, each with the active
// outgoing flag index (1 at first), a bit set of disabled outgoing indices
// (bit b: index b; 0 to 31) and two bytes, marked and disabled. The template
// (VKTRemoteConnectorArrayTemplate) has no properties and no parent type.
//
// Every operation takes an entry index; an index outside 0-199 is refused
// with an error line (the getters then answer 0 / false, the setters change
// nothing). Application thread (scene scripts).

#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class VKTRemoteConnectorArrayTemplate : public EntityTemplate {
public:
    VKTRemoteConnectorArrayTemplate();
    TOVRIN_REFLECTED_CLASS(VKTRemoteConnectorArrayTemplate)
    const char* GetClassName() const override { return "VKTRemoteConnectorArrayTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTRemoteConnectorArrayEntity"; }
};

class VKTRemoteConnectorArrayEntity : public Entity {
public:
    static constexpr uint32_t kEntryCount = 200;

    TOVRIN_REFLECTED_CLASS(VKTRemoteConnectorArrayEntity)

    uint32_t GetActiveOutFlagIndex(uint32_t entry) const;
    void SetActiveOutFlagIndex(uint32_t entry, uint32_t value);
    // Whether bit b of the entry's disabled set is set (false for b > 31).
    bool IsOutIndexDisabled(uint32_t entry, uint32_t outIndex) const;
    // Sets bit b (never clears one; nothing for b > 31).
    void SetOutIndexDisabled(uint32_t entry, uint32_t outIndex);
    uint8_t IsMarked(uint32_t entry) const;
    void SetMarked(uint32_t entry, uint8_t value);
    uint8_t IsDisabled(uint32_t entry) const;
    void SetDisabled(uint32_t entry, uint8_t value);

private:
    struct Switch {
        uint32_t activeOutFlagIndex = 1;
        uint32_t disabledOutIndices = 0;
        uint8_t marked = 0;
        uint8_t disabled = 0;
    };
    // The entry, or null (logged) outside the array.
    const Switch* Find(uint32_t entry, const char* operation) const;
    Switch* Find(uint32_t entry, const char* operation)
    {
        return const_cast<Switch*>(static_cast<const VKTRemoteConnectorArrayEntity*>(this)->Find(entry, operation));
    }

    Switch entries_[kEntryCount];
};
