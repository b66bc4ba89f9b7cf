#pragma once
// The object commands through which the application half of an element
// changes its render half (the renderer's RENDERTASK_OBJECT_COMMAND).
//
// Record: the class's handler, a zero word and the command code (written by
// the renderer's BeginObjectCommand), then the element pointer and the
// arguments. A vector is 16 bytes, an integer 4, a byte 1, a pointer the
// host's width; a string is its length word and its characters. The render
// thread hands the record to the class's executor, which reads the element
// pointer and exactly the arguments its code was posted with, in order.
//
// While no renderer runs (before start-up, after shut-down, in tests of the
// application half) there is no render thread to race with: a command is
// then executed at once on the calling thread, with no renderer, so the two
// halves stay consistent and a released element is still destroyed.
//
// Application thread only.

#include "render/ResourceCreationQueue.h"

#include "core/threads/CommandQueue.h"

#include <cstdint>
#include <type_traits>

class TovrinRenderer;

// A class's command executor: render thread (renderer given) or the posting
// thread while no renderer runs (renderer null).
using UICommandExecutor = void (*)(TovrinRenderer* renderer, uint32_t code, CommandQueue& reader);

template <UICommandExecutor Execute>
void UICommandHandler(TovrinRenderer& renderer, uint32_t code, CommandQueue& reader)
{
    Execute(&renderer, code, reader);
}

class UICommandWriter {
public:
    // Opens the record of a command with argumentBytes of arguments after
    // the element pointer. Not open (logged by the renderer) when the task
    // stream refused it; nothing may be written then.
    UICommandWriter(RenderCommandHandler handler, UICommandExecutor executor, uint32_t code, const void* object,
                    uint32_t argumentBytes);
    // Ends the record; while no renderer runs, executes it now.
    ~UICommandWriter();
    UICommandWriter(const UICommandWriter&) = delete;
    UICommandWriter& operator=(const UICommandWriter&) = delete;

    bool IsOpen() const { return open_; }
    template <class T>
    void Write(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        WriteBytes(&value, uint32_t(sizeof(T)));
    }
    void WriteBytes(const void* bytes, uint32_t size);

    // The record bytes a command may carry after the element pointer.
    static uint32_t MaxArgumentBytes();

private:
    TovrinRenderer* renderer_ = nullptr;
    UICommandExecutor executor_ = nullptr;
    uint32_t code_ = 0;
    uint32_t left_ = 0;
    bool open_ = false;
};

// A command of the class whose executor is Execute.
template <UICommandExecutor Execute>
class UICommand : public UICommandWriter {
public:
    UICommand(uint32_t code, const void* object, uint32_t argumentBytes)
        : UICommandWriter(&UICommandHandler<Execute>, Execute, code, object, argumentBytes)
    {
    }
};

// Reads the arguments of a command; a short record clears Ok (the values
// read then are zero).
class UICommandReader {
public:
    explicit UICommandReader(CommandQueue& queue) : queue_(queue) {}

    template <class T>
    T Get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (!queue_.ReadValue(value))
            ok_ = false;
        return value;
    }
    // n bytes read in place (null and not Ok when fewer are left).
    const void* GetBytes(uint32_t n);
    bool Ok() const { return ok_; }

private:
    CommandQueue& queue_;
    bool ok_ = true;
};

// Texts in a command: a u32 count of characters with the terminator, then
// the characters and the terminator (bytes or UTF-16 units).
template <UICommandExecutor Execute>
void PostNarrowText(uint32_t code, const void* object, const char* text, uint32_t characters)
{
    UICommand<Execute> command(code, object, 4 + characters + 1);
    command.Write(uint32_t(characters + 1));
    command.WriteBytes(text, characters);
    command.Write(char(0));
}

template <UICommandExecutor Execute>
void PostWideText(uint32_t code, const void* object, const char16_t* text, uint32_t characters)
{
    UICommand<Execute> command(code, object, 4 + 2 * (characters + 1));
    command.Write(uint32_t(characters + 1));
    command.WriteBytes(text, 2 * characters);
    command.Write(char16_t(0));
}

// The text of such a command, terminated within its count; null (and the
// reader not Ok) when the record is short or the count is beyond any command.
const char* ReadNarrowText(UICommandReader& in, uint32_t& characters);
const char16_t* ReadWideText(UICommandReader& in, uint32_t& characters);
