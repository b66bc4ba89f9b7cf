/*
 * Sets up and clears the shared entity manager around each scene test, creates entities in it, and
 * compares vectors and matrices element by element with a readable failure text.
 */
#include "SceneTestSupport.h"

#include "core/CoreClasses.h"
#include "scene/EntityLayers.h"
#include "scene/SceneClasses.h"

#include <cmath>

namespace scenetest {

void SceneTest::SetUp()
{
    // SetUp runs once per test in the same process, so both registration calls have to accept
    // being repeated.
    RegisterCoreClasses();
    RegisterSceneClasses();
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    template_ = Hold(new EntityTemplate);
    liveBefore_ = gEntityManager.GetLiveCount();
}

void SceneTest::TearDown()
{
    gEntityManager.SetGameHooks(nullptr);
    gEntityManager.SetReplicationObserver(nullptr);
    // The scene goes before the held references are released, so entities are destroyed while
    // their held templates still exist. The hooks and the observer are detached first and hear
    // nothing of this destruction.
    gEntityManager.DestroyScene();
    for (EntityTemplate* held : held_)
        held->ReleaseReference();
    held_.clear();
}

Entity* SceneTest::Make(Entity* parent, const char* name)
{
    return MakeFrom(template_, parent, name);
}

Entity* SceneTest::MakeFrom(EntityTemplate* entityTemplate, Entity* parent, const char* name, uint32_t flags)
{
    Entity* entity = gEntityManager.CreateEntity(entityTemplate, parent, Matrix::ONE, flags, nullptr);
    if (entity && name)
        entity->SetName(name);
    return entity;
}

::testing::AssertionResult VectorNear(const Vector& a, const Vector& b, float tolerance)
{
    for (int i = 0; i < 4; ++i) {
        // The negated comparison makes NaN fail: a difference of NaN is not <= tolerance, while a
        // plain "> tolerance" check would let it pass.
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
            const std::string left = a.ToString();
            const std::string right = b.ToString();
            return ::testing::AssertionFailure() << left << " differs from " << right;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatrixNear(const Matrix& a, const Matrix& b, float tolerance)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (!(std::fabs(a(row, column) - b(row, column)) <= tolerance))
                return ::testing::AssertionFailure() << "element [" << row << "][" << column << "] " << a(row, column)
                                                     << " differs from " << b(row, column);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace scenetest
