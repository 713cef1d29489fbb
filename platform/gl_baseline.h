#pragma once
// A renderer written straight against OpenGL, to measure the device
// stand-in against: the same small indexed meshes, one matrix each, drawn
// with the fewest calls OpenGL needs. For benchmarks only.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace glbase {

// One vertex as both renderers take it: position and an ARGB colour.
struct TVertex {
    float x, y, z;
    uint32_t argb;
};

class TBaseline {
public:
    TBaseline() = default;
    TBaseline(const TBaseline&) = delete;
    TBaseline& operator=(const TBaseline&) = delete;
    ~TBaseline();

    // Its own hidden window and context, a width x height target, and every
    // mesh in one vertex and one index buffer (mesh i at base vertex i x the
    // mesh's vertex count).
    bool Init(int width, int height, const std::vector<TVertex>& meshVertices, const std::vector<uint16_t>& meshIndices,
              int meshCount, std::string& error);
    // Clears, draws every mesh with its world matrix (row vectors) times
    // viewProjection, and waits for the GPU.
    void DrawFrame(const std::vector<float>& worlds, const float viewProjection[16]);

private:
    SDL_Window* Window_ = nullptr;
    void* Context_ = nullptr;
    unsigned Program_ = 0, Vao_ = 0, Vbo_ = 0, Ibo_ = 0, Fbo_ = 0, Colour_ = 0, Depth_ = 0;
    int Matrix_ = -1;
    int Width_ = 0, Height_ = 0, MeshCount_ = 0, VertexCount_ = 0, IndexCount_ = 0;
};

// A plain presented frame: its own hidden width x height window, the
// default framebuffer cleared and swapped. For benchmarks only.
class TPlainPresent {
public:
    TPlainPresent() = default;
    TPlainPresent(const TPlainPresent&) = delete;
    TPlainPresent& operator=(const TPlainPresent&) = delete;
    ~TPlainPresent();
    bool Init(int width, int height, std::string& error);
    // Clears colour and depth, swaps, and waits for the GPU.
    void Frame();

private:
    SDL_Window* Window_ = nullptr;
    void* Context_ = nullptr;
};

// Waits for the GPU work of whatever context is current.
void FinishCurrentContext();

}  // namespace glbase
