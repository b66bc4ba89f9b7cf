#pragma once
// EntityReplication: the application thread's side of entity replication,
// between the entities and the multiplayer engine.
//
// Server: an authority entity gets a multiplayer id when it is created (or
// when the game asks for a created entity to be replicated while a server
// session runs: ReplicationFilter), and every change of it (creation, a
// dirty property, destruction, tear-off) waits in the pending list until the
// next network step, when Flush turns each into an EntityUpdate for the
// multiplayer engine and then asks for the send pass. Before that, every
// authority entity's local position and rotation are copied into its
// built-in properties, so a moving entity replicates without further code.
// An entity created and destroyed between two flushes sends nothing and its
// id is free at once.
// An entity a remote player owns (Entity::SetPlayerOwner) goes to that
// player's peer as its own, without the properties flagged
// MPPROPFLAG_OWNEDBYCLIENT once the peer has it. What a flush sent is
// stamped into the entity's history by the Game's send pass
// (FlushReplicationChanges), so the authority's applied values follow.
//
// Client: Apply takes the server's updates (MultiplayerDelegate::
// OnEntityUpdate): it creates proxy entities from their template GUIDs,
// reads their properties from the snapshot (an update whose mask names a
// property the entity lacks, or whose snapshot ends early, is dropped whole),
// and destroys or tears them off through the Game's multiplayer events. The
// entities' interpolation runs in UpdateFromReplication, once per frame for
// the entities on the Game's receive list.
//
// Application thread only.

#include "Engine/loop/GameUpdateLists.h"
#include "net/EntityUpdate.h"
#include "scene/EntityServices.h"
#include "scene/EntityTypes.h"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

class Entity;
class EntityTemplate;
class MultiplayerEngine;
class ReplicatedPropertySet;

// Snapshot encoding of a property set, in index order: every property's
// bits (the types' quantisation); immediateMask gets the properties set
// immediate. False when the set does not fit a snapshot.
bool EncodeReplicatedProperties(const ReplicatedPropertySet& set, PropertySnapshot& snapshot, uint64_t& immediateMask);
// Reads the properties of changedMask from the snapshot into the set. False
// (nothing read) when the mask names a property past the set's count or the
// snapshot ends before the last of them.
bool DecodeReplicatedProperties(ReplicatedPropertySet& set, PropertySnapshot& snapshot, uint64_t changedMask,
                                uint64_t immediateMask, int64_t updateTime, int64_t applyTime, bool creating);

class EntityReplication : public EntityReplicationObserver, public EntityReplicationUpdater {
public:
    using EngineSource = std::function<MultiplayerEngine*()>;
    // Which entity created during a server session the game replicates.
    using ReplicationFilter = std::function<bool(Entity*)>;
    // The template of a GUID for a client's creations (default: the registry's, loaded when needed).
    using TemplateSource = std::function<EntityTemplate*(const GUID&)>;
    // What the Game does for a client (null: destroy and tear off at once).
    class Events {
    public:
        virtual ~Events() = default;
        virtual void InsertEvent(uint64_t time, uint32_t kind, Entity* entity) = 0;
        virtual void QueueForReceive(Entity* entity) = 0;
        // A server's entity whose state was just sent: its sent values are
        // stamped by the Game's send pass (FlushReplicationChanges).
        virtual void QueueForSend(Entity* entity) = 0;
    };

    explicit EntityReplication(EngineSource engine);
    ~EntityReplication() override;
    void SetFilter(ReplicationFilter filter) { filter_ = std::move(filter); }
    void SetEvents(Events* events) { events_ = events; }
    void SetTemplateSource(TemplateSource source) { templates_ = std::move(source); }
    // Called when a property flagged MPPROPFLAG_CALLBACK of an announced proxy changed.
    void SetPropertiesCallback(std::function<void(Entity*)> callback) { propertiesCallback_ = std::move(callback); }

    // --- server -------------------------------------------------------------------------------
    // The pending updates to the engine, then the send pass at updateTimeUs.
    void Flush(uint64_t updateTimeUs);
    // Every peer acknowledged the destruction of id.
    void OnIdFreed(uint16_t id);

    // --- client -------------------------------------------------------------------------------
    void Apply(const EntityUpdate& update);
    // The local time of the last complete server update (interpolation bound).
    void SetLastCompleteUpdate(int64_t time) { lastCompleteUpdate_ = time; }

    // The session ended: what waited for it is forgotten (the ids go with the session).
    void ResetSession();

    // --- counts (both sides) ------------------------------------------------------------------
    struct Counts {
        uint64_t created = 0;
        uint64_t updated = 0;
        uint64_t destroyed = 0;
        uint64_t tornOff = 0;
        uint64_t dropped = 0;
    };
    const Counts& GetCounts() const { return counts_; }
    // Frees the property sets this object made for entities still alive and
    // detaches them (before the service stops observing the entities, whose
    // destruction would otherwise never free them). Main thread.
    void ReleaseAllDescriptors();

    // --- EntityReplicationObserver ----------------------------------------------------------------
    void OnEntityCreated(Entity* entity) override;
    void OnEntityDestroyed(Entity* entity) override;
    void OnEntityTornOff(Entity* entity) override;
    void OnEntityDirty(Entity* entity) override;
    void ReleaseReplicationDescriptor(Entity* entity) override;
    void CreateReplicationDescriptor(Entity* entity) override;

    // --- EntityReplicationUpdater -------------------------------------------------------------------
    bool UpdateFromReplication(Entity* entity, uint64_t time) override;
    // The values a server sent since the last call are stamped into the
    // entity's history (ReplicatedPropertySet::StampChanged).
    void FlushReplicationChanges(Entity* entity, uint64_t time, uint64_t earlierTime) override;
    bool HasPendingReplicationChanges(Entity* entity) override;

private:
    bool Serving() const;
    void Pend(Entity* entity, uint8_t flags);
    void PostUpdate(Entity* entity, uint8_t flags);
    // Destruction of one of the server's replicated entities (pending: forgotten).
    void AnnounceDestruction(Entity* entity);
    void CopyTransforms();

    EngineSource engine_;
    ReplicationFilter filter_;
    TemplateSource templates_;
    std::function<void(Entity*)> propertiesCallback_;
    Events* events_ = nullptr;
    uint8_t pendingFlags_[kMultiplayerIdTableSize] = {};
    std::vector<uint16_t> pending_;
    // Ids whose destruction went to the engine and are not free yet.
    bool destroyPosted_[kMultiplayerIdTableSize] = {};
    // The properties sent of each id and not yet stamped.
    uint64_t sentMask_[kMultiplayerIdTableSize] = {};
    // The server's entity of each id it handed out (compared, never followed).
    const Entity* served_[kMultiplayerIdTableSize] = {};
    std::unordered_set<Entity*> described_;  // entities holding a set made here
    int64_t lastCompleteUpdate_ = 0;
    Counts counts_;
};
