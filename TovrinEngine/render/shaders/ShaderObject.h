#pragma once
// One compiled GLSL shader: the GPU object of a shader source (ShaderSource.h).
//
// Created by the source on the thread that loads it; compiled on the render
// thread by a queued job that owns the text; deleted on the render thread
// (TovrinRendererObject::Release), after every job queued before, so a link
// job that still needs the shader always runs first. A failed compile keeps
// the GL shader name: linking then fails and the program draws nothing.

#include "render/TovrinRendererObject.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>

class ShaderObject final : public TovrinRendererObject {
public:
    enum Kind : uint32_t {
        KIND_VERTEX = 1,
        KIND_PIXEL = 2,
    };

    // The name is copied for log lines (the object may outlive its source
    // until the render thread deletes it).
    ShaderObject(Kind kind, const char* sourceName);
    // Render thread: deletes the GL shader.
    ~ShaderObject() override;

    bool IsVertexShader() const { return kind_ == KIND_VERTEX; }
    bool IsPixelShader() const { return kind_ == KIND_PIXEL; }
    const char* GetSourceName() const { return sourceName_; }

    // Any thread: queues the compile of text (length bytes and a terminator,
    // from MemoryAllocate; the job takes it over and frees it). False (text
    // freed) when there is no renderer to run it.
    bool Compile(char* text, uint32_t length);
    // Render thread: the compile itself. The shader gets the prefix
    // "#define _IPHONE\n" in front of the text.
    void CompileNow(const char* text, uint32_t length);

    // Render thread. 0 before the first compile.
    GLuint GetGLShader() const { return shader_; }
    // Any thread: how many compiles have finished (tests wait on it).
    uint32_t GetCompileCount() const { return compileCount_.load(std::memory_order_acquire); }
    bool HasCompiledSuccessfully() const { return compiledOk_.load(std::memory_order_acquire); }

private:
    Kind kind_;
    char* sourceName_ = nullptr;
    GLuint shader_ = 0;
    std::atomic<uint32_t> compileCount_{0};
    std::atomic<bool> compiledOk_{false};
};
