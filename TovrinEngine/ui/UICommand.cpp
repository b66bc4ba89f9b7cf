/*
 * Carries a command from an element's application half to its render half. The writer's
 * constructor opens a record in the renderer's task stream or, when no renderer has started, in a
 * local queue; the writes fill it and the destructor completes it, running the executor on the
 * spot in the local case. left_ counts the argument bytes still owed, so the record ends at the
 * announced size. The reader functions take the arguments out again and turn down short or
 * unterminated texts.
 */
#include "ui/UICommand.h"

#include "render/RenderTask.h"
#include "render/TovrinRenderer.h"

#include "core/base/GameConsole.h"

#include <cstring>

namespace {

// The record of a command executed at once while no renderer runs. One at a
// time: executors never post.
CommandQueue& ImmediateQueue()
{
    static CommandQueue queue(2 * kRenderBatchBytes + CommandQueue::kSpareBytes);
    return queue;
}

}  // namespace

uint32_t UICommandWriter::MaxArgumentBytes()
{
    // What remains of a task's payload after the command header and the element pointer.
    return kRenderTaskMaxPayload - kRenderCommandHeaderBytes - kPointerBytes;
}

UICommandWriter::UICommandWriter(RenderCommandHandler handler, UICommandExecutor executor, uint32_t code,
                                 const void* object, uint32_t argumentBytes)
    : executor_(executor), code_(code), left_(argumentBytes)
{
    // Returning with open_ still false makes the later writes and the destructor do nothing, so
    // the command is dropped whole.
    if (argumentBytes > MaxArgumentBytes()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "UIElement: command %u with %u bytes of arguments does not fit a render batch", code,
                             argumentBytes);
        return;
    }
    TovrinRenderer* renderer = TovrinRenderer::GetInstance();
    if (renderer && renderer->IsStarted()) {
        // The renderer writes the header and the element pointer.
        if (!renderer->BeginObjectCommand(handler, code, object, argumentBytes))
            return;
        renderer_ = renderer;
        open_ = true;
        return;
    }
    CommandQueue& queue = ImmediateQueue();
    if (!queue.BeginWrite(1, kPointerBytes + argumentBytes)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UIElement: command %u could not be run", code);
        return;
    }
    queue.WriteValue(object);
    open_ = true;
}

void UICommandWriter::WriteBytes(const void* bytes, uint32_t size)
{
    if (!open_)
        return;
    if (size > left_) {
        // A bug of the poster: the stream's size was computed wrong.
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UIElement: command %u writes %u bytes past its size", code_,
                             size - left_);
        // With 4 bytes left, a write of 16 logs 12 and stores the first 4.
        size = left_;
    }
    if (renderer_)
        renderer_->WriteTaskBytes(bytes, size);
    else
        ImmediateQueue().Write(bytes, size);
    left_ -= size;
}

UICommandWriter::~UICommandWriter()
{
    if (!open_)
        return;
    // Whatever the poster left out is zero, so the record keeps its size.
    static const uint8_t kZeros[64] = {};
    // WriteBytes lowers left_, which ends the loop: 150 missing bytes go out as 64, 64 and 22.
    while (left_ > 0)
        WriteBytes(kZeros, left_ < sizeof(kZeros) ? left_ : uint32_t(sizeof(kZeros)));
    if (renderer_)
        return;
    CommandQueue& queue = ImmediateQueue();
    queue.EndWrite();
    // Past the wrap record the ring may have left at its end.
    bool open = queue.BeginRead();
    // Commands here are begun with id 1, so a record with id 0 is filler.
    while (open && queue.CurrentId() == 0) {
        queue.EndRead();
        open = queue.BeginRead();
    }
    if (!open)
        return;
    executor_(nullptr, code_, queue);
    queue.EndRead();
}

const void* UICommandReader::GetBytes(uint32_t n)
{
    // Null without clearing Ok: an empty read is not an error.
    if (n == 0)
        return nullptr;
    const void* bytes = queue_.SkipRead(n);
    if (!bytes)
        ok_ = false;
    return bytes;
}

const char* ReadNarrowText(UICommandReader& in, uint32_t& characters)
{
    characters = 0;
    const uint32_t count = in.Get<uint32_t>();
    if (!in.Ok() || count == 0 || count > UICommandWriter::MaxArgumentBytes())
        return nullptr;
    const char* text = static_cast<const char*>(in.GetBytes(count));
    if (!text || text[count - 1] != 0)
        return nullptr;
    // Stops at the first zero, so a count of 6 with a zero as its third character gives a length
    // of 2.
    characters = uint32_t(strnlen(text, count));
    return text;
}

const char16_t* ReadWideText(UICommandReader& in, uint32_t& characters)
{
    characters = 0;
    const uint32_t count = in.Get<uint32_t>();
    // Half the byte limit, as a unit takes two bytes; it also keeps 2 * count from overflowing.
    if (!in.Ok() || count == 0 || count > UICommandWriter::MaxArgumentBytes() / 2)
        return nullptr;
    const char16_t* text = static_cast<const char16_t*>(in.GetBytes(2 * count));
    if (!text || text[count - 1] != 0)
        return nullptr;
    uint32_t length = 0;
    // Ends within the record, since its last unit was just checked to be zero.
    while (text[length])
        ++length;
    characters = length;
    return text;
}
