// Loading a 100,352-triangle CM model: reading the file's bytes alone, the
// full parse into a tree, and the parse with a render object built from the
// object (the CM tree's part of it: the render object, its fields and the
// baking of the vertices).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/fs.h"
#include "render/CM_Writer.h"
#include "render/RE_CMTree.h"
#include "render/RE_RenderObject.h"

namespace {

constexpr uint32_t Side = 225;  // vertices a side: 224 x 224 x 2 = 100,352 triangles

const std::string& ModelFile()
{
    // Never destroyed: the clean-up at exit runs after the destructors of
    // statics made later, and read a freed text.
    static const std::string& path = *new std::string([] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("bench_grid_" + std::to_string(getpid()) + ".cm")).string();
        CMSceneClass scene;
        auto* g = new CMGeomObjClass(scene.GetStrings());
        g->SetNames("grid", "");
        g->SetVertices(Side * Side);
        for (uint32_t y = 0; y < Side; ++y)
            for (uint32_t x = 0; x < Side; ++x)
                g->SetVertex(y * Side + x, {float(x), float(y), float((x * y) % 7)}, {0, 0, 1}, float(x) / Side,
                             float(y) / Side);
        const uint32_t cells = Side - 1;
        g->SetIndices(cells * cells * 6);
        uint32_t k = 0;
        for (uint32_t y = 0; y < cells; ++y)
            for (uint32_t x = 0; x < cells; ++x) {
                const uint32_t a = y * Side + x, b = a + 1, c = a + Side, d = c + 1;
                for (uint32_t i : {a, b, c, b, d, c}) g->SetIndex(k++, i);
            }
        g->Matrix._41 = 5;
        scene.AddGeomObj(g);
        scene.SaveToFile(p);
        std::atexit([] { std::filesystem::remove(ModelFile()); });
        return p;
    }());
    return path;
}

void BM_ReadBytes(benchmark::State& state)
{
    const std::string& path = ModelFile();
    std::string bytes;
    for (auto _ : state) {
        fs::ReadFile(path, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_LoadTree(benchmark::State& state)
{
    const std::string& path = ModelFile();
    for (auto _ : state) {
        CMTreeClass tree;
        tree.LoadFromFile(path);
        benchmark::DoNotOptimize(tree.Objects.data());
    }
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

void BM_LoadAndCreateRO(benchmark::State& state)
{
    const std::string& path = ModelFile();
    for (auto _ : state) {
        CMTreeClass tree;
        tree.LoadFromFile(path);
        TRenderObject* ro = tree.CreateRO("grid", 0, CMRO_UNTRANSLATE);
        benchmark::DoNotOptimize(ro);
        ro->Free();
    }
}
BENCHMARK(BM_LoadAndCreateRO)->Unit(benchmark::kMillisecond);

}  // namespace
