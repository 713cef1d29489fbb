/*
 * Sets up hidden SDL windows with their own OpenGL contexts and runs two fixed workloads on them.
 * TBaseline draws copies of one mesh into an offscreen framebuffer, one draw call and matrix per
 * copy; TPlainPresent just clears and swaps its window. Init must succeed before frames are drawn,
 * because it leaves framebuffer, viewport and depth state in the context for the frames to rely
 * on. Frames end in glFinish, so they return only once the GPU has completed the work.
 */
#include "platform/gl_baseline.h"

#include <cstdio>

#include "platform/gl_loader.h"
#include "platform/sdl_lib.h"
#include "platform/window_sdl.h"

namespace glbase {

YORV_SDL_NAMES

namespace {

const char* VertexText =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPosition;\n"
    "layout(location = 3) in vec4 aColour;\n"
    "uniform mat4 uMatrix;\n"
    "out vec4 vColour;\n"
    "void main() { gl_Position = uMatrix * vec4(aPosition, 1.0); vColour = aColour; }\n";
const char* FragmentText =
    "#version 330 core\n"
    "in vec4 vColour;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vColour; }\n";

// Compile status is not queried here; a shader that fails to compile makes the later link fail,
// which Init does check.
GLuint Compile(GLenum type, const char* text)
{
    GLuint s = gl::CreateShader(type);
    gl::ShaderSource(s, 1, &text, nullptr);
    gl::CompileShader(s);
    return s;
}

}  // namespace

bool TBaseline::Init(int width, int height, const std::vector<TVertex>& meshVertices,
                     const std::vector<uint16_t>& meshIndices, int meshCount, std::string& error)
{
    if (!wnd::InitVideo()) {
        error = wnd::LastError();
        return false;
    }
    Window_ = wnd::CreateGLWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (!Window_ || !(Context_ = SDL_GL_CreateContext(Window_))) {
        error = SDL_GetError();
        return false;
    }
    // Entry points are loaded only now because SDL_GL_CreateContext has just made the new context
    // current.
    if (!gl::Load(error)) return false;
    Width_ = width;
    Height_ = height;
    MeshCount_ = meshCount;
    VertexCount_ = int(meshVertices.size());
    IndexCount_ = int(meshIndices.size());

    const GLuint v = Compile(GL_VERTEX_SHADER, VertexText), f = Compile(GL_FRAGMENT_SHADER, FragmentText);
    Program_ = gl::CreateProgram();
    gl::AttachShader(Program_, v);
    gl::AttachShader(Program_, f);
    // Output locations take effect at link time, so this has to precede LinkProgram.
    gl::BindFragDataLocation(Program_, 0, "fragColor");
    gl::LinkProgram(Program_);
    // The shaders are still attached, so GL only marks them for deletion and keeps them as long as
    // the program needs them.
    gl::DeleteShader(v);
    gl::DeleteShader(f);
    GLint ok = 0;
    gl::GetProgramiv(Program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "baseline program does not link";
        return false;
    }
    Matrix_ = gl::GetUniformLocation(Program_, "uMatrix");

    std::vector<TVertex> all;
    // Every mesh gets its own copy of the vertices, while a single index list serves them all.
    for (int i = 0; i < meshCount; ++i) all.insert(all.end(), meshVertices.begin(), meshVertices.end());
    gl::GenVertexArrays(1, &Vao_);
    gl::BindVertexArray(Vao_);
    gl::GenBuffers(1, &Vbo_);
    gl::BindBuffer(GL_ARRAY_BUFFER, Vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(TVertex)), all.data(), GL_STATIC_DRAW);
    gl::GenBuffers(1, &Ibo_);
    // The vertex array object records this binding, so it must be bound first; DrawFrame then
    // needs to rebind only the VAO.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, Ibo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(meshIndices.size() * 2), meshIndices.data(), GL_STATIC_DRAW);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVertex), nullptr);
    // The colour follows three floats, hence offset 12. GL_BGRA reads the bytes as blue, green,
    // red, alpha, and GL requires normalisation with it.
    gl::VertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TVertex), reinterpret_cast<void*>(12));
    gl::EnableVertexAttribArray(0);
    gl::EnableVertexAttribArray(3);

    gl::GenFramebuffers(1, &Fbo_);
    gl::BindFramebuffer(GL_FRAMEBUFFER, Fbo_);
    gl::GenRenderbuffers(1, &Colour_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, Colour_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Colour_);
    gl::GenRenderbuffers(1, &Depth_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, Depth_);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, Depth_);
    gl::Viewport(0, 0, width, height);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_CULL_FACE);
    return true;
}

TBaseline::~TBaseline()
{
    if (Context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(Context_));
    if (Window_) SDL_DestroyWindow(Window_);
}

// Expects 16 floats in worlds for each mesh. Drawing goes to the framebuffer that Init left bound,
// since none is bound here.
void TBaseline::DrawFrame(const std::vector<float>& worlds, const float vp[16])
{
    if (SDL_GL_GetCurrentContext() != Context_) SDL_GL_MakeCurrent(Window_, static_cast<SDL_GLContext>(Context_));
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::UseProgram(Program_);
    gl::BindVertexArray(Vao_);
    for (int i = 0; i < MeshCount_; ++i) {
        const float* w = &worlds[size_t(i) * 16];
        float m[16];
        // Computes world times vp for row vectors. Uploaded untransposed, each row becomes a GLSL
        // column, so uMatrix * v gives the same result; a translation in w[12..14] lands in the
        // fourth column.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r * 4 + c] = w[r * 4 + 0] * vp[0 * 4 + c] + w[r * 4 + 1] * vp[1 * 4 + c] + w[r * 4 + 2] * vp[2 * 4 + c] +
                               w[r * 4 + 3] * vp[3 * 4 + c];
        gl::UniformMatrix4fv(Matrix_, 1, GL_FALSE, m);
        // The base vertex selects the copy while indices stay 16-bit: with 24 vertices per mesh,
        // index 5 of mesh 2 reads vertex 53.
        gl::DrawElementsBaseVertex(GL_TRIANGLES, IndexCount_, GL_UNSIGNED_SHORT, nullptr, i * VertexCount_);
    }
    gl::Finish();
}

bool TPlainPresent::Init(int width, int height, std::string& error)
{
    if (!wnd::InitVideo()) {
        error = wnd::LastError();
        return false;
    }
    Window_ = wnd::CreateGLWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (!Window_ || !(Context_ = SDL_GL_CreateContext(Window_))) {
        error = SDL_GetError();
        return false;
    }
    if (!gl::Load(error)) return false;
    // Interval 0 keeps swaps from waiting for vertical retrace; it applies to the current context,
    // so it follows context creation.
    SDL_GL_SetSwapInterval(0);
    gl::Viewport(0, 0, width, height);
    return true;
}

TPlainPresent::~TPlainPresent()
{
    if (Context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(Context_));
    if (Window_) SDL_DestroyWindow(Window_);
}

void TPlainPresent::Frame()
{
    if (SDL_GL_GetCurrentContext() != Context_) SDL_GL_MakeCurrent(Window_, static_cast<SDL_GLContext>(Context_));
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(Window_);
    gl::Finish();
}

void FinishCurrentContext()
{
    // The pointer is null until the GL functions are loaded, in which case nothing is done.
    if (gl::Finish) gl::Finish();
}

}  // namespace glbase
