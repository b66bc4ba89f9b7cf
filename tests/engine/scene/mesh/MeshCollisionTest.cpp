// Mesh collision: segments against the faces and the collision box of mesh
// entities, the query flags, and skinned collision vertices.

#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "MeshSource.h"

#include "core/animation/AnimationBuffer.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/LineOfSight.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshCollision.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/navigation/CharacterContactSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace meshtest;

namespace {

// Only depth and horizontal extent vary; the height is always -1 to 1.
struct Quad {
    float z;
    float left;
    float right;
};

// Squares from (left, -1) to (right, 1) at depth z, their fronts (clockwise)
// towards -z, in the order given; one material over all of them.
MeshTemplate* MakeQuads(const std::vector<Quad>& quads)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (const Quad& q : quads) {
        // Three floats make a vertex, so this is the index of the quad's first corner. For the
        // second quad it is 12 / 3 = 4, and its triangles are 4, 5, 6 and 4, 6, 7.
        const uint16_t base = uint16_t(vertices.size() / 3);
        // Clockwise as seen from -z: top left, top right, bottom right, bottom left. Changing this
        // order turns the front of the face away from the segments.
        const float corners[4][2] = {{q.left, 1}, {q.right, 1}, {q.right, -1}, {q.left, -1}};
        for (const auto& corner : corners)
            vertices.insert(vertices.end(), {corner[0], corner[1], q.z});
        indices.insert(indices.end(),
                       {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    const VertexElement declaration[] = {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
                                         {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0}};
    auto* geometry = new MeshRenderData();
    // The stride of 12 bytes is one position of three floats, and the declaration's count of 2
    // includes its end marker. EXPECT is used because ASSERT cannot return from a function that
    // has a result.
    EXPECT_TRUE(geometry->SetGeometry(declaration, 2, uint32_t(vertices.size() / 3), 12, vertices.data(),
                                      indices.data(), uint32_t(indices.size())));
    MeshPreset& preset = geometry->Presets().AddDefault();
    preset.name = "Default";
    MeshMaterial& material = preset.materials.AddDefault();
    // The one material has to span every triangle: two quads give 12 indices and so 4 triangles.
    material.triangleCount = uint32_t(indices.size() / 3);
    auto* meshTemplate = new MeshTemplate();
    meshTemplate->SetGeometry(geometry);
    // The three types are for player queries, rough tests and exact tests, in that order.
    meshTemplate->SetCollisionTypes(MESHCOLLISION_FACE, MESHCOLLISION_FACE, MESHCOLLISION_FACE);
    return meshTemplate;
}

class MeshCollisionTest : public scenetest::SceneTest {
protected:
    // The entity is made without a parent, so the local matrix given here is also its place in the
    // world.
    MeshEntity* Place(MeshTemplate* meshTemplate, const Matrix& where = Matrix::ONE)
    {
        Hold(meshTemplate);
        auto* mesh = static_cast<MeshEntity*>(MakeFrom(meshTemplate));
        mesh->SetLocalLocationMatrix(where);
        return mesh;
    }
    // Returns what IntersectRay returns: 0 for a hit and 1 for a miss. The hit record is reset
    // first, so a test cannot read the result of an earlier ray.
    int Ray(MeshEntity* mesh, const Vector& from, const Vector& to, uint32_t flags = 0, uint32_t mask = 0)
    {
        hit_ = EntityRayHit();
        return mesh->IntersectRay(from, to, flags, mask, nullptr, &hit_);
    }
    EntityRayHit hit_;
};

TEST_F(MeshCollisionTest, SegmentsHitTheFrontOfAFaceAndNotItsBack)
{
    MeshEntity* mesh = Place(MakeQuads({{0, -1, 1}}), Translation(10, 0, 0));
    // The segment is given in world coordinates, and the mesh stands at x 10. Asserted because the
    // record checked below is meaningful only after a hit.
    ASSERT_EQ(Ray(mesh, Vector(10, 0, -5, 1), Vector(10, 0, 5, 1)), 0);
    EXPECT_TRUE(Near(hit_.point, Vector(10, 0, 0, 1)));
    EXPECT_EQ(hit_.kind, uint32_t(LOSRESULT_ENTITY));
    EXPECT_EQ(hit_.entity, mesh);
    EXPECT_LT(hit_.normal.z, 0.0f);  // towards the side the segment came from
    EXPECT_EQ(hit_.normal.w, 0.0f);
    EXPECT_EQ(Ray(mesh, Vector(10, 0, 5, 1), Vector(10, 0, -5, 1)), 1);
    // Forced two-sided: the back counts too.
    ASSERT_EQ(Ray(mesh, Vector(10, 0, 5, 1), Vector(10, 0, -5, 1), LOSFLAG_FORCETWOSIDED), 0);
    EXPECT_TRUE(Near(hit_.point, Vector(10, 0, 0, 1)));
    // At y 3 the segment passes above the face, which ends at y 1. With both sides enabled, only
    // the extent can cause this miss.
    EXPECT_EQ(Ray(mesh, Vector(10, 3, -5, 1), Vector(10, 3, 5, 1), LOSFLAG_FORCETWOSIDED), 1);  // beside it
}

TEST_F(MeshCollisionTest, TheSegmentsEndsCountExactly)
{
    MeshEntity* mesh = Place(MakeQuads({{0, -1, 1}}));
    // The plane lies at t = 5 / 5 = 1, which still counts. The second segment also runs towards
    // the front but would meet the plane at t = -1 / 4, so it misses by position and not by
    // facing.
    EXPECT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 0, 1)), 0);  // ends on the face: t = 1
    EXPECT_EQ(Ray(mesh, Vector(0, 0, 1, 1), Vector(0, 0, 5, 1)), 1);   // starts beyond it: t < 0
}

TEST_F(MeshCollisionTest, TheNearestFaceWinsUnlessTheFirstFoundIsEnough)
{
    // The far face (z 2) comes first in index order, the near one (z 0) second.
    MeshEntity* mesh = Place(MakeQuads({{2, -1, 1}, {0, -1, 1}}));
    // On this segment of length 10 the near face lies at t = 0.5 and the far one at t = 0.7. The
    // search goes on after the far face is found and keeps the smaller value.
    ASSERT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1)), 0);
    EXPECT_TRUE(Near(hit_.point, Vector(0, 0, 0, 1)));
    // The flag ends the search at the first hit in index order, so the far face is reported.
    // Callers that use it may rely on whether there is a hit, not on where.
    ASSERT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1), LOSFLAG_BINARY), 0);
    EXPECT_TRUE(Near(hit_.point, Vector(0, 0, 2, 1)));
}

TEST_F(MeshCollisionTest, RoughTestsUseTheBoxExactTestsTheFaces)
{
    // Faces only on the left half; the collision box covers both halves.
    MeshTemplate* meshTemplate = MakeQuads({{0, -1, 0}});
    // Each kind of query gets a different type here, so the results below tell which of the three
    // was used.
    meshTemplate->SetCollisionTypes(MESHCOLLISION_NONE, MESHCOLLISION_BOX, MESHCOLLISION_FACE);
    MeshEntity* mesh = Place(meshTemplate);
    EXPECT_EQ(Ray(mesh, Vector(0.5f, 0, -5, 1), Vector(0.5f, 0, 5, 1)), 0);
    // End minus start, 5 - (-5) = 10 along z, and not normalised.
    EXPECT_EQ(hit_.normal, Vector(0, 0, 10, 0));  // the box reports the segment's direction
    EXPECT_EQ(Ray(mesh, Vector(0.5f, 0, -5, 1), Vector(0.5f, 0, 5, 1), LOSFLAG_EXACT), 1);
    EXPECT_EQ(Ray(mesh, Vector(-0.5f, 0, -5, 1), Vector(-0.5f, 0, 5, 1), LOSFLAG_EXACT), 0);
    EXPECT_EQ(Ray(mesh, Vector(0.5f, 0, -5, 1), Vector(0.5f, 0, 5, 1), LOSFLAG_QUERYWALKMAP), 1);  // player: none
}

TEST_F(MeshCollisionTest, TheMaskAndTheEntityFlagSwitchTestsOff)
{
    MeshTemplate* meshTemplate = MakeQuads({{0, -1, 1}});
    MeshEntity* mesh = Place(meshTemplate);
    const char* const losMask = "LOS mask";
    ASSERT_TRUE(meshTemplate->GetClassDescriptor()->FindProperty(losMask));
    meshTemplate->GetClassDescriptor()->FindProperty(losMask)->FromString(
        static_cast<RTTIPropertiesBase*>(meshTemplate), "6");
    // The mask is 6, binary 110. Query mask 2 (010) shares a bit with it and skips the mesh, while
    // 1 (001) shares none and the mesh is tested. The value is read at query time, as it was set
    // after the entity was made.
    EXPECT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1), 0, 2), 1);
    EXPECT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1), 0, 1), 0);
    // Switches the tests off for this entity whatever the masks say: the query below passes mask
    // 0.
    mesh->RaiseFlag(ENTITYFLAG_DISABLE_LOS, false);
    EXPECT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1)), 1);
}

TEST_F(MeshCollisionTest, PartsWithoutCollisionAreSkippedOnlyWhenAsked)
{
    MeshTemplate* meshTemplate = MakeQuads({{0, -1, 1}});
    // GetPreset hands out a const preset; the cast lets the test change the material of geometry
    // that is already in use.
    const_cast<MeshPreset&>(meshTemplate->GetGeometry()->GetPreset(0)).materials[0].flags = MESHMATERIAL_NO_COLLISION;
    MeshEntity* mesh = Place(meshTemplate);
    // The material's flag alone changes nothing. The part is skipped only when the query asks for
    // it as well.
    EXPECT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1)), 0);
    EXPECT_EQ(Ray(mesh, Vector(0, 0, -5, 1), Vector(0, 0, 5, 1), LOSFLAG_ALLOWCOLLISIONDISABLE), 1);
}

TEST_F(MeshCollisionTest, CharacterContactsFollowThePlayerCollisionType)
{
    // Sets the source that GetCharacterContactSource returns to everyone, which is why the test
    // resets it to null at its end.
    InstallMeshCharacterContacts();
    MeshTemplate* meshTemplate = MakeQuads({{5, -1, 1}, {6, -1, 1}});
    Matrix moved = Matrix::ONE;
    moved.v[3] = Vector(10, 0, 0, 1);
    MeshEntity* mesh = Place(meshTemplate, moved);
    CharacterContactSource* source = GetCharacterContactSource();
    ASSERT_NE(source, nullptr);

    // Faces: both quads' triangles, placed in the world.
    DynArray<CharacterTriangle> triangles;
    ASSERT_TRUE(source->AppendTriangles(mesh, triangles));
    // Two quads of two triangles each. The corners below lie at x 10 - 1 and 10 + 1, small whole
    // numbers that floats hold exactly, so plain comparison works.
    ASSERT_EQ(triangles.Count(), 4);
    for (const CharacterTriangle& triangle : triangles)
        for (const Vector& corner : triangle.corners) {
            EXPECT_TRUE(corner.x == 9.0f || corner.x == 11.0f);
            EXPECT_TRUE(corner.z == 5.0f || corner.z == 6.0f);
        }
    // A part without collision gives none of its faces.
    const_cast<MeshPreset&>(meshTemplate->GetGeometry()->GetPreset(0)).materials[0].flags = MESHMATERIAL_NO_COLLISION;
    // AppendTriangles adds to the array, so it has to be emptied before each count.
    triangles.Clear();
    // True with no triangles: the mesh does take part in contacts but has no face to give. False
    // is kept for a player type of none, as the last case shows.
    EXPECT_TRUE(source->AppendTriangles(mesh, triangles));
    EXPECT_EQ(triangles.Count(), 0);

    // Box: the twelve triangles of the collision box; none: nothing at all.
    meshTemplate->SetCollisionTypes(MESHCOLLISION_BOX, MESHCOLLISION_BOX, MESHCOLLISION_BOX);
    triangles.Clear();
    EXPECT_TRUE(source->AppendTriangles(mesh, triangles));
    // Six sides of two triangles. The material still carries its no-collision flag, which does not
    // affect the box.
    EXPECT_EQ(triangles.Count(), 12);
    // Only the player type is none now; the boxes left for the other two queries must not be used
    // for characters.
    meshTemplate->SetCollisionTypes(MESHCOLLISION_NONE, MESHCOLLISION_BOX, MESHCOLLISION_BOX);
    triangles.Clear();
    EXPECT_FALSE(source->AppendTriangles(mesh, triangles));
    EXPECT_EQ(triangles.Count(), 0);
    SetCharacterContactSource(nullptr);
}

TEST_F(MeshCollisionTest, ASkinnedMeshIsTestedInItsPoseAndSkinnedOncePerStep)
{
    TestClock clock;
    // Skinned collision vertices are written to this buffer, so it needs room and an open step
    // before the first ray.
    gAnimationBuffer.Init(64 * 1024);
    gAnimationBuffer.NewStep();
    // A plate on a bone one unit up; a track moves the bone 3 units right.
    BuiltMesh built;
    std::string error;
    ASSERT_TRUE(BuildMeshFromSource(R"({
      "subobjects": [{"name": "Plate", "bone": true, "translation": [0, 1, 0]}],
      "nodes": [{"name": "root", "first": "Plate", "count": 1}],
      "parts": [{"shape": "box", "size": [1, 1, 0.2], "subobject": "Plate"}]})",
                                    "plate", built, error))
        << error;
    auto* meshTemplate = new MeshTemplate();
    ApplyMeshToTemplate(built, *meshTemplate);
    meshTemplate->SetCollisionTypes(MESHCOLLISION_FACE, MESHCOLLISION_FACE, MESHCOLLISION_FACE);
    MeshEntity* mesh = Place(meshTemplate);
    // The key's translation adds to the bone's rest offset: (0, 1, 0) and (3, 0, 0) put the
    // plate's centre at (3, 1, 0).
    const auto slide = MakeAnimation("Slide", {{"Plate", {}, {{0.0f, Vector(3, 0, 0, 0)}}, {}}});
    meshTemplate->SetAnimationResourcesForTools({slide.get()});
    DynArray<MeshTemplateAnimationDefinition> definitions;
    definitions.Add(MeshTemplateAnimationDefinition("Slide", "Slide", 1.0f));
    meshTemplate->SetAnimations(definitions);
    AnimationParams params;
    // Without an attack time the track has its full weight from the start, so the plate is at its
    // new place without stepping the clock.
    params.attackTime = 0.0f;
    ASSERT_TRUE(mesh->StartAnimation("root", "Slide", &params));
    // Evaluates the animation, so the rays below meet the moved pose.
    mesh->UpdateMountedObjects();

    EXPECT_EQ(Ray(mesh, Vector(0, 1, -5, 1), Vector(0, 1, 5, 1)), 1);  // the rest pose is empty now
    // The plate now covers x 2.5 to 3.5. It is 0.2 thick, so its front lies at z -0.1.
    ASSERT_EQ(Ray(mesh, Vector(3, 1, -5, 1), Vector(3, 1, 5, 1)), 0);
    EXPECT_TRUE(Near(hit_.point, Vector(3, 1, -0.1f, 1)));
    const uint32_t used = gAnimationBuffer.GetOffset();
    EXPECT_GT(used, 0u);
    EXPECT_EQ(Ray(mesh, Vector(3, 1, -5, 1), Vector(3, 1, 5, 1)), 0);
    EXPECT_EQ(gAnimationBuffer.GetOffset(), used);  // the second test used the cached copy
    // The new step starts the buffer over and makes the cached copy stale. Ending at the same
    // offset therefore means that one copy of the same size was written again.
    gAnimationBuffer.NewStep();
    EXPECT_EQ(Ray(mesh, Vector(3, 1, -5, 1), Vector(3, 1, 5, 1)), 0);
    EXPECT_EQ(gAnimationBuffer.GetOffset(), used);  // skinned again in the new step
    // The template outlives the local animation handle, so its reference is taken away before the
    // handle goes.
    meshTemplate->SetAnimationResourcesForTools({});
    gAnimationBuffer.Release();
}

}  // namespace
