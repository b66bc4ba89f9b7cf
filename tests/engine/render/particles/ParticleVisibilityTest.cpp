// Which particles leave no mark: the colour and size the "Particle" vertex
// shader works out from an age fraction, known to be exactly zero where the
// blend mode, the depth and stencil writes and the alpha test make that
// invisible; a particle that is merely faint is kept.

#include "render/particles/ParticleVisibility.h"
#include "render/GLStateCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct VisibilityCase {
    const char* name;
    Vector lateColor;   // nodes 2 and 3
    float lateSize;     // nodes 2 and 3
    Vector firstColor;  // node 0
    Vector constant;    // the program's constant colour
    uint32_t blendMode;
    bool writes;  // depth or stencil
    float alphaTest;
    float fraction;
    bool leavesNoMark;
};

constexpr float kFaint = 1.0f / 255.0f;
const Vector kWhite(1, 1, 1, 1);
const Vector kClear(1, 0.5f, 0.25f, 0);

// Node times 0, 0.2, 0.6, 1 (segment reciprocals 5, 2.5, 2.5); node 1 is
// opaque white of size 1.
const VisibilityCase kCases[] = {
    {"alpha blending past the fade", kClear, 1, kWhite, kWhite, BLENDMODE_ALPHA, false, 0, 0.8f, true},
    {"alpha blending at death", kClear, 1, kWhite, kWhite, BLENDMODE_ALPHA, false, 0, 1.0f, true},
    {"alpha blending after death (clamped)", kClear, 1, kWhite, kWhite, BLENDMODE_ALPHA, false, 0, 1.5f, true},
    {"alpha blending while fading", kClear, 1, kWhite, kWhite, BLENDMODE_ALPHA, false, 0, 0.5f, false},
    {"alpha blending, a faint alpha left", Vector(1, 1, 1, kFaint), 1, kWhite, kWhite, BLENDMODE_ALPHA, false, 0, 0.8f,
     false},
    {"alpha blending, depth written", kClear, 1, kWhite, kWhite, BLENDMODE_ALPHA, true, 0, 0.8f, false},
    {"alpha blending, depth written, alpha test discards", kClear, 1, kWhite, kWhite, BLENDMODE_ALPHA, true,
     1.0f / 512.0f, 0.8f, true},
    {"alpha test keeping low alpha", kClear, 1, kWhite, kWhite, BLENDMODE_NONE, false, -0.5f, 0.8f, false},
    {"additive with alpha past the fade", kClear, 1, kWhite, kWhite, BLENDMODE_ADD_ALPHA, false, 0, 0.7f, true},
    {"additive, alpha gone but a dim red left", Vector(kFaint, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_ADD, false, 0,
     0.8f, false},
    {"additive, all gone", Vector(0, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_ADD, false, 0, 0.8f, true},
    {"additive, the constant colour black and clear", kWhite, 1, kWhite, Vector(0, 0, 0, 0), BLENDMODE_ADD, false, 0,
     0.3f, true},
    {"inverse multiply, all gone", Vector(0, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_MODULATE_INV, false, 0, 0.8f, true},
    {"multiply by black darkens", Vector(0, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_MODULATE, false, 0, 0.8f, false},
    {"opaque black draws", Vector(0, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_NONE, false, 0, 0.8f, false},
    {"subtractive nothing still draws", Vector(0, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_SUBTRACT, false, 0, 0.8f,
     false},
    {"minimum with black draws", Vector(0, 0, 0, 0), 1, kWhite, kWhite, BLENDMODE_MIN, false, 0, 0.8f, false},
    {"inverse alpha with alpha gone draws", kClear, 1, kWhite, kWhite, BLENDMODE_INV_ALPHA, false, 0, 0.8f, false},
    {"the constant colour clear", kWhite, 1, kWhite, kClear, BLENDMODE_ALPHA, false, 0, 0.3f, true},
    {"born clear, at birth", kWhite, 1, kClear, kWhite, BLENDMODE_ALPHA, false, 0, 0.0f, true},
    {"born clear, before birth (clamped)", kWhite, 1, kClear, kWhite, BLENDMODE_ALPHA, false, 0, -0.2f, true},
    {"born clear, just after birth", kWhite, 1, kClear, kWhite, BLENDMODE_ALPHA, false, 0, 0.01f, false},
    {"shrunk to nothing, opaque, depth written", kWhite, 0, kWhite, kWhite, BLENDMODE_NONE, true, 0, 0.8f, true},
    {"shrinking", kWhite, 0, kWhite, kWhite, BLENDMODE_NONE, true, 0, 0.5f, false},
    {"a tiny size left", kWhite, 1.0e-6f, kWhite, kWhite, BLENDMODE_NONE, false, 0, 0.8f, false},
    {"an age that is not a number", kClear, 0, kWhite, kWhite, BLENDMODE_ALPHA, false, 0,
     std::numeric_limits<float>::quiet_NaN(), false},
    {"a node colour that is not finite", Vector(0, 0, 0, std::numeric_limits<float>::infinity()), 1, kClear, kClear,
     BLENDMODE_ALPHA, false, 0, 0.8f, false},
};

TEST(ParticleVisibilityTest, AParticleIsLeftOutOnlyWhereItsSumIsExactlyNothing)
{
    for (const VisibilityCase& c : kCases) {
        Vector constants[12];
        constants[0] = Vector(0, 0.2f, 0.6f, 1);
        constants[1] = c.firstColor;
        constants[2] = kWhite;
        constants[3] = constants[4] = c.lateColor;
        constants[5] = Vector(1, 1, c.lateSize, c.lateSize);
        constants[9] = Vector(1.0f / 0.2f, 1.0f / 0.4f, 1.0f / 0.4f, 1);
        const ParticleVisibility visibility(constants, c.constant, c.blendMode, c.writes, c.alphaTest);
        EXPECT_EQ(visibility.LeavesNoMark(c.fraction), c.leavesNoMark) << c.name;
    }
}

// Between two nodes whose values fall to zero the mix is never taken for
// zero before its position reaches the end exactly: every fraction short of
// node 2 keeps the particle, every one from it on leaves it out.
TEST(ParticleVisibilityTest, TheCutStartsWhereTheShaderReachesTheFadedNode)
{
    Vector constants[12];
    constants[0] = Vector(0, 0.25f, 0.75f, 1);
    constants[1] = constants[2] = kWhite;
    constants[3] = constants[4] = kClear;
    constants[5] = Vector(1, 1, 1, 1);
    constants[9] = Vector(4, 2, 4, 1);
    const ParticleVisibility visibility(constants, kWhite, BLENDMODE_ADD_ALPHA, false, 0);
    for (float fraction = 0.7f; fraction < 0.8f; fraction = std::nextafter(fraction, 1.0f)) {
        const float reached = std::min(std::max((fraction - 0.25f) * 2.0f, 0.0f), 1.0f);
        ASSERT_EQ(visibility.LeavesNoMark(fraction), reached == 1.0f) << fraction;
    }
}

}  // namespace
