#pragma once
// What the renderer's core needs of a linked shader program: its GL name for
// the state cache and the UI matrices for the quad batch. The shader manager's
// linked programs implement it; tests implement it with a small program of
// their own.

#include <GLES2/gl2.h>

class TovrinRenderer;

class RenderProgramInterface {
public:
    virtual ~RenderProgramInterface() = default;

    // Render thread. The GL program name (0 when it failed to link).
    virtual GLuint GetProgramName() const = 0;
    // Render thread, program in use: the screen-space matrices of UI drawing
    // ("ModelViewProjMatrix" = the renderer's screen-space projection,
    // "ModelViewMatrix" = its current view matrix, "ModelMatrix" = identity).
    virtual void SetUIMatrices(const TovrinRenderer& renderer) const = 0;
};
