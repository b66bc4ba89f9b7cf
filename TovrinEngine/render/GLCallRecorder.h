#pragma once
// Counts (and logs) every GL call the renderer makes through gGL, passing
// each on to the table that was in force when the recorder was installed.
// Used by tests to prove that redundant state changes never reach the driver
// and, by overwriting single entries of gGL while installed, to make a call
// answer what a failing device would.
//
// One recorder at a time. Install and remove it while the render thread is
// not drawing (after TovrinRenderer::Flush(1)), read it after another Flush(1):
// the flush is what orders the render thread's writes before the reader.

#include "render/GLApi.h"

#include <cstdint>
#include <vector>

class GLCallRecorder {
public:
    struct Call {
        GLFunctionId function;
        int argumentCount;
        double arguments[9];  // integers and enums exactly; pointers as addresses
    };

    // Installs itself into gGL.
    GLCallRecorder();
    // Puts the previous table back.
    ~GLCallRecorder();
    GLCallRecorder(const GLCallRecorder&) = delete;
    GLCallRecorder& operator=(const GLCallRecorder&) = delete;

    void Reset();
    uint32_t Count(GLFunctionId function) const { return counts_[function]; }
    uint32_t TotalCount() const;
    const std::vector<Call>& Calls() const { return calls_; }
    // The last recorded call of a function, or null.
    const Call* FindLast(GLFunctionId function) const;
    // Where recorded calls are passed on to.
    const GLApi& Forward() const { return forward_; }

    // Internal: called by the recording entry points.
    void Note(const Call& call);

private:
    GLApi forward_;
    uint32_t counts_[GLFUNCTION_COUNT] = {};
    std::vector<Call> calls_;
};
