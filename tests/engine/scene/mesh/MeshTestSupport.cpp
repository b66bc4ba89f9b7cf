/*
 * Builds the in-memory fixtures for mesh tests and checks their results. Key lists are encoded
 * into an animation resource whose handle, on release, passes it to a gtest listener that deletes
 * it at the test's end. Game time moves only when a test steps the installed manual clock. Tests
 * can push points through a palette entry and compare the results lane by lane.
 */
#include "engine/scene/mesh/MeshTestSupport.h"

#include "core/math/Quaternion.h"

#include <cmath>
#include <sstream>

namespace meshtest {

Matrix Then(const Matrix& first, const Matrix& second)
{
    Matrix out;
    // The matrix applied last goes in as the left operand, hence the swapped order.
    Matrix::Multiply(out, second, first);
    return out;
}

Matrix Translation(float x, float y, float z)
{
    Matrix m;
    m.LoadTranslation(x, y, z);
    return m;
}

Vector RotationZ(float degrees)
{
    Quaternion q;
    q.LoadZRotation(degrees);
    // Packed into a Vector because rotation keys share that value type with translations and
    // scales.
    return Vector(q.x, q.y, q.z, q.w);
}

MeshHierarchy MakeTwoBoneArm()
{
    MeshHierarchy hierarchy;
    hierarchy.Resize(2, 2);
    hierarchy.Subobject(0).name = "Root";
    hierarchy.Subobject(0).parent = MeshHierarchy::kNoParent;
    hierarchy.Subobject(0).bone = 0;
    hierarchy.Subobject(1).name = "Arm";
    hierarchy.Subobject(1).parent = 0;
    hierarchy.Subobject(1).bone = 1;
    hierarchy.RestMatrix(1) = Translation(0, 1, 0);
    // Undoes the rest offset: at rest (0, 1, 0) goes to the origin and back to (0, 1, 0), so the
    // unposed arm leaves points in place.
    hierarchy.InverseBindMatrix(1) = Translation(0, -1, 0);
    DynArray<MeshNode> nodes;
    MeshNode root;
    root.name = "root";
    root.first = 0;
    root.count = 2;
    nodes.Add(root);
    hierarchy.SetNodes(nodes);
    return hierarchy;
}

namespace {

// Animations handed back by finished handles, deleted when their test has
// ended (gtest reports the end after the fixture is destroyed).
class AnimationGraveyard : public ::testing::EmptyTestEventListener {
public:
    static AnimationGraveyard& Get()
    {
        // The initializer runs once, so the listener is appended a single time however many
        // animations are made.
        static AnimationGraveyard* graveyard = [] {
            auto* made = new AnimationGraveyard;
            ::testing::UnitTest::GetInstance()->listeners().Append(made);  // gtest owns it from here
            return made;
        }();
        return *graveyard;
    }
    void Bury(AnimationResource* animation) { buried_.push_back(animation); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (AnimationResource* animation : buried_)
            delete animation;
        // Without this the next test's end would delete the same pointers again.
        buried_.clear();
    }

private:
    std::vector<AnimationResource*> buried_;
};

}  // namespace

void DeleteAfterTest::operator()(AnimationResource* animation) const
{
    AnimationGraveyard::Get().Bury(animation);
}

AnimationHandle MakeAnimation(const std::string& name, const std::vector<ChannelKeys>& channels)
{
    // Registers the listener before any handle exists, so it is in place when this test ends.
    AnimationGraveyard::Get();
    DynArray<AnimationSourceChannel> source;
    for (const ChannelKeys& keys : channels) {
        AnimationSourceChannel& channel = source.AddDefault();
        channel.name = keys.name.c_str();
        for (const auto& [time, value] : keys.rotations)
            channel.keys[ANIMATIONKEY_ROTATION].Add(AnimationSourceKey{time, value});
        for (const auto& [time, value] : keys.translations)
            channel.keys[ANIMATIONKEY_TRANSLATION].Add(AnimationSourceKey{time, value});
        for (const auto& [time, value] : keys.scales)
            channel.keys[ANIMATIONKEY_SCALE].Add(AnimationSourceKey{time, value});
    }
    AnimationData data;
    // A failed encode marks the test failed but does not stop it; the resource is still returned.
    EXPECT_TRUE(EncodeAnimation(source, data));
    AnimationHandle resource(new AnimationResource(name.c_str()));
    resource->SetData(data);
    return resource;
}

TestClock::TestClock()
{
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, &clock_);
    AnimationClocks::NextFrame();
}

TestClock::~TestClock()
{
    // clock_ is about to be destroyed, so the registration must not outlive it.
    AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, nullptr);
}

void TestClock::Step(float seconds)
{
    // Advance comes first so the new frame starts at the moved time.
    clock_.Advance(seconds);
    AnimationClocks::NextFrame();
}

Vector Skin(const Matrix3x4& bone, const Vector& point)
{
    // w is forced to 1 so each row's translation counts: row (1, 0, 0, 2) takes x = 3 to 5.
    const Vector p(point.x, point.y, point.z, 1.0f);
    return Vector(bone.v[0].Dot4(p), bone.v[1].Dot4(p), bone.v[2].Dot4(p), 1.0f);
}

::testing::AssertionResult Near(const Vector& a, const Vector& b, float tolerance)
{
    for (int lane = 0; lane < 4; ++lane) {
        // Absolute difference per lane, w included; one equal to the tolerance passes. A
        // quaternion and its negation do not match.
        if (std::fabs(a[lane] - b[lane]) > tolerance) {
            std::ostringstream text;
            text << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") differs from (" << b.x << ", " << b.y
                 << ", " << b.z << ", " << b.w << ")";
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace meshtest
