#include "render/effects/DebugShapes.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kCirclePoints = 128;
constexpr float kPi = 3.14159265358979f;

void Push(SharedShapeData& shape, float x, float y, float z)
{
    shape.vertices.insert(shape.vertices.end(), {x, y, z});
}

float Angle(int i, int count)
{
    return 2.0f * kPi * float(i) / float(count);
}

}  // namespace

SharedShapeData BuildCone()
{
    SharedShapeData cone;
    Push(cone, 0, 0, 0);
    for (int i = 0; i < kCirclePoints; ++i)
        Push(cone, std::cos(Angle(i, kCirclePoints)), std::sin(Angle(i, kCirclePoints)), 1);
    Push(cone, 0, 0, 1);
    for (int i = 1; i <= kCirclePoints; ++i) {
        const uint16_t next = uint16_t(i % kCirclePoints + 1);
        cone.triangles.insert(cone.triangles.end(), {0, uint16_t(i), next, uint16_t(i), 129, next});
    }
    return cone;
}

SharedShapeData BuildThreeCircles()
{
    SharedShapeData circles;
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < kCirclePoints; ++i) {
            const float c = std::cos(Angle(i, kCirclePoints)), s = std::sin(Angle(i, kCirclePoints));
            if (plane == 0)
                Push(circles, c, 0, s);
            else if (plane == 1)
                Push(circles, 0, c, s);
            else
                Push(circles, c, s, 0);
        }
        const int base = plane * kCirclePoints;
        for (int i = 0; i < kCirclePoints; ++i)
            circles.lines.insert(circles.lines.end(), {uint16_t(base + i), uint16_t(base + (i + 1) % kCirclePoints)});
    }
    return circles;
}

SharedShapeData BuildSpotGizmo()
{
    constexpr int kPairs = 8;
    SharedShapeData spot;
    Push(spot, 0, 0, 0);
    for (int i = 0; i < kCirclePoints; ++i)
        Push(spot, std::cos(Angle(i, kCirclePoints)), std::sin(Angle(i, kCirclePoints)), 1);
    for (int k = 0; k < kPairs; ++k) {
        const float c = 0.1f * std::cos(Angle(k, kPairs)), s = 0.1f * std::sin(Angle(k, kPairs));
        Push(spot, c, s, 0);
        Push(spot, c, s, -0.1f);
    }
    for (int i = 0; i < kCirclePoints; ++i)
        spot.lines.insert(spot.lines.end(), {uint16_t(1 + i), uint16_t(1 + (i + 1) % kCirclePoints)});
    for (int i = 1; i <= kCirclePoints; i += 8)
        spot.lines.insert(spot.lines.end(), {0, uint16_t(i)});
    auto pair = [](int k, int end) { return uint16_t(1 + kCirclePoints + 2 * (k % kPairs) + end); };
    for (int k = 0; k < kPairs; ++k)
        spot.lines.insert(spot.lines.end(),
                          {pair(k, 0), pair(k, 1), pair(k, 0), pair(k + 1, 0), pair(k, 1), pair(k + 1, 1)});
    return spot;
}

SharedShapeData BuildCylinder()
{
    SharedShapeData cylinder;
    for (int i = 0; i < kCirclePoints; ++i) {
        const float c = std::cos(Angle(i, kCirclePoints)), s = std::sin(Angle(i, kCirclePoints));
        Push(cylinder, c, s, -1);
        Push(cylinder, c, s, 1);
    }
    Push(cylinder, 0, 0, -1);
    Push(cylinder, 0, 0, 1);
    for (int i = 0; i < kCirclePoints; ++i) {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * i + 1);
        const uint16_t nextA = uint16_t(2 * ((i + 1) % kCirclePoints)), nextB = uint16_t(nextA + 1);
        if (i % 8 == 0)
            cylinder.lines.insert(cylinder.lines.end(), {a, b});
        cylinder.lines.insert(cylinder.lines.end(), {a, nextA, b, nextB});
        cylinder.triangles.insert(cylinder.triangles.end(),
                                  {a, b, nextA, nextA, b, nextB, a, nextA, 256, b, 257, nextB});
    }
    return cylinder;
}

SharedShapeData BuildFlagMarker()
{
    constexpr int kSides = 32;
    SharedShapeData flag;
    Push(flag, 0, 0, 0);
    for (int i = 0; i < kSides; ++i) {
        const float c = std::cos(Angle(i, kSides)), s = std::sin(Angle(i, kSides));
        Push(flag, 1.5f * c, 0, 1.5f * s);
        Push(flag, 0.01f * c, 0.9f, 0.01f * s);
        Push(flag, 0.01f * c, 4.8f, 0.01f * s);
    }
    Push(flag, 0, 4.8f, 0);
    Push(flag, 0, 3.0f, 0);
    Push(flag, 0, 4.8f, 0);
    Push(flag, 0, 3.9f, 1.95f);
    for (int i = 0; i < kSides; ++i) {
        const int j = (i + 1) % kSides;
        const uint16_t foot = uint16_t(3 * i + 1), pole = uint16_t(3 * i + 2), top = uint16_t(3 * i + 3);
        const uint16_t nextFoot = uint16_t(3 * j + 1), nextPole = uint16_t(3 * j + 2), nextTop = uint16_t(3 * j + 3);
        flag.triangles.insert(flag.triangles.end(), {0, foot, nextFoot, foot, pole, nextPole, foot, nextPole, nextFoot,
                                                     pole, top, nextTop, pole, nextTop, nextPole, nextTop, top, 97});
    }
    flag.triangles.insert(flag.triangles.end(), {98, 99, 100, 98, 100, 99});
    return flag;
}

SharedShapeData BuildAxesGizmo()
{
    struct Arrow {
        uint32_t color;
        float points[4][3];
    };
    static const Arrow kArrows[3] = {
        {0xFFFF0000u, {{0, 0, 0}, {1, 0, 0}, {0.8f, 0, 0.2f}, {0.8f, 0, -0.2f}}},         // X, red
        {0xFF0000FFu, {{0, 0, 0}, {0, 0, 1}, {0.2f, 0, 0.8f}, {-0.2f, 0, 0.8f}}},         // Z, blue
        {0xFF00FF00u, {{0, 0, 0}, {0, 1, 0}, {0.2f, 0.8f, 0.2f}, {-0.2f, 0.8f, -0.2f}}},  // Y, green
    };
    SharedShapeData axes;
    for (const Arrow& arrow : kArrows) {
        float color;
        std::memcpy(&color, &arrow.color, sizeof(color));
        for (const auto& point : arrow.points)
            axes.vertices.insert(axes.vertices.end(), {point[0], point[1], point[2], color});
    }
    for (uint16_t base = 0; base < 12; base = uint16_t(base + 4))
        axes.lines.insert(axes.lines.end(), {base, uint16_t(base + 1), uint16_t(base + 1), uint16_t(base + 2),
                                             uint16_t(base + 1), uint16_t(base + 3)});
    return axes;
}

SharedShapeData BuildRamp()
{
    SharedShapeData ramp;
    ramp.vertices.reserve(1024 * 12);
    for (int i = 0; i < 1024; ++i) {
        const float f = float(i);
        ramp.vertices.insert(ramp.vertices.end(), {f, 0, 0, f, 0, 1024, 0, 0, f, 1023, 0, f});
    }
    return ramp;
}

SharedShapeData BuildGradient()
{
    SharedShapeData gradient;
    for (int i = 0; i < 64; ++i) {
        const float level = float(i) / 63.0f;
        gradient.vertices.insert(gradient.vertices.end(), {level, level, level});
    }
    return gradient;
}
