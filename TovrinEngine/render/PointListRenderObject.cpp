/*
 * Moves lists of 3-float points from the application thread into vertex buffers held on the render
 * side. The setters funnel into PostPoints, which copies the points to the heap and writes the
 * pointer and count behind an object command. HandleCommand reads them back in the same order,
 * rebuilds the buffers and frees the copy. The buffers and counts are changed in the handler and
 * the destructor, not by the posting calls, so a new list shows up once its command has run.
 */
#include "render/PointListRenderObject.h"

#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"

#include <cstring>

namespace {

constexpr uint32_t kPointBytes = 3 * sizeof(float);

}  // namespace

PointListRenderObject::~PointListRenderObject()
{
    TovrinRenderer::ReleaseBuffer(primary_);
    TovrinRenderer::ReleaseBuffer(secondary_);
}

void PointListRenderObject::PostPoints(uint32_t command, const float* points, uint32_t count)
{
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (!renderer)
        return;
    float* copy = nullptr;
    if (points && count) {
        size_t bytes = 0;
        // At 12 bytes a point the limit admits up to 178956970 points, which also keeps the 32-bit
        // product in ReplaceBuffer from wrapping.
        if (!MemoryCheckedMultiply(count, kPointBytes, bytes) || bytes > 0x7FFFFFFF) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "PointListRenderObject: %u points are too many", count);
            return;
        }
        copy = static_cast<float*>(MemoryAllocate(bytes));
        std::memcpy(copy, points, bytes);
    } else {
        count = 0;
    }
    // The payload size must match the two values written below. If the command cannot be opened,
    // no handler will ever free the copy, so it is freed here.
    if (!renderer->BeginObjectCommand(&PointListRenderObject::HandleCommand, command, this, kPointerBytes + 4)) {
        MemoryFree(copy);
        return;
    }
    renderer->WriteTaskValue(copy);
    renderer->WriteTaskValue(count);
}

void PointListRenderObject::SetSecondaryPoints(const float* points, uint32_t count)
{
    PostPoints(COMMAND_SET_SECONDARY, points, count);
}

void PointListRenderObject::Clear()
{
    // One command is enough: the handler empties the secondary list whenever the primary one is
    // replaced.
    PostPoints(COMMAND_SET_PRIMARY, nullptr, 0);
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        renderer->Flush(1);
}

void PointListRenderObject::Submit()
{
    if (TovrinRenderer* renderer = TovrinRenderer::GetInstance())
        renderer->BeginObjectCommand(&PointListRenderObject::HandleCommand, COMMAND_SUBMIT, this, 0);
}

void PointListRenderObject::ReplaceBuffer(TovrinRenderer& renderer, GLVertexBuffer*& buffer, uint32_t& count,
                                          float* points, uint32_t pointCount)
{
    TovrinRenderer::ReleaseBuffer(buffer);
    count = 0;
    if (points && pointCount) {
        buffer = renderer.CreateVertexBuffer(pointCount * kPointBytes, 0, points);
        count = pointCount;
    }
}

void PointListRenderObject::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    PointListRenderObject* self = nullptr;
    // The object pointer is read for every command, but a submit carries no points, so it must
    // return before the reads below.
    if (!reader.ReadValue(self) || command == COMMAND_SUBMIT)
        return;
    float* points = nullptr;
    uint32_t count = 0;
    if (!reader.ReadValue(points) || !reader.ReadValue(count))
        return;
    if (!self) {
        // The arguments are consumed and the points freed all the same.
        MemoryFree(points);
        return;
    }
    if (command == COMMAND_SET_PRIMARY) {
        self->ReplaceBuffer(renderer, self->primary_, self->primaryCount_, points, count);
        // Post primary points before secondary ones; the other order loses the secondary list
        // here.
        self->ReplaceBuffer(renderer, self->secondary_, self->secondaryCount_, nullptr, 0);
    } else if (command == COMMAND_SET_SECONDARY) {
        self->ReplaceBuffer(renderer, self->secondary_, self->secondaryCount_, points, count);
    }
    MemoryFree(points);
}
