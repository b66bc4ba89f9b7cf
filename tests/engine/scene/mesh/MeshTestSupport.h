#pragma once
// Shared pieces of the mesh tests: hierarchies and animations made in
// memory, a manual game clock, and skinning of a point by a palette entry.

#include "core/animation/AnimationResource.h"
#include "core/math/Matrix.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/mesh/MeshHierarchy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace meshtest {

// first x second: a point goes through first, then second.
Matrix Then(const Matrix& first, const Matrix& second);
Matrix Translation(float x, float y, float z);
Vector RotationZ(float degrees);  // as a quaternion's x, y, z, w

// The two-bone arm: subobject 0 "Root" (bone 0, at the origin), subobject 1
// "Arm" (bone 1, one unit up, child of Root), one node "root" over both.
MeshHierarchy MakeTwoBoneArm();

// An animation resource whose data is made here. Keys are (time, value).
struct ChannelKeys {
    std::string name;
    std::vector<std::pair<float, Vector>> rotations;
    std::vector<std::pair<float, Vector>> translations;
    std::vector<std::pair<float, Vector>> scales;
};
// Tracks reference their animation until their controller goes, which is
// after the test body's locals and the fixture's later members: the handle
// deletes the animation only once the whole test has ended.
struct DeleteAfterTest {
    void operator()(AnimationResource* animation) const;
};
using AnimationHandle = std::unique_ptr<AnimationResource, DeleteAfterTest>;
AnimationHandle MakeAnimation(const std::string& name, const std::vector<ChannelKeys>& channels);

// The game clock of the tests: installed while alive.
class TestClock {
public:
    TestClock();
    ~TestClock();
    // Moves the clock on and starts a new engine frame.
    void Step(float seconds);
    ManualAnimationClock& Clock() { return clock_; }

private:
    ManualAnimationClock clock_;
};

// A point skinned by one palette entry (three rows of x, y, z, translation).
Vector Skin(const Matrix3x4& bone, const Vector& point);

::testing::AssertionResult Near(const Vector& a, const Vector& b, float tolerance = 1e-3f);

}  // namespace meshtest
