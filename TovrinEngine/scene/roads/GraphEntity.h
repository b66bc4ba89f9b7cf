#pragma once
// GraphEntity: the parent of a road network (entity type 3, ENTITY_GRAPH).
// Its FlagEntity children are the nodes, their connections the edges.
//
// Model. The graph keeps what the flags cannot know alone: how many legs lead
// into each flag, the first flag found leading into it (which shapes the
// curve at a junction-free bend), and each flag's road distance from a root
// flag along a breadth-first tree (the band's texture runs along it). It is
// "dirty" after construction, loading and every change of its children; a
// dirty graph rebuilds when it is next prepared for drawing: dead legs are
// dropped, lengths recomputed, the derived values renewed and the road band
// (GraphGeometry) rebuilt into a new rendering context. A flag that changes
// its legs directly does not dirty its graph; the next dirtying event picks
// the change up.
//
// Application thread only (the geometry then belongs to the render thread).

#include "core/math/BoundingBox4.h"
#include "scene/Entity.h"
#include "scene/roads/GraphGeometry.h"

#include <cstdint>

class FlagEntity;
class GraphTemplate;

// The entity's data: its descriptor and the flags every graph starts with,
// without the network's upkeep or the road band. The content tools register
// it under "GraphEntity".
class GraphEntitySchema : public Entity {
public:
    // Drawn without the entity's own culling box (the band spans the whole
    // network); the value joins the enforced rendering flags.
    static constexpr uint32_t kGraphEnforcedRendering = 32;

    // Enforced rendering raised, animated.
    GraphEntitySchema();
    TOVRIN_REFLECTED_CLASS(GraphEntitySchema)

private:
    const BoundingBox4& GetLocalBoxProperty() const { return GetLocalBoundingBox(); }
    void SetLocalBoxProperty(const BoundingBox4& box) { SetLocalBoundingBox(box); }
};

class GraphEntity : public GraphEntitySchema {
public:
    GraphEntity() = default;
    ~GraphEntity() override;

    // After a load: the global box is placed again and the graph rebuilds.
    void OnAfterDeserialize(uint32_t flags) override;

    // --- entity operations ------------------------------------------------------------
    // Creates the first two flags from the template's "Node template", joined
    // both ways; false (logged) when they cannot be made. Then joins the layer.
    bool OnPlacedInLayer() override;
    // Rebuilds when dirty.
    void PrepareAnimationForRender(uint32_t flags) override;
    // A graph draws no box of its own.
    void DrawBox(const BoundingBox4&, const Vector&) override {}
    void AddChild(Entity* child) override;
    void RemoveChild(Entity* child) override;
    // Renews the flags' derived values and builds the road band.
    EntityRenderingContext* CreateRenderingContext() override;

    // --- graph operations ---------------------------------------------------------------
    // Dead legs removed, lengths recomputed, the rendering context recreated.
    void Rebuild();
    bool IsDirty() const { return dirty_ != 0; }
    void MarkDirty();
    // The local box around every flag (raised by 0.4); the graph becomes dirty.
    void RecalculateLocalBoundingBox();
    // True when every flag child's entity index is set in bits (32 per word).
    bool AreAllFlagsInSet(const uint32_t* bits) const;

    // Incoming counts, first predecessors and distances from the root flag.
    // The root is the first flag no leg leads into, else the first flag with
    // exactly one leg; with neither the distances are left as they were.
    void UpdateFlagRelations();
    // The road band of the current flags (derived values as they are).
    void BuildGeometry(GraphGeometry& out) const;

    int GetFlagCount() const;
    // The index-th flag child (children of other kinds are skipped).
    FlagEntity* GetFlag(int index) const;

private:
    const GraphTemplate* GetGraphTemplate() const;
    void EmitLeg(const FlagEntity* from, const FlagEntity* to, bool twoWay, bool cutEnds, GraphGeometry& out) const;

    uint8_t dirty_ = 1;
};
