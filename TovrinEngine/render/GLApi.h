#pragma once
// The GL ES 2 entry points the renderer calls, as one table of function
// pointers (gGL). Render code writes gGL.Enable(GL_BLEND) where it would write
// glEnable(GL_BLEND), and never calls a GL function directly. The table is
// empty until GL initialisation fills it from the view the renderer draws
// into (GLView::GetProcAddress, the platform's loader): the renderer links no
// GL library, so programs that only read and write the engine's files (the
// content tools) run on machines without one. The one extension entry point
// the renderer uses (glDiscardFramebufferEXT) is null when the context lacks
// it.
//
// The indirection also lets a recorder (GLCallRecorder) count or replace
// calls: tests check that redundant state changes never reach the driver and
// can make a call fail the way a device would.
//
// Render thread only, like every GL call.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>

// X(return type, name without "gl", parameter list, argument list)
#define TOVRIN_GL_FUNCTIONS(X)                                                                                         \
    X(void, ActiveTexture, (GLenum texture), (texture))                                                                \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                                          \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name))            \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                              \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                               \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                            \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                                           \
    X(void, BlendEquation, (GLenum mode), (mode))                                                                      \
    X(void, BlendFunc, (GLenum source, GLenum destination), (source, destination))                                     \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage)) \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),                        \
      (target, offset, size, data))                                                                                    \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                                       \
    X(void, Clear, (GLbitfield mask), (mask))                                                                          \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))          \
    X(void, ClearDepthf, (GLfloat depth), (depth))                                                                     \
    X(void, ClearStencil, (GLint stencil), (stencil))                                                                  \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha))   \
    X(void, CompileShader, (GLuint shader), (shader))                                                                  \
    X(void, CompressedTexImage2D,                                                                                      \
      (GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height, GLint border,                 \
       GLsizei imageSize, const void* data),                                                                           \
      (target, level, internalFormat, width, height, border, imageSize, data))                                         \
    X(GLuint, CreateProgram, (), ())                                                                                   \
    X(GLuint, CreateShader, (GLenum type), (type))                                                                     \
    X(void, CullFace, (GLenum mode), (mode))                                                                           \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                           \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                            \
    X(void, DeleteProgram, (GLuint program), (program))                                                                \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))                         \
    X(void, DeleteShader, (GLuint shader), (shader))                                                                   \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                                        \
    X(void, DepthFunc, (GLenum function), (function))                                                                  \
    X(void, DepthMask, (GLboolean flag), (flag))                                                                       \
    X(void, DepthRangef, (GLfloat nearValue, GLfloat farValue), (nearValue, farValue))                                 \
    X(void, Disable, (GLenum capability), (capability))                                                                \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                                         \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                               \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                              \
      (mode, count, type, indices))                                                                                    \
    X(void, Enable, (GLenum capability), (capability))                                                                 \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                                          \
    X(void, Finish, (), ())                                                                                            \
    X(void, FramebufferRenderbuffer,                                                                                   \
      (GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer),                              \
      (target, attachment, renderbufferTarget, renderbuffer))                                                          \
    X(void, FramebufferTexture2D,                                                                                      \
      (GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level),                           \
      (target, attachment, textureTarget, texture, level))                                                             \
    X(void, GenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                                   \
    X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                                    \
    X(void, GenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                                 \
    X(void, GenTextures, (GLsizei n, GLuint * textures), (n, textures))                                                \
    X(void, GetActiveUniform,                                                                                          \
      (GLuint program, GLuint index, GLsizei bufferSize, GLsizei * length, GLint * size, GLenum * type,                \
       GLchar * name),                                                                                                 \
      (program, index, bufferSize, length, size, type, name))                                                          \
    X(GLenum, GetError, (), ())                                                                                        \
    X(void, GetIntegerv, (GLenum name, GLint * data), (name, data))                                                    \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufferSize, GLsizei * length, GLchar * log),                   \
      (program, bufferSize, length, log))                                                                              \
    X(void, GetProgramiv, (GLuint program, GLenum name, GLint * value), (program, name, value))                        \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufferSize, GLsizei * length, GLchar * log),                     \
      (shader, bufferSize, length, log))                                                                               \
    X(void, GetShaderiv, (GLuint shader, GLenum name, GLint * value), (shader, name, value))                           \
    X(void, GetShaderPrecisionFormat, (GLenum shaderType, GLenum precisionType, GLint * range, GLint * precision),     \
      (shaderType, precisionType, range, precision))                                                                   \
    X(const GLubyte*, GetString, (GLenum name), (name))                                                                \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))                                \
    X(GLboolean, IsEnabled, (GLenum capability), (capability))                                                         \
    X(void, LinkProgram, (GLuint program), (program))                                                                  \
    X(void, PixelStorei, (GLenum name, GLint value), (name, value))                                                    \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                           \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),   \
      (x, y, width, height, format, type, pixels))                                                                     \
    X(void, RenderbufferStorage, (GLenum target, GLenum format, GLsizei width, GLsizei height),                        \
      (target, format, width, height))                                                                                 \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                         \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths),          \
      (shader, count, strings, lengths))                                                                               \
    X(void, StencilFunc, (GLenum function, GLint reference, GLuint mask), (function, reference, mask))                 \
    X(void, StencilMask, (GLuint mask), (mask))                                                                        \
    X(void, StencilOp, (GLenum fail, GLenum depthFail, GLenum pass), (fail, depthFail, pass))                          \
    X(void, TexImage2D,                                                                                                \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format,   \
       GLenum type, const void* pixels),                                                                               \
      (target, level, internalFormat, width, height, border, format, type, pixels))                                    \
    X(void, TexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))                           \
    X(void, Uniform1i, (GLint location, GLint value), (location, value))                                               \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* values), (location, count, values))             \
    X(void, UseProgram, (GLuint program), (program))                                                                   \
    X(void, VertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w))           \
    X(void, VertexAttribPointer,                                                                                       \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),              \
      (index, size, type, normalized, stride, pointer))                                                                \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Extension entry points: taken from the context, null when it lacks them.
#define TOVRIN_GL_EXTENSION_FUNCTIONS(X)                                                                               \
    X(void, DiscardFramebufferEXT, (GLenum target, GLsizei count, const GLenum* attachments),                          \
      (target, count, attachments))

#define TOVRIN_GL_ALL_FUNCTIONS(X) TOVRIN_GL_FUNCTIONS(X) TOVRIN_GL_EXTENSION_FUNCTIONS(X)

enum GLFunctionId : int {
#define TOVRIN_GL_ID(ret, name, params, args) GLFUNCTION_##name,
    TOVRIN_GL_ALL_FUNCTIONS(TOVRIN_GL_ID)
#undef TOVRIN_GL_ID
        GLFUNCTION_COUNT
};

struct GLApi {
#define TOVRIN_GL_POINTER(ret, name, params, args) ret(GL_APIENTRY* name) params = nullptr;
    TOVRIN_GL_ALL_FUNCTIONS(TOVRIN_GL_POINTER)
#undef TOVRIN_GL_POINTER

    // Fills every entry that is still empty from a lookup by name (the view's
    // GetProcAddress); entries already filled (an earlier context's, a
    // recorder's) stay. False when a GL ES 2 function is missing: missing
    // then names the first one ("glEnable"). Extension entry points may stay null.
    bool Load(void* (*lookup)(void* context, const char* name), void* context, const char** missing);
    // "glEnable" for GLFUNCTION_Enable.
    static const char* GetFunctionName(GLFunctionId id);
};

extern GLApi gGL;

class GLView;
// gGL.Load from the view's GetProcAddress, with the view's context current on
// the calling thread (the renderer's GL initialisation; tests that draw
// without a renderer). False, logged with the missing function, when the
// context lacks one.
bool LoadGLFunctions(GLView& view);

// True when the space-separated extension list holds exactly the token: a
// longer name that merely begins with the token does not count.
bool HasGLExtension(const char* extensions, const char* token);
