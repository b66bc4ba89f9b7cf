/*
 * Draws a picture as one textured quad. Blend snapshots the GL state into SavedState, has
 * CreateObjects build the program, texture and vertex buffer if they are missing, uploads the
 * pixels if they are new, draws, and puts the snapshot back. The snapshot comes first because
 * building and uploading change bindings too. The GL objects last from the first successful build
 * until Free.
 */
#include "platform/gl/PictureBlender.h"

#include "platform/gl/GLView.h"

#include "core/base/GameConsole.h"

#include <GLES2/gl2.h>

namespace {

// screen has its origin at the view's top left, so v = 0 there meets the first uploaded row, the
// picture's top. With uQuarterTurn at 1, the view's bottom left, screen (0, 1), samples (0, 0),
// the picture's top left, and the view's top left samples (1, 0), its top right.
constexpr const char* kVertexShader = R"glsl(
attribute vec2 aPosition;
uniform float uQuarterTurn;
varying vec2 vUv;
void main()
{
    vec2 screen = vec2(aPosition.x * 0.5 + 0.5, 0.5 - aPosition.y * 0.5);
    vUv = mix(screen, vec2(1.0 - screen.y, screen.x), uQuarterTurn);
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)glsl";

// Both layouts become premultiplied RGBA, blended with ONE.
constexpr const char* kFragmentShader = R"glsl(
precision mediump float;
uniform sampler2D uPicture;
uniform float uAlpha;
uniform float uStraight;
varying vec2 vUv;
void main()
{
    vec4 texel = texture2D(uPicture, vUv);
    vec4 premultiplied = mix(texel.bgra, vec4(texel.rgb * texel.a, texel.a), uStraight);
    gl_FragColor = premultiplied * uAlpha;
}
)glsl";

GLuint CompileShader(GLenum kind, const char* source, const char* owner)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    char log[512] = "";
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    gConsole.PrintErrorf(CHANNEL_ENGINE, "%s: shader does not compile: %s", owner, log);
    glDeleteShader(shader);
    return 0;
}

// The GL state the blend changes, taken before and put back after.
struct SavedState {
    // texture is the binding of unit 0 alone, the one unit the blend uses; the attribute fields
    // below likewise describe attribute 0 alone.
    GLint program = 0, activeTexture = 0, texture = 0, arrayBuffer = 0, framebuffer = 0, unpackAlignment = 4;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0, blendEqRgb = 0, blendEqAlpha = 0;
    GLboolean blend = 0, depthTest = 0, cullFace = 0, scissorTest = 0, stencilTest = 0;
    GLboolean colorMask[4] = {1, 1, 1, 1};
    GLint attribEnabled = 0, attribSize = 4, attribType = GL_FLOAT, attribNormalized = 0, attribStride = 0,
          attribBuffer = 0;
    void* attribPointer = nullptr;

    void Save()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // Texture bindings are kept per unit, so unit 0 is selected before its binding is read. It
        // stays selected on return, and the glBindTexture calls in CreateObjects and Blend count
        // on that.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cullFace = glIsEnabled(GL_CULL_FACE);
        scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        stencilTest = glIsEnabled(GL_STENCIL_TEST);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribEnabled);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &attribSize);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &attribType);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &attribNormalized);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attribStride);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribBuffer);
        glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &attribPointer);
    }

    static void Toggle(GLenum capability, GLboolean on)
    {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }

    void Restore() const
    {
        // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at that moment, so the
        // attribute's own buffer is bound for the call and the caller's separate binding comes
        // back afterwards.
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(attribBuffer));
        glVertexAttribPointer(0, attribSize, GLenum(attribType), GLboolean(attribNormalized), attribStride,
                              attribPointer);
        if (attribEnabled)
            glEnableVertexAttribArray(0);
        else
            glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        glUseProgram(GLuint(program));
        // Unit 0 gets its texture back before the caller's active unit is selected; the other way
        // round the texture could land on another unit.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glActiveTexture(GLenum(activeTexture));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBlendFuncSeparate(GLenum(blendSrcRgb), GLenum(blendDstRgb), GLenum(blendSrcAlpha), GLenum(blendDstAlpha));
        glBlendEquationSeparate(GLenum(blendEqRgb), GLenum(blendEqAlpha));
        Toggle(GL_BLEND, blend);
        Toggle(GL_DEPTH_TEST, depthTest);
        Toggle(GL_CULL_FACE, cullFace);
        Toggle(GL_SCISSOR_TEST, scissorTest);
        Toggle(GL_STENCIL_TEST, stencilTest);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
};

}  // namespace

bool PictureBlender::CreateObjects(const char* owner)
{
    if (program_)
        return true;
    // Keeps later calls from compiling and logging the same failure again. Free does not clear the
    // flag.
    if (objectsFailed_)
        return false;
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader, owner);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, owner);
    if (!vertex || !fragment) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        objectsFailed_ = true;
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    // Takes effect only at a link, so it precedes glLinkProgram. Location 0 is the attribute
    // SavedState covers and Blend points at the quad.
    glBindAttribLocation(program_, 0, "aPosition");
    glLinkProgram(program_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "%s: the blend program does not link; nothing is shown over the frames",
                             owner);
        glDeleteProgram(program_);
        program_ = 0;
        objectsFailed_ = true;
        return false;
    }
    samplerLocation_ = glGetUniformLocation(program_, "uPicture");
    alphaLocation_ = glGetUniformLocation(program_, "uAlpha");
    straightLocation_ = glGetUniformLocation(program_, "uStraight");
    quarterTurnLocation_ = glGetUniformLocation(program_, "uQuarterTurn");
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Core GL ES 2 samples a texture whose sides are not powers of two as black unless it clamps
    // to the edge and its filter uses no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    static const float kQuad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    hasUpload_ = false;
    return true;
}

// The zeroed names make the next Blend build everything again and upload its picture whatever the
// version. No destructor calls this, so the owner has to.
void PictureBlender::Free()
{
    if (program_)
        glDeleteProgram(program_);
    if (texture_)
        glDeleteTextures(1, &texture_);
    if (quad_)
        glDeleteBuffers(1, &quad_);
    program_ = texture_ = quad_ = 0;
    hasUpload_ = false;
}

bool PictureBlender::Blend(GLView& view, const Picture& picture, const char* owner)
{
    // An empty picture counts as success and returns before any GL call, so it builds nothing
    // either.
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return true;
    SavedState saved;
    saved.Save();
    if (!CreateObjects(owner)) {
        saved.Restore();
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The version alone decides: new pixels or a new size under the same version keep showing the
    // old upload. hasUpload_ covers a fresh texture, which has no storage yet: a first picture of
    // version 0 would equal the initial uploadedVersion_.
    if (!hasUpload_ || picture.version != uploadedVersion_) {
        // Rows are packed at width * 4 bytes. A width of 3 gives 12 bytes, which a leftover
        // alignment of 8 would step over as 16, skewing the picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.pixels);
        uploadedVersion_ = picture.version;
        hasUpload_ = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, view.GetFramebuffer());
    glViewport(0, 0, view.GetWidth(), view.GetHeight());
    // Any of these tests left on by the caller could drop or clip part of the quad, and a leftover
    // colour mask could hold back channels.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // The shader's colour is already multiplied by alpha, hence ONE for the source. Straight red
    // at alpha 0.5 with picture.alpha 0.5 leaves the shader as (0.25, 0, 0, 0.25); over white that
    // gives red 0.25 + 0.75 = 1 and green 0.75.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform1i(samplerLocation_, 0);
    glUniform1f(alphaLocation_, picture.alpha);
    glUniform1f(straightLocation_, picture.layout == STRAIGHT_RGBA ? 1.0f : 0.0f);
    glUniform1f(quarterTurnLocation_, picture.quarterTurn ? 1.0f : 0.0f);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    saved.Restore();
    return true;
}
