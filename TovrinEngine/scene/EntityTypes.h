#pragma once
// The numbers shared by entities, templates, scripts and scene files: entity
// type ids, entity flags, creation flags, rendering masks and the limits of
// the entity manager. Scripts see these under the same names, and scene and
// template files store them, so the values never change.

#include <cstdint>

// Entity type ids (a template's "type"; the type hierarchy gives each its parent).
enum EntityType : uint32_t {
    ENTITY_NULL = 0,
    ENTITY_MESH = 1,
    ENTITY_FLAG = 2,
    ENTITY_GRAPH = 3,
    ENTITY_TRIGGER = 4,
    ENTITY_COMPOUND = 5,
    ENTITY_PARTICLE = 6,
    ENTITY_SFX = 7,
    ENTITY_LIGHT = 8,
    ENTITY_SCENEPARAMBOX = 9,
    ENTITY_UIRECIPE = 10,
    ENTITY_INGAMEUI = 11,
    ENTITY_COLOR_ENVELOPE = 12,
    ENTITY_VECTOR_ENVELOPE = 13,
    ENTITY_PROJECT_SPECIFIC = 256,  // the game's own types are numbered from here
    ENTITY_UNKNOWN = 4096,          // no type; also the size of the hierarchy table
};

// Entity "Flags". Bits without a script name are named here for the engine.
enum EntityFlag : uint32_t {
    ENTITYFLAG_SELECTED = 0x1,
    ENTITYFLAG_FROZEN_GATHER_EXCLUDED = 0x2,  // kept out of the frozen-mode gathering
    ENTITYFLAG_ANIMATED = 0x8,                // has an animation controller
    ENTITYFLAG_HIDDEN = 0x10,
    ENTITYFLAG_GHOSTMODE = 0x20,
    ENTITYFLAG_PARENTNOSCALE = 0x10000,
    ENTITYFLAG_POSTFSE = 0x20000,
    ENTITYFLAG_NORENDERING = 0x40000,  // no rendering context, not in the render lists
    ENTITYFLAG_NOPRESENCE = 0x80000,   // not in the presence lists
    ENTITYFLAG_DISABLE_LOS = 0x200000,
    ENTITYFLAG_PENDINGREPLICATION = 0x400000,  // authority entity not yet announced
    ENTITYFLAG_NOPOSTLOADINIT = 0x800000,      // skipped by the post-load OnInitialized pass
    ENTITYFLAG_COMPOUNDNOPARTS = 0x20000000,   // a compound entity that builds no parts
    ENTITYFLAG_PARTOFCOMPOUND = 0x40000000,
};

// Entity state bits (not a property).
enum EntityStateBit : uint32_t {
    ENTITYSTATE_MOUNTED = 0x2,  // mounted on a bone of its parent mesh
};

// "Enforced rendering flags": OR-ed into every render submission.
enum EntityEnforcedRenderingFlag : uint32_t {
    ENFORCEDRENDERING_SELECTED = 0x2,
    ENFORCEDRENDERING_MIRRORED = 0x4,
    ENFORCEDRENDERING_ADOPTBOUNDS = 0x100,
    ENFORCEDRENDERING_NOSETMARKERS = 0x800,
};

enum EntityBlockRenderingMask : uint32_t {
    ENTITYBLOCKRENDERINGMASK_COMBATVIEW = 1,
    ENTITYBLOCKRENDERINGMASK_TACTICALVIEW = 2,
    ENTITYBLOCKRENDERINGMASK_TACTICALVIEWEXTENDED = 4,
};

enum EntityCreationFlag : uint32_t {
    ENTITYCREATION_DONOTCREATERENDERINGCONTEXT = 1,
    ENTITYCREATION_NOGUIDGENERATION = 2,
    ENTITYCREATION_MULTIPLAYER_AUTHORITY = 16,
    ENTITYCREATION_MULTIPLAYER_PROXY = 32,
};

enum EntityMultiplayerRole : uint8_t {
    ENTITYROLE_LOCAL = 0,
    ENTITYROLE_AUTHORITY = 1,
    ENTITYROLE_PROXY = 2,
};

enum EntityReplicationFlag : uint8_t {
    ENTITYREPLICATION_ONLY_OWNER_RELEVANT = 1,
};

enum EntityGroup : uint32_t {
    ENTITYGROUP_NONE = 0,
};

// Multiplayer entity events queued in the Game.
enum MultiplayerEntityEventKind : uint32_t {
    MPENTITYEVENT_CREATED = 0,
    MPENTITYEVENT_DESTROYED = 1,
    MPENTITYEVENT_TORNOFF = 2,
};

// "Visible in combat view" / "Visible in tactical view" overrides of an entity.
enum EntityVisibilityOverride : uint8_t {
    ENTITYVISIBILITY_TEMPLATE_DEFAULT = 0,
    ENTITYVISIBILITY_TRUE = 1,
    ENTITYVISIBILITY_FALSE = 2,
};

constexpr uint16_t NULL_ENTITY_MULTIPLAYER_ID = 2047;
// Size of the multiplayer tables; ids 0..2046 are handed out.
constexpr int kMultiplayerIdTableSize = 2048;
// Live entities (the root included) at most.
constexpr int kMaxEntities = 32768;
// Entries of the shared hierarchy scratch list.
constexpr int kEntityScratchListSize = 32768;
