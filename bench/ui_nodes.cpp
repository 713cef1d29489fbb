// 1,000 fading interface nodes a frame, each rebuilt every tick and drawn
// through the tree, against the same quads handed straight to the device.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "EmptyGame.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_desktop.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"

namespace {

// Fills a grid of 40 columns and 25 rows, the same in both benchmarks.
constexpr int NodeCount = 1000;

// Makes the nodes on the first call that finds a desktop and returns the same ones afterwards,
// since a benchmark function may be run several times. Without a desktop the list stays empty and
// a later call tries again.
std::vector<TMegaButton*>& Nodes()
{
    static std::vector<TMegaButton*> nodes;
    if (nodes.empty() && DeskTop) {
        for (int i = 0; i < NodeCount; ++i) {
            auto* n = new TMegaButton();
            n->Name = "fade" + std::to_string(i);
            n->Parent = DeskTop;
            DeskTop->AddChild(n, false);
            // Steps of 25 and 30 keep the 20 by 20 nodes apart. Node 41 is in column 1 and row 1,
            // so it sits at left 25, top 30.
            n->SetLeft((i % 40) * 25);
            n->SetTop((i / 40) * 30);
            n->SetWidth(20);
            n->SetHeight(20);
            n->SetProperty("COLOR", "FF8040");
            nodes.push_back(n);
        }
    }
    return nodes;
}

void BM_FadingNodesThroughTheTree(benchmark::State& state)
{
    benchgame::StartEmptyGame();
    if (!DeskTop || !d3dd) {
        state.SkipWithError("no desktop");
        return;
    }
    auto& nodes = Nodes();
    // An earlier run left the nodes hidden, so they are shown again before timing.
    for (TMegaButton* n : nodes) n->Visible = true;
    int frame = 0;
    for (auto _ : state) {
        // Alternates between 0.25 and 0.75, so each frame sets an opacity different from the last
        // and the nodes have something to rebuild.
        const float opacity = 0.25f + 0.5f * float(frame++ % 2);
        for (TMegaButton* n : nodes) n->SetOpacity(opacity);
        // The rebuild must precede the drawing, or the frame would show the previous opacity.
        DeskTop->RebuildVisible();
        DeskTop->RenderTree();
        glbase::FinishCurrentContext();
    }
    // The nodes stay in the desktop's tree for later runs; hiding them keeps them out of what
    // others draw.
    for (TMegaButton* n : nodes) n->Visible = false;
    state.counters["nodes"] = double(nodes.size());
}
BENCHMARK(BM_FadingNodesThroughTheTree)->Unit(benchmark::kMicrosecond);

void BM_SameQuadsStraightToTheDevice(benchmark::State& state)
{
    benchgame::StartEmptyGame();
    if (!d3dd) {
        state.SkipWithError("no device");
        return;
    }
    // The same states as the nodes' fills: technique 90, no depth test.
    TRenderObject* states = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, 0, 0, RO_TLFAN, 0, 4, 0);
    ROMaterialClass* m = states->GetMaterial(0);
    m->SetTexturingTechnique(90);
    std::vector<TVertexTL> quad(4);
    int frame = 0;
    for (auto _ : state) {
        // The node opacities as bytes: 0.75 of 255 is about 0xBF and 0.25 about 0x3F, with odd
        // frames the more opaque ones as above.
        const uint32_t alpha = frame++ % 2 ? 0xBF : 0x3F;
        d3dd->SetRenderState(gfx::D3DRS_ZENABLE, 0);
        // Applied once for all 1,000 quads and closed by one AfterDraw, so the material's cost is
        // per frame and not per quad.
        m->Apply();
        d3dd->SetFVF(FVF_TL_SPECULAR);
        for (int i = 0; i < NodeCount; ++i) {
            const float x = float((i % 40) * 25), y = float((i / 40) * 30);
            // Bottom left, bottom right, top right, top left: a fan from the first corner gives
            // the triangles 0-1-2 and 0-2-3.
            const float xy[4][2] = {{x, y + 20}, {x + 20, y + 20}, {x + 20, y}, {x, y}};
            for (int k = 0; k < 4; ++k) {
                quad[size_t(k)].specular = 0;
                // Alpha goes in the top byte above the nodes' colour, for example 0xBFFF8040.
                MakeVertexTL(quad[size_t(k)], alpha << 24 | 0xFF8040, xy[k][0], xy[k][1], 0.9f, 1, 0, 0);
            }
            d3dd->DrawPrimitiveUP(gfx::D3DPT_TRIANGLEFAN, 2, quad.data(), sizeof(TVertexTL));
        }
        m->AfterDraw();
        // Depth testing was switched off for this frame's quads and is restored for whatever draws
        // next.
        d3dd->SetRenderState(gfx::D3DRS_ZENABLE, 1);
        glbase::FinishCurrentContext();
    }
    states->Free();
}
BENCHMARK(BM_SameQuadsStraightToTheDevice)->Unit(benchmark::kMicrosecond);

}  // namespace
