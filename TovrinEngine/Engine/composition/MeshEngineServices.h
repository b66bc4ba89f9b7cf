#pragma once
// What meshes need from the engine object and the Game, installed by the
// composition root (Engine/composition/Modules.h) before the resource manager starts:
// the animation resource kind, the Game's four clocks and the engine clock as
// the animation tracks' clocks, the engine frame counter that stamps the
// controllers' evaluations, the meshes' character contacts and the meshes'
// part of the Game's animation lists: the step list evaluates the hidden
// meshes whose procedural aim turns (a hidden mesh joins it when its rotation
// starts and leaves it when the rotation stops, Entity.h), the frame list
// replicates root animations (below). (The mesh classes register with the
// other scene classes: RegisterSceneClasses.) Application thread, at start-up
// and shut-down.

#include <cstdint>

class Entity;
class MeshEntity;

void InstallMeshServices();
// Takes the clocks, the frame counter, the contacts and the animation lists away again.
void UninstallMeshServices();

// Root-animation replication through the Game's frame animation list: once
// per frame, after the logic steps, every listed mesh sends its root track
// to its target (MeshEntity::ReplicateRootAnimation). Enable names the
// target and its animation and progress slots and lists the mesh (once);
// Disable forgets the target and unlists it. Application thread.
void EnableRootAnimationReplication(MeshEntity* mesh, Entity* target, uint8_t animationSlot, uint8_t progressSlot);
void DisableRootAnimationReplication(MeshEntity* mesh);
