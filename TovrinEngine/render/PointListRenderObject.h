#pragma once
// Two lists of points (x, y, z floats) held as vertex buffers on the render
// side: the engine's debug point list, which the character controller fills
// with its path. The application side posts the points; the render thread
// builds the buffers.
//
// Commands (RENDERTASK_OBJECT_COMMAND): 0 replaces the primary points and empties the secondary
// ones, 1 replaces the secondary points, 2 submits (no effect here). The
// points travel as a heap copy that the render side frees.

#include "render/GLResource.h"
#include "render/TovrinRendererObject.h"

#include "core/threads/CommandQueue.h"

#include <cstdint>

class TovrinRenderer;

class PointListRenderObject final : public TovrinRendererObject {
public:
    enum Command : uint32_t {
        COMMAND_SET_PRIMARY = 0,
        COMMAND_SET_SECONDARY = 1,
        COMMAND_SUBMIT = 2,
    };

    PointListRenderObject() = default;
    // Render thread (through Release).
    ~PointListRenderObject() override;

    // --- application thread -------------------------------------------------------
    // Copies count points of 3 floats; count 0 empties the secondary list.
    void SetSecondaryPoints(const float* points, uint32_t count);
    // Empties both lists and waits until the render thread has done so.
    void Clear();
    // Posted by the game render pass each frame.
    void Submit();

    // --- render thread ------------------------------------------------------------------
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    const GLVertexBuffer* GetPrimaryBuffer() const { return primary_; }
    uint32_t GetPrimaryCount() const { return primaryCount_; }
    const GLVertexBuffer* GetSecondaryBuffer() const { return secondary_; }
    uint32_t GetSecondaryCount() const { return secondaryCount_; }

private:
    void PostPoints(uint32_t command, const float* points, uint32_t count);
    void ReplaceBuffer(TovrinRenderer& renderer, GLVertexBuffer*& buffer, uint32_t& count, float* points,
                       uint32_t pointCount);

    GLVertexBuffer* primary_ = nullptr;
    uint32_t primaryCount_ = 0;
    GLVertexBuffer* secondary_ = nullptr;
    uint32_t secondaryCount_ = 0;
};
