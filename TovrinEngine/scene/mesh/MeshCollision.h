#pragma once
// Mesh collision: how a mesh entity answers line-of-sight and player-
// collision tests (Entity::IntersectRay, implemented in MeshCollision.cpp).
// By its template's settings it has no collision, its collision box, or its
// triangles ("Face"). Triangle tests use the geometry's CPU copy of the
// vertex positions (collision vertices) and triangle indices; a skinned mesh
// first moves its collision vertices into the current pose with its
// controller's palette, at most once per frame, into the animation buffer.
//
// Triangles are hit from their front (clockwise seen from the segment's
// start, the side the mesh is drawn from). LOSFLAG_FORCETWOSIDED accepts hits
// from both sides; LOSFLAG_BINARY stops at the first hit instead of keeping
// the nearest.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class MeshEntity;
struct CharacterTriangle;
class MeshTemplate;
struct EntityRayHit;

// The positions to test an entity with: the geometry's collision vertices,
// skinned into the current pose when the mesh is skinned and animated (then
// float format, stride 12). False when there are none.
bool GetCollisionVertices(MeshEntity& entity, uint32_t& format, const uint8_t*& vertices, uint32_t& stride);

// Writes x, y, z (f32) per vertex: each position blended by up to four
// palette entries (weights byte / 255; a zero weight after the first ends
// the list; bone indices beyond the palette are skipped).
void SkinCollisionVertices(uint32_t format, const uint8_t* vertices, uint32_t stride, uint32_t count,
                           const Matrix3x4* palette, uint32_t paletteCount, const Vector& decodingOffset,
                           const Vector& decodingScale, float* out);

// 0 on a hit (point and normal in the segment's space; the normal is not
// normalised), 1 otherwise. Null vertices: the geometry's own.
int IntersectMeshTriangles(const MeshTemplate& meshTemplate, const Vector& start, const Vector& end, uint32_t flags,
                           EntityRayHit& hit, uint32_t format, const uint8_t* vertices, uint32_t stride,
                           uint32_t shaderPreset);

// The character controller's contacts with mesh entities, by the template's
// "Player collision type": none; "Box", the twelve triangles of the effective
// collision box; "Face", the triangles of the collision geometry in the
// current pose, skipping materials whose collision is disabled. World space.
// False when the entity has no player collision.
bool AppendMeshCharacterTriangles(MeshEntity& entity, DynArray<CharacterTriangle>& out);
// Installs the source answering the character controller from the above.
void InstallMeshCharacterContacts();
