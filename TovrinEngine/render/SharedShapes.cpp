/*
 * Computes shape geometry without keeping any state: the cube and sphere come back as vertex and
 * index lists, while the quads fill an array the caller owns.
 */
#include "render/SharedShapes.h"

#include <cmath>

SharedShapeData BuildUnitCube()
{
    SharedShapeData cube;
    // Bits 2, 1 and 0 of the corner number give x, y and z, so corner 6 (binary 110) is (1, 1, 0);
    // the index lists below depend on this numbering.
    for (int corner = 0; corner < 8; ++corner) {
        cube.vertices.push_back(float((corner >> 2) & 1));
        cube.vertices.push_back(float((corner >> 1) & 1));
        cube.vertices.push_back(float(corner & 1));
    }
    cube.triangles = {0, 1, 2, 1, 3, 2, 1, 5, 3, 5, 7, 3, 5, 4, 7, 4, 6, 7,
                      0, 2, 4, 2, 6, 4, 2, 3, 7, 2, 7, 6, 0, 4, 1, 4, 5, 1};
    cube.lines = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    return cube;
}

SharedShapeData BuildSphere()
{
    constexpr int kMeridians = 16;
    constexpr int kPoints = 15;
    const float pi = 3.14159265358979f;
    SharedShapeData sphere;
    sphere.vertices = {0, -1, 0, 0, 1, 0};
    for (int i = 0; i < kMeridians; ++i) {
        const float theta = 2.0f * pi * float(i) / float(kMeridians);
        for (int j = 0; j < kPoints; ++j) {
            // Latitudes are a sixteenth of pi apart and leave out the poles: j = 0 is -78.75
            // degrees, j = 7 the equator and j = 14 is 78.75.
            const float y = std::sin((float(j + 1) / 16.0f - 0.5f) * pi);
            const float r = std::sqrt(1.0f - y * y);
            sphere.vertices.push_back(r * std::cos(theta));
            sphere.vertices.push_back(y);
            sphere.vertices.push_back(r * std::sin(theta));
        }
    }
    // The poles hold indices 0 and 1, so meridians start at 2. The modulo joins meridian 16 to
    // meridian 0; the largest index is 2 + 15 * 15 + 14 = 241.
    auto point = [](int meridian, int j) { return uint16_t(2 + (meridian % kMeridians) * kPoints + j); };
    for (int i = 0; i < kMeridians; ++i) {
        sphere.lines.insert(sphere.lines.end(), {0, point(i, 0)});
        for (int j = 0; j + 1 < kPoints; ++j)
            sphere.lines.insert(sphere.lines.end(), {point(i, j), point(i, j + 1)});
        sphere.lines.insert(sphere.lines.end(), {point(i, kPoints - 1), 1});
        for (int j = 0; j < kPoints; ++j)
            sphere.lines.insert(sphere.lines.end(), {point(i, j), point(i + 1, j)});
        // A fan triangle at each pole and two per band towards the next meridian.
        sphere.triangles.insert(sphere.triangles.end(), {0, point(i + 1, 0), point(i, 0)});
        for (int j = 0; j + 1 < kPoints; ++j)
            sphere.triangles.insert(sphere.triangles.end(), {point(i, j), point(i + 1, j), point(i + 1, j + 1),
                                                             point(i, j), point(i + 1, j + 1), point(i, j + 1)});
        sphere.triangles.insert(sphere.triangles.end(), {1, point(i, kPoints - 1), point(i + 1, kPoints - 1)});
    }
    return sphere;
}

void BuildUnitQuad(float (&vertices)[20])
{
    // The corners run round the edge from the top left, which suits a triangle fan, not a strip.
    const float quad[20] = {0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        vertices[i] = quad[i];
}

void BuildScreenQuad(float (&vertices)[20])
{
    const float quad[20] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, -1, 0, 1, 0, -1, -1, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        vertices[i] = quad[i];
}
