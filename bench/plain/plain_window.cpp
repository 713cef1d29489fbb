// The yardstick of the start-up benchmark: a plain SDL2 + OpenGL program
// that opens the window the game opens (same size, same context), clears
// and presents one frame, says "first frame" on stdout and quits. With
// "draw" it also draws one textured, coloured triangle through a shader
// program of its own first, as the game's first frame draws its text: what
// the driver's first shader and first draw cost a program that draws at all.
// plain_window [WIDTH HEIGHT [draw]]
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Entry points newer than OpenGL 1.1, fetched at run time; older ones such as glClear and
// glDrawArrays are called directly.
struct TGL {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
};

// The pointer type is deduced from the field passed in, so the cast fits its declaration. False
// means the name was not found.
template <class T>
bool Get(T& f, const char* name)
{
    f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

// Locations 0 and 1 are the indices DrawTriangle gives its two vertex attributes. Positions are
// already in clip space, so no matrix is needed.
const char* const VertexText = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main() {
  vTex = aTex;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// The sampler is never set: uniforms start at 0 after linking, and texture unit 0 is the one
// active by default.
const char* const FragmentText = R"(#version 330 core
uniform sampler2D tex;
in vec2 vTex;
out vec4 fragColor;
void main() {
  fragColor = texture(tex, vTex) * vec4(1.0, 0.9, 0.8, 1.0);
}
)";

// Needs a current context. False comes back both for an entry point not found and for a program
// that does not link. The objects made here are left to go with the context.
bool DrawTriangle()
{
    TGL gl{};
    if (!Get(gl.CreateShader, "glCreateShader") || !Get(gl.ShaderSource, "glShaderSource") ||
        !Get(gl.CompileShader, "glCompileShader") || !Get(gl.CreateProgram, "glCreateProgram") ||
        !Get(gl.AttachShader, "glAttachShader") || !Get(gl.LinkProgram, "glLinkProgram") ||
        !Get(gl.GetProgramiv, "glGetProgramiv") || !Get(gl.UseProgram, "glUseProgram") ||
        !Get(gl.GenVertexArrays, "glGenVertexArrays") || !Get(gl.BindVertexArray, "glBindVertexArray") ||
        !Get(gl.GenBuffers, "glGenBuffers") || !Get(gl.BindBuffer, "glBindBuffer") ||
        !Get(gl.BufferData, "glBufferData") || !Get(gl.VertexAttribPointer, "glVertexAttribPointer") ||
        !Get(gl.EnableVertexAttribArray, "glEnableVertexAttribArray"))
        return false;
    // Compile status is not asked for: a shader that failed to compile makes the link fail, and
    // the link status is checked below.
    const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER), fs = gl.CreateShader(GL_FRAGMENT_SHADER);
    gl.ShaderSource(vs, 1, &VertexText, nullptr);
    gl.ShaderSource(fs, 1, &FragmentText, nullptr);
    gl.CompileShader(vs);
    gl.CompileShader(fs);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    gl.UseProgram(program);

    // A 2 x 2 checker of white and blue. A row is 8 bytes, which fits the default unpack alignment
    // of 4.
    const unsigned char texels[2 * 2 * 4] = {255, 255, 255, 255, 40, 80, 120, 255, 40, 80, 120, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter wants mipmaps. Only level 0 is uploaded, so without this line
    // the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    // Each vertex is x, y, u, v: 16 bytes, with the texture coordinates 8 bytes in, as the stride
    // and offset below say.
    const float vertices[] = {-0.5f, -0.5f, 0, 0, 0.5f, -0.5f, 1, 0, 0, 0.5f, 0.5f, 1};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    // A core profile has no default vertex array, so one must be bound before the attributes are
    // described.
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    // The attribute takes the buffer bound at this moment, so the vertex buffer has to be bound
    // first.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

}  // namespace

// The size counts only when both numbers are given, otherwise it is 1024 x 768. The word "draw" is
// looked for in third place alone, so it needs a size before it.
int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 1024;
    const int height = argc > 2 ? std::atoi(argv[2]) : 768;
    const bool draw = argc > 3 && std::strcmp(argv[3], "draw") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    // These attributes apply to windows and contexts created afterwards, so they have to come
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Stays null when the window failed too, so the one check below covers both.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "no OpenGL 3.3 window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    SDL_ShowWindow(window);
    glViewport(0, 0, width, height);
    glClearColor(0.05f, 0.1f, 0.15f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (draw && !DrawTriangle()) {
        std::fprintf(stderr, "the triangle's program does not link\n");
        return 1;
    }
    SDL_GL_SwapWindow(window);
    // Empties the event queue once without acting on anything; it does not wait for events.
    for (SDL_Event e; SDL_PollEvent(&e);) {
    }
    std::fputs("first frame\n", stdout);
    // Output to a pipe is buffered in full: without the flush a waiting reader would see the line
    // only at exit, and its time would include the shutdown.
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
