/*
 * Picks the entities a view can see and hands them to the renderer in two rounds, before and after
 * the full-screen effects. Gather fills the main list, RemoveBlocked may thin it, Prepare poses
 * the animated entities, and Submit draws the list while moving post-effect entities to a second
 * list for SubmitPostEffect. Both lists belong to the entity manager and are only appended to
 * here, so Clear must run before the next pass gathers.
 */
#include "scene/VisibleEntities.h"

#include "render/TovrinRenderer.h"
#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntityManager.h"
#include "scene/EntitySeenSet.h"

namespace {

constexpr uint32_t kEditorQualityLevel = 5;
constexpr uint32_t kFrozenModeExcludedFlags = 0x800012;

EntitySeenSet gSeen;
bool gSetMarkersShown = false;

bool DrawsSetMarkers(uint32_t flags)
{
    return (flags & GATHERFLAG_EDITOR_VIEW) != 0 || gSetMarkersShown;
}

enum VisibleList : int {
    VISIBLELIST_MAIN = 0,
    VISIBLELIST_POSTFSE = 1,
};

bool HasLayer(const uint32_t mask[8], uint8_t layer)
{
    // 256 layers in eight words: layer 37 is bit 5 of word 1.
    return (mask[layer >> 5] >> (layer & 31)) & 1;
}

void SubmitOne(Entity* entity, uint32_t submitFlags, bool markers)
{
    entity->SubmitForRendering(submitFlags);
    // Markers also see the entity's enforced flags, whereas SubmitForRendering is given the pass's
    // flags alone.
    if (markers)
        entity->DrawSetMarkers(submitFlags | entity->GetEnforcedRenderingFlags());
}

}  // namespace

namespace VisibleEntities {

void Gather(EntityManager& manager, const Frustum& frustum, uint32_t qualityLevel, uint32_t flags, uint32_t blockMask)
{
    DynArray<Entity*>& visible = manager.GetVisibleEntities(VISIBLELIST_MAIN);
    SectorGrid& grid = manager.GetSectorGrid();
    // Without grid cells the list stays as it was.
    if (grid.GetCellsX() == 0)
        return;

    uint32_t layerMask[8];
    uint32_t quality = qualityLevel;
    if (flags & GATHERFLAG_EDITOR_VIEW) {
        EntityLayerSystem::VisibleLayersMask(layerMask);
        // The editor view ignores the caller's quality level.
        quality = kEditorQualityLevel;
    } else {
        EntityLayerSystem::VisibleInGameLayersMask(layerMask);
    }
    uint32_t excludedFlags = ENTITYFLAG_HIDDEN;
    if (flags & GATHERFLAG_FROZEN_MODE) {
        uint32_t frozen[8];
        EntityLayerSystem::FrozenLayersMask(frozen);
        // Done before bit 0 is set below, so entities without a layer stay visible in frozen mode
        // too.
        for (int i = 0; i < 8; ++i)
            layerMask[i] &= ~frozen[i];
        // Takes the place of ENTITYFLAG_HIDDEN instead of being added to it.
        excludedFlags = kFrozenModeExcludedFlags;
    }
    // Layer 0 (no layer) is always shown.
    layerMask[0] |= 1u;

    int32_t range[4];
    grid.ComputeRange(frustum.Bounds, range);
    gSeen.Clear();
    for (int32_t x = range[0]; x < range[2]; ++x) {
        for (int32_t z = range[1]; z < range[3]; ++z) {
            const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z));
            if (!cell || !BoundingBox4(cell->boxMin, cell->boxMax).TestFrustum(frustum.Planes))
                continue;
            for (const SectorCellEntry& entry : cell->lists[SECTORLIST_RENDER]) {
                // Marked before the other tests. None of them depends on the cell, so an entity
                // rejected here would be rejected in its other cells as well.
                if (!gSeen.Mark(entry.reusableId))
                    continue;
                Entity* entity = entry.entity;
                if (!HasLayer(layerMask, entity->GetLayer()))
                    continue;
                if (entity->CheckFlag(excludedFlags))
                    continue;
                if (!entity->GetLocalBoundingBox().TestFrustum(frustum.Planes, entity->GetGlobalLocationMatrix()))
                    continue;
                // One shared bit is enough to leave the entity out: mask 1 against blockMask 3
                // gives 1.
                if (entity->GetBlockRenderingMask() & blockMask)
                    continue;
                // An equal level passes: minimum 3 is shown at quality 3 and left out at 2.
                if (entity->GetMinimumQuality() > quality)
                    continue;
                visible.Add(entity);
            }
        }
    }
}

void RemoveBlocked(EntityManager& manager, uint32_t blockMask)
{
    if (!blockMask)
        return;
    DynArray<Entity*>& visible = manager.GetVisibleEntities(VISIBLELIST_MAIN);
    // Backwards, so a removal does not make the loop skip an entry; RemoveAt keeps the order of
    // the rest.
    for (int i = visible.Count() - 1; i >= 0; --i)
        if (visible[i]->GetBlockRenderingMask() & blockMask)
            visible.RemoveAt(i);
}

void Prepare(EntityManager& manager, uint32_t flags, uint32_t blockMask)
{
    // With flags 0, blockMask 6 gives 6 * 2048 = 0x3000, while blockMask 1 gives 0x800, which the
    // mask cuts to 0.
    const uint32_t submitFlags = SubmitFlags(flags, blockMask);
    for (Entity* entity : manager.GetVisibleEntities(VISIBLELIST_MAIN))
        if (entity->CheckFlag(ENTITYFLAG_ANIMATED))
            entity->PrepareAnimationForRender(submitFlags | entity->GetEnforcedRenderingFlags());
}

uint32_t Submit(EntityManager& manager, uint32_t flags, uint32_t blockMask, const Vector& sceneArgument, uint8_t target)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (renderer)
        renderer->BeginScene();
    const uint32_t submitFlags = SubmitFlags(flags, blockMask);
    const bool markers = DrawsSetMarkers(flags);
    DynArray<Entity*>& visible = manager.GetVisibleEntities(VISIBLELIST_MAIN);
    DynArray<Entity*>& postEffect = manager.GetVisibleEntities(VISIBLELIST_POSTFSE);
    for (Entity* entity : visible) {
        if (entity->CheckFlag(ENTITYFLAG_POSTFSE)) {
            // The entity stays in the main list as well, so it counts in the result: ten visible
            // with three deferred submits seven and answers 10. A second Submit without Clear
            // would list it here twice.
            postEffect.Add(entity);
            continue;
        }
        SubmitOne(entity, submitFlags, markers);
    }
    // Comes after the loop, since the scene is made of what the entities have submitted since
    // BeginScene.
    if (renderer)
        renderer->RenderScene(sceneArgument, submitFlags, target);
    return uint32_t(visible.Count());
}

void SubmitPostEffect(EntityManager& manager, uint32_t flags)
{
    DynArray<Entity*>& postEffect = manager.GetVisibleEntities(VISIBLELIST_POSTFSE);
    // With nothing deferred, no second scene is begun or rendered.
    if (postEffect.IsEmpty())
        return;
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (renderer)
        renderer->BeginScene();
    const bool markers = DrawsSetMarkers(flags);
    for (Entity* entity : postEffect)
        SubmitOne(entity, flags, markers);
    // The extra bits reach only the renderer; the entities above were submitted with the plain
    // flags. Unlike Submit, this takes no block mask, so a caller wanting those bits must pass
    // them in flags.
    if (renderer)
        renderer->RenderScene(Vector(0, 0, 0, 0), flags | 0x38000u, 0);
}

void ShowSetMarkers(bool show)
{
    gSetMarkersShown = show;
}

bool AreSetMarkersShown()
{
    return gSetMarkersShown;
}

void Clear(EntityManager& manager)
{
    // The lists hold plain pointers that are not reset when an entity is destroyed, so they must
    // not be kept beyond the pass.
    manager.GetVisibleEntities(VISIBLELIST_MAIN).Clear();
    manager.GetVisibleEntities(VISIBLELIST_POSTFSE).Clear();
}

}  // namespace VisibleEntities
