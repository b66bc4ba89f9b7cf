#pragma once
// The small static shapes the renderer's drawing routines share, created with
// the shared device buffers at every resume and released at every pause: the
// unit cube (corners of [0, 1]³) and the sphere (two poles and 16 meridians of
// 15 points), each with its line and triangle indices, and the unit and
// screen quads (x, y, z, u, v; 20-byte vertices).
//
// The vertex and index data are built by the functions below; the renderer
// makes buffers of them (render thread).

#include <cstdint>
#include <vector>

class GLIndexBuffer;
class GLVertexBuffer;

struct SharedShape {
    GLVertexBuffer* vertices = nullptr;
    GLIndexBuffer* lines = nullptr;  // line pairs
    GLIndexBuffer* triangles = nullptr;
    uint32_t lineCount = 0;
    uint32_t triangleCount = 0;
};

struct SharedShapeData {
    std::vector<float> vertices;  // 3 floats a vertex
    std::vector<uint16_t> lines;
    std::vector<uint16_t> triangles;
};

SharedShapeData BuildUnitCube();
SharedShapeData BuildSphere();
// Four vertices {x, y, z, u, v}: the unit quad (corners 0 to 1) and the
// screen quad (corners -1 to 1).
void BuildUnitQuad(float (&vertices)[20]);
void BuildScreenQuad(float (&vertices)[20]);
