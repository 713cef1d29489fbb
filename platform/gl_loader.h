/*
 * Turns one macro list of OpenGL entry points into global function pointers in namespace gl, so
 * platform code can call OpenGL without linking to its functions directly. The same list is
 * expanded again in gl_loader.cpp to define the pointers and to look them up, which keeps
 * declaration, storage and loading in step. The pointers start out null, so a context must be
 * current and Load must have returned true before listed functions are called. ClipControl stands
 * apart: Load does not fail over it, and a caller has to test it for null. The pointers are shared
 * by the whole process and hold what the last Load found.
 */
#pragma once
// Inside platform/ only: the OpenGL 3.3 core functions we call, loaded
// through SDL_GL_GetProcAddress once a context is current. Called as
// gl::Enable(...), gl::DrawArrays(...).
#include <GL/glcorearb.h>

#include <string>

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// These tokens belong to the S3TC texture compression extension, not to core OpenGL 3.3, so the
// OpenGL header may or may not define them. Only this first name is tested, and the three are
// taken to come together. DXT1 stores each 4 x 4 block of texels in 8 bytes with at most one bit
// of alpha: a 64 x 64 image is 16 x 16 blocks, 2048 bytes.
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
// DXT3 takes 16 bytes a block, 8 for the colours and 8 for an explicit 4-bit alpha per texel. The
// same 64 x 64 image is therefore 4096 bytes, and an upload whose size was worked out with 8 bytes
// a block is refused by OpenGL.
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
// DXT5 also takes 16 bytes a block, but its alpha is interpolated between two stored end values.
// Sides round up to whole blocks, so a 2 x 2 mip level still takes one full block of 16 bytes.
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

// The list takes a macro X and applies it to each pair of pointer type and name. The name is
// written without its gl prefix, because the loader puts it back: X(PFNGLENABLEPROC, Enable)
// becomes the pointer gl::Enable and the lookup of "glEnable". One new line here is enough to
// declare, define and load a function, and it also makes the function required, since Load then
// fails without it. A function that may be absent has to be handled outside the list, as
// ClipControl is. Every line but the last needs its backslash.
#define YORV_GL_FUNCTIONS(X)                                                   \
    X(PFNGLGETSTRINGPROC, GetString)                                           \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                         \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                       \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                           \
    X(PFNGLGETERRORPROC, GetError)                                             \
    X(PFNGLENABLEPROC, Enable)                                                 \
    X(PFNGLDISABLEPROC, Disable)                                               \
    X(PFNGLVIEWPORTPROC, Viewport)                                             \
    X(PFNGLSCISSORPROC, Scissor)                                               \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                         \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                         \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                     \
    X(PFNGLCLEARPROC, Clear)                                                   \
    X(PFNGLCOLORMASKPROC, ColorMask)                                           \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                           \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                           \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                   \
    X(PFNGLCULLFACEPROC, CullFace)                                             \
    X(PFNGLFRONTFACEPROC, FrontFace)                                           \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                       \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                         \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                         \
    X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                         \
    X(PFNGLFINISHPROC, Finish)                                                 \
    X(PFNGLFLUSHPROC, Flush)                                                   \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                       \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                 \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                       \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                   \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                         \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                   \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                     \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                   \
    X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                 \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                       \
    X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, GetCompressedTexImage)                   \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                       \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                 \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                       \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                           \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                           \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                         \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                   \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                         \
    X(PFNGLBUFFERDATAPROC, BufferData)                                         \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                   \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                 \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                         \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                               \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)               \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                       \
    X(PFNGLVERTEXATTRIB4FVPROC, VertexAttrib4fv)                               \
    X(PFNGLCREATESHADERPROC, CreateShader)                                     \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                   \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                             \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                     \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                   \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                     \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                         \
    X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                     \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                       \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                           \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                         \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                           \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                             \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                     \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                         \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                 \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                               \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                             \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                       \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                             \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                       \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                         \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                     \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                 \
    X(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, DrawRangeElementsBaseVertex)       \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)

namespace gl {

// Declares without defining: the extern leaves the storage to gl_loader.cpp, so that each file
// including this header refers to the same pointer. Without it every including file would define
// its own copy and the link would fail on duplicates.
#define YORV_GL_DECLARE(type, name) extern type name;
// Expanded inside namespace gl, which keeps short names such as Enable, Clear and Finish out of
// the global namespace. The helper macro is dropped right afterwards.
YORV_GL_FUNCTIONS(YORV_GL_DECLARE)
#undef YORV_GL_DECLARE

// Optional (GL 4.5 / ARB_clip_control); null when absent.
extern PFNGLCLIPCONTROLPROC ClipControl;

// Loads every function for the current context. False (with the name of the
// first missing one in missing) when a required function is absent.
bool Load(std::string& missing);
// True when the current context lists the extension.
bool HasExtension(const char* name);

}  // namespace gl
