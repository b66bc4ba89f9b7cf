#pragma once
// Postprocess (gPostprocess): the renderer's full-screen effects at the end of
// the scene. Built so far: the composition of the entity outlines.
//
// Outlines. The scene pass marks, per outlined object, the cells of a 40 x 24
// screen grid its projected bounding box covers (each cell holds the OR of
// the objects' outline kinds), then draws the objects' silhouettes into the
// outline target (one colour channel per outline group). At the end of the
// scene (RENDERTASK_APPLY_FULL_SCREEN_EFFECTS with bit 0) ComposeOutlines draws only the marked
// cells with the "OutlineComposition" program: where a silhouette's edge
// lies, the group's colour of the world outline parameters is added to the
// screen. RENDERTASK_CLEAR_OUTLINE_CELLS empties the grid.
//
// This renderer draws the scene straight to the screen: there is no scene
// colour texture, so glow, colour grading and the modal blur do not run.
//
// Render thread only.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"

#include <cstdint>

class GLVertexBuffer;
class GLVertexLayout;
class TovrinRenderer;

class Postprocess {
public:
    static constexpr int kGridColumns = 40;
    static constexpr int kGridRows = 24;
    static constexpr uint32_t kGridVertices = (kGridColumns + 1) * (kGridRows + 1);

    Postprocess() { ClearOutlineCells(); }

    // --- device data (resume, pause, shut-down) ----------------------------------------
    // The grid's vertex buffer (41 x 25 points in clip space) and its layout.
    void CreateDeviceData(TovrinRenderer& renderer);
    void ReleaseDeviceData();

    // --- the outline grid ----------------------------------------------------------------
    void ClearOutlineCells();
    // The cells the box under world covers on screen (the renderer's camera)
    // get the kinds; a box reaching behind the camera marks every cell.
    void MarkOutlineCells(const TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& world,
                          uint32_t kinds);
    // The triangles of the marked cells (six indices a cell).
    void BuildOutlineIndices();
    bool HasOutlineCells() const { return anyCell_ != 0; }
    uint8_t GetAnyCell() const { return anyCell_; }
    uint8_t GetCell(int column, int row) const { return cells_[row * kGridColumns + column]; }
    uint32_t GetMarkedCellCount() const { return markedCells_; }
    uint32_t GetIndexCount() const { return indexCount_; }

    // --- drawing -----------------------------------------------------------------------------
    // RENDERTASK_APPLY_FULL_SCREEN_EFFECTS: with bit 0, the outlines over the screen.
    void Render(TovrinRenderer& renderer, uint32_t flags);
    // The marked cells with the outline target's edges, additively.
    void ComposeOutlines(TovrinRenderer& renderer);

private:
    uint8_t anyCell_ = 0;
    uint8_t cells_[kGridColumns * kGridRows] = {};
    uint32_t markedCells_ = 0;
    uint32_t indexCount_ = 0;
    uint16_t indices_[kGridColumns * kGridRows * 6] = {};
    GLVertexBuffer* gridVertices_ = nullptr;
    GLVertexLayout* gridLayout_ = nullptr;
};

extern Postprocess gPostprocess;
