#pragma once
// GraphRenderingContext: the render object of a road graph - the entity render
// object's snapshot plus the road band (GraphGeometry) and the look of the
// graph's template: band width, texture repeat, the three "Graph" programs,
// the texture and the blend mode.
//
// Model. The band is drawn instanced: three buffers shared by every graph
// hold one quad per straight piece (32 instances), one strip of 63 steps per
// curved piece (8 instances) and one triangle per arrow (32 instances); each
// vertex carries (parameter along the piece, side -0.5 or 0.5, instance
// index), and the pieces themselves go to the program's "ControlPoints"
// uniform in batches (GraphGeometry.h gives their records). The draw pass
// draws the straight and curved pieces; the arrow buffer and program are
// prepared for an editor view, which the game does not draw.
//
// Threads: built on the application thread inside GraphEntity's
// CreateRenderingContext, which hands the geometry over; from then on owned
// by the render thread, which frees the geometry with the object. The shared
// buffers belong to the render thread: the renderer creates them at start-up
// and resume (CreateSharedBuffers) and destroys them at pause and shut-down
// (DestroySharedBuffers); a draw that finds none creates them itself.

#include "scene/EntityRenderingContext.h"
#include "scene/roads/GraphGeometry.h"

#include <cstdint>

class GLIndexBuffer;
class GLVertexBuffer;
class GraphEntity;
class LinkedShaderProgram;
class TextureResource;
class TovrinRenderer;

// The three programs of a graph, in the order the template loads them.
enum GraphProgram : int {
    GRAPHPROGRAM_STRAIGHT = 0,
    GRAPHPROGRAM_CURVE = 1,
    GRAPHPROGRAM_ARROW = 2,
    GRAPHPROGRAM_COUNT = 3,
};

// Draw flag bit: the band is drawn in (2, 2, 2, 2) instead of the template colour.
constexpr uint32_t kGraphDrawHighlighted = 2;

class GraphRenderingContext : public EntityRenderingContext {
public:
    // Pieces per draw call: the "ControlPoints" arrays hold 64 and 32 vectors.
    static constexpr uint32_t kStraightInstances = 32;
    static constexpr uint32_t kCurveInstances = 8;
    static constexpr uint32_t kArrowInstances = 32;
    static constexpr uint32_t kCurveSteps = 63;

    // Application thread. Takes the geometry (may be null). Without a graph
    // template the geometry is freed at once and the object draws nothing.
    GraphRenderingContext(uint32_t id, GraphEntity* entity, uint32_t constructionFlags, GraphGeometry* geometry);
    // Frees the geometry and gives back the programs and the texture.
    ~GraphRenderingContext() override;

    // --- drawing (render thread) ---------------------------------------------------------
    // passData: the pass colour (a Vector), or null for white. Nothing
    // without geometry or before the programs are linked.
    void Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passArgumentA,
              uint32_t passArgumentB) override;

    // --- the shared buffers (render thread) ------------------------------------------------
    static void CreateSharedBuffers(TovrinRenderer& renderer);
    static void DestroySharedBuffers();
    static bool HasSharedBuffers();

    // --- state (render thread once constructed) ---------------------------------------------
    const GraphGeometry* GetGeometry() const { return geometry_; }
    float GetWidth() const { return width_; }
    float GetInverseMappingSize() const { return inverseMappingSize_; }
    uint32_t GetBlendMode() const { return blendMode_; }
    LinkedShaderProgram* GetProgram(int which) const { return programs_[which]; }

private:
    // Uploads the records of each batch and draws it; false when the program
    // is not usable.
    bool DrawPieces(TovrinRenderer& renderer, LinkedShaderProgram* program, const GLVertexBuffer* vertices,
                    const GLIndexBuffer* indices, const Vector* records, uint32_t pieceCount, uint32_t vectorsPerPiece,
                    uint32_t piecesPerBatch, uint32_t verticesPerPiece, uint32_t trianglesPerPiece,
                    const Matrix& matrix, const Vector& color) const;

    GraphGeometry* geometry_ = nullptr;
    float width_ = 1.0f;
    float inverseMappingSize_ = 0.0f;
    LinkedShaderProgram* programs_[GRAPHPROGRAM_COUNT] = {};
    TextureResource* texture_ = nullptr;
    uint32_t blendMode_ = 0;
};
