// Interface text: 5,000 characters a frame laid out, queued and drawn as
// points, against drawing as many points from one prebuilt buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "EmptyGame.h"
#include "interface/IE_Fonts.h"
#include "interface/IE_TextLayer.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"

namespace {

// 50 lines of 100 characters.
const std::string& Page()
{
    // Built on the first call and kept, so later frames pay nothing for making the string. The
    // literal has 100 characters; 98 of them plus the two of "#R" make 100 a line, and 50 lines
    // make 5,000. The # codes are included in that count.
    static const std::string text = [] {
        const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789 #2colour#0 and more words "
                                 "to fill the line..";
        std::string t;
        for (int i = 0; i < 50; ++i) t += line.substr(0, 98) + "#R";
        return t;
    }();
    return text;
}

void TextFrame()
{
    // Each frame starts from a cleared layer and queues the page again, so layout is paid for
    // every time and text does not pile up from frame to frame.
    TextLayer->Clear();
    TextLayer->SetFont(0xFFFFFFFF, 11);
    TextLayer->AddText({0, 0, 1024, 768}, Page(), false, TA_LEFT);
    TextLayer->Flush();
    // Both benchmarks wait for the drawing, so each counts its whole frame.
    glbase::FinishCurrentContext();
}

void BM_Text5000Characters(benchmark::State& state)
{
    benchgame::StartEmptyGame();
    // The layer is tested only after the game has started, and the skip returns before the timed
    // loop is entered.
    if (!TextLayer) {
        state.SkipWithError("no text layer");
        return;
    }
    TextFrame();  // glyphs analysed once, outside the timing
    for (auto _ : state) TextFrame();
    // Read after the last frame, when the shared list still holds that frame's points; one
    // primitive of a point list is one point.
    state.counters["points"] = double(PixelAnalizerClass::SharedPointList()->GetMaterial(0)->GetPrimitiveCount());
}
BENCHMARK(BM_Text5000Characters)->Unit(benchmark::kMicrosecond);

void BM_SamePointsPrebuilt(benchmark::State& state)
{
    benchgame::StartEmptyGame();
    if (!TextLayer) {
        state.SkipWithError("no text layer");
        return;
    }
    // Fills the shared point list, which is the source of the copy below. The count must be taken
    // after this frame and before any other text is drawn.
    TextFrame();
    TRenderObject* shared = PixelAnalizerClass::SharedPointList();
    const uint32_t count = shared->GetMaterial(0)->GetPrimitiveCount();
    // Depth test, depth writes and lighting are off for the draw and on again after it. The buffer
    // has room for exactly count points.
    TRenderObject* ro = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, RS_ZENABLE_OFF | RS_ZWRITE_OFF | RS_LIGHTING_OFF,
                                                     RS_ZENABLE_ON | RS_ZWRITE_ON | RS_LIGHTING_ON, RO_POINTLIST, 0,
                                                     count, gfx::D3DUSAGE_WRITEONLY);
    ro->GetMaterial(0)->SetTexturingTechnique(90);
    void* from = nullptr;
    void* to = nullptr;
    shared->LockVertices(from, 0, count, gfx::D3DLOCK_READONLY);
    ro->LockVertices(to, 0, count, 0);
    // A raw copy without conversion, so both buffers must use the TVertexDiffuseTex2 layout. Both
    // stay locked until it is done.
    std::memcpy(to, from, size_t(count) * sizeof(TVertexDiffuseTex2));
    ro->UnlockVertices();
    shared->UnlockVertices();
    // The same pixel projection as the text's own list.
    gfx::TViewport vp;
    d3dd->GetViewport(vp);
    const float w = float(vp.Width), h = float(vp.Height);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Maps pixels to clip space with the offset in the last row: x = 0 gives -1 and x = w gives 1,
    // while y = 0 gives 1 and y = h gives -1, so y runs down the screen. At w = 1024, x = 512
    // lands on 0.
    const float pixels[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1.0f, 1.0f, 0, 1};
    d3dd->SetTransform(gfx::D3DTS_WORLD, identity);
    d3dd->SetTransform(gfx::D3DTS_VIEW, identity);
    d3dd->SetTransform(gfx::D3DTS_PROJECTION, pixels);
    // No layout or queueing here, just the draw of the ready buffer and the same wait as in
    // TextFrame.
    for (auto _ : state) {
        ro->Render();
        glbase::FinishCurrentContext();
    }
    state.counters["points"] = double(count);
    // Only the copy is freed; the shared list belongs to the text code and is used again.
    ro->Free();
}
BENCHMARK(BM_SamePointsPrebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace
