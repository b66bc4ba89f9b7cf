/*
 * Registers the array's template and entity classes and implements the per-entry access that scene
 * scripts use. The template is tied to its entity type twice, in the type hierarchy and in its
 * constructor, and it builds the entity. Every getter and setter goes through Find, which is the
 * one place where the entry index is checked and a bad one is logged. The operations keep no state
 * beyond the entry they touch.
 */
#include "game/entities/RemoteConnectorArray.h"

#include "game/entities/GameEntityClasses.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"

TOVRIN_CLASS_DESCRIPTOR(VKTRemoteConnectorArrayTemplate, "VKTRemoteConnectorArrayTemplate", EntityTemplate)
{
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_REMOTECONNECTORARRAY, ENTITY_UNKNOWN, "VKTRemoteConnectorArrayTemplate");
}

VKTRemoteConnectorArrayTemplate::VKTRemoteConnectorArrayTemplate()
{
    // Must stay the same type constant that the descriptor above enters in the type hierarchy.
    SetType(ENTITY_VKT_REMOTECONNECTORARRAY);
}

Entity* VKTRemoteConnectorArrayTemplate::CreateEntityInstance()
{
    return new VKTRemoteConnectorArrayEntity;
}

TOVRIN_CLASS_DESCRIPTOR(VKTRemoteConnectorArrayEntity, "VKTRemoteConnectorArrayEntity", Entity)
{
}

// The non-const overload in the header casts its way to this one, so setters get the same check
// and log line.
const VKTRemoteConnectorArrayEntity::Switch* VKTRemoteConnectorArrayEntity::Find(uint32_t entry,
                                                                                 const char* operation) const
{
    // The index is unsigned, so a script's -1 arrives as 4294967295 and is refused as well.
    if (entry < kEntryCount)
        return &entries_[entry];
    gConsole.PrintErrorf(CHANNEL_SCRIPT, "VKTRemoteConnectorArrayEntity: %s: no entry %u (0-%u)", operation, entry,
                         kEntryCount - 1);
    return nullptr;
}

uint32_t VKTRemoteConnectorArrayEntity::GetActiveOutFlagIndex(uint32_t entry) const
{
    const Switch* s = Find(entry, "GetActiveOutFlagIndex");
    return s ? s->activeOutFlagIndex : 0;
}

void VKTRemoteConnectorArrayEntity::SetActiveOutFlagIndex(uint32_t entry, uint32_t value)
{
    if (Switch* s = Find(entry, "SetActiveOutFlagIndex"))
        s->activeOutFlagIndex = value;
}

bool VKTRemoteConnectorArrayEntity::IsOutIndexDisabled(uint32_t entry, uint32_t outIndex) const
{
    const Switch* s = Find(entry, "IsOutIndexDisabled");
    // The range test comes before the shift because shifting a 32-bit value by 32 or more is
    // undefined. With the set at 5 (bits 0 and 2), index 2 answers true and index 1 false.
    return s && outIndex < 32 && (s->disabledOutIndices & (1u << outIndex)) != 0;
}

void VKTRemoteConnectorArrayEntity::SetOutIndexDisabled(uint32_t entry, uint32_t outIndex)
{
    Switch* s = Find(entry, "SetOutIndexDisabled");
    if (s && outIndex < 32)
        s->disabledOutIndices |= 1u << outIndex;
}

uint8_t VKTRemoteConnectorArrayEntity::IsMarked(uint32_t entry) const
{
    const Switch* s = Find(entry, "IsMarked");
    return s ? s->marked : 0;
}

void VKTRemoteConnectorArrayEntity::SetMarked(uint32_t entry, uint8_t value)
{
    if (Switch* s = Find(entry, "SetMarked"))
        s->marked = value;
}

uint8_t VKTRemoteConnectorArrayEntity::IsDisabled(uint32_t entry) const
{
    const Switch* s = Find(entry, "IsDisabled");
    return s ? s->disabled : 0;
}

void VKTRemoteConnectorArrayEntity::SetDisabled(uint32_t entry, uint8_t value)
{
    if (Switch* s = Find(entry, "SetDisabled"))
        s->disabled = value;
}
