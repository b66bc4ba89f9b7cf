#pragma once
// SimpleShaderProgram: a vertex and fragment shader pair as the renderer's
// own passes keep them (the post-process chain holds an array of them):
// the two source resources, the two compiled shaders and their linked
// program.
//
// Load only asks the shader manager for the two sources (each found or
// created with one reference and the resource flags) and queues their loads
// on the resource thread; it neither waits nor compiles nor links. The
// renderer fills the shaders and the program when it links the pair, after
// the loads are done. Release drops every reference; the destructor drops
// none, so the owner releases a record before destroying it.
//
// Threads: Load on any thread; LinkOnRenderThread and Release on the render
// thread.

#include <cstdint>

class LinkedShaderProgram;
class ShaderObject;
class ShaderSource;

class SimpleShaderProgram {
public:
    // All five fields null.
    SimpleShaderProgram() = default;
    // Touches nothing (see Release).
    ~SimpleShaderProgram() = default;
    SimpleShaderProgram(const SimpleShaderProgram&) = delete;
    SimpleShaderProgram& operator=(const SimpleShaderProgram&) = delete;

    // One LoadShader of the family with the options (null: none) and the
    // resource flags, without linking: 1 when the family exists, 0 when it
    // does not ("Cannot load shader %s with options %s"; the fields keep their
    // values). A source the variant does not name stays null.
    int Load(const char* family, const char* options, int resourceFlags);

    // Render thread: takes the compiled shaders of the loaded sources and
    // links their program (one reference). False while a source is missing
    // or not compiled yet.
    bool LinkOnRenderThread();
    // Render thread: drops the program and both sources; every field null.
    void Release();

    ShaderSource* GetVertexSource() const { return vertexSource_; }
    ShaderSource* GetFragmentSource() const { return fragmentSource_; }
    ShaderObject* GetVertexShader() const { return vertexShader_; }
    ShaderObject* GetFragmentShader() const { return fragmentShader_; }
    LinkedShaderProgram* GetProgram() const { return program_; }

private:
    ShaderSource* vertexSource_ = nullptr;
    ShaderSource* fragmentSource_ = nullptr;
    ShaderObject* vertexShader_ = nullptr;
    ShaderObject* fragmentShader_ = nullptr;
    LinkedShaderProgram* program_ = nullptr;
};
