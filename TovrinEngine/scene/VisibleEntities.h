#pragma once
// The render pass's use of the sector grid: gather the entities inside the
// camera's frustum, let animated ones bring their pose up to date, submit
// them to the renderer, and submit the post-effect ones after the full-screen
// effects. The lists are the entity manager's visible list and post-effect
// list; they live from Gather to Clear within one render pass.
//
// Gathering walks only the cells of the frustum's bounding box whose boxes
// touch the frustum, examines each entity once (a seen bit per entity id)
// and keeps those whose layer is shown, whose flags do not exclude them,
// whose placed box touches the frustum, whose block-rendering mask is clear
// of the view's and whose minimum quality the current quality meets.
//
// Application thread only.

#include "core/math/Frustum.h"

#include <cstdint>

class EntityManager;

enum GatherFlag : uint32_t {
    GATHERFLAG_EDITOR_VIEW = 8,   // "Visible" layers, quality 5, set markers drawn
    GATHERFLAG_FROZEN_MODE = 16,  // frozen layers left out, flags 0x800012 excluded
};

namespace VisibleEntities {

// Fills the visible list (appends; Clear empties it).
void Gather(EntityManager& manager, const Frustum& frustum, uint32_t qualityLevel, uint32_t flags, uint32_t blockMask);
// Drops the visible entities whose block-rendering mask meets blockMask (for
// a pass whose view is known only after gathering).
void RemoveBlocked(EntityManager& manager, uint32_t blockMask);
// PrepareAnimationForRender for every visible entity with ENTITYFLAG_ANIMATED.
void Prepare(EntityManager& manager, uint32_t flags, uint32_t blockMask);
// The renderer's scene (begin, each entity's submission, render); entities
// with ENTITYFLAG_POSTFSE go to the post-effect list instead. Without a
// running renderer only the entities' own submissions run. Answers the
// number of visible entities.
uint32_t Submit(EntityManager& manager, uint32_t flags, uint32_t blockMask, const Vector& sceneArgument,
                uint8_t target);
void SubmitPostEffect(EntityManager& manager, uint32_t flags);
void Clear(EntityManager& manager);

// The debug view of the running game: every submitted entity also draws its
// set markers (lights' reach, effects' boxes and markers, trigger shapes),
// as the editor view does, without the editor view's layers and quality.
// Application thread; off until switched on.
void ShowSetMarkers(bool show);
bool AreSetMarkersShown();

// The submission flags of a block mask: bit 1 becomes 0x1000, bit 2 0x2000.
inline uint32_t SubmitFlags(uint32_t flags, uint32_t blockMask)
{
    return flags | ((blockMask * 2048u) & 0x3000u);
}

}  // namespace VisibleEntities
