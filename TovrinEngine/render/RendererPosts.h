#pragma once
// RendererPosts: what the scene's entities and templates post to the
// renderer for themselves - their debug shapes and the sector grid's floor -
// as an interface of the renderer (TovrinRenderer is one). The scene reaches
// the renderer through it, so a program that only declares the scene's
// classes (the content tools register them for their schemas) links no
// renderer.
//
// Thread: the application thread posts; the renderer runs each post on its
// own thread, as TovrinRenderer's operations of the same names say.

#include <cstdint>

struct BoundingBox4;
struct Matrix;
struct Vector;

class RendererPosts {
public:
    virtual ~RendererPosts() = default;

    // The renderer of the program (TovrinRenderer::GetInstance), or null.
    static RendererPosts* GetInstance();
    // The same while its thread runs, else null (TovrinRenderer::GetRunningInstance).
    static RendererPosts* GetRunningInstance();

    // Whether the renderer's thread runs.
    virtual bool IsPosting() const = 0;
    virtual void SetSectorGridFloor(float height) = 0;
    virtual void DrawDebugBox(const BoundingBox4& box, const Matrix& matrix, const Vector& color) = 0;
    virtual void DrawDebugSphere(const Matrix& matrix, const Vector& color) = 0;
    virtual void DrawDebugMarker(const Matrix& matrix, uint8_t flag) = 0;
    virtual void DrawDebugFlag(const Matrix& matrix, const Vector& color, uint8_t flag) = 0;

protected:
    // The renderer enters itself when it is made and leaves when it goes
    // (only while it is still the one entered).
    static void Enter(RendererPosts* renderer);
    static void Leave(RendererPosts* renderer);
};
