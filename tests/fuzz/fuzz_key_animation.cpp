// Animation trees (".cma") from any bytes: loaded, every name they hold bound
// to a unit, and the key animations ticked; then a figure morphing the
// tree's first objects, its tracks bound, played, ticked and drawn. Exactly
// one fatal report or none; keys and frames stay inside their tracks;
// nothing outlives the input.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/gfx_record.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Updater.h"
#include "scene/RE_MorphedAnimatedObj.h"

namespace {

std::vector<TReportRecord> Reports;

void Check(bool ok)
{
    if (!ok) std::abort();
}

class TFuzzUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TFuzzUnit)
};

std::shared_ptr<gfx::TCallLog> Log = std::make_shared<gfx::TCallLog>();

// A fatal report ends the run's figure part: true when f got through.
template <class F>
bool Survives(F&& f)
{
    try {
        f();
        return true;
    } catch (const EShutdownRequested&) {
        Check(Reports.size() == 1 && Reports[0].Flags == "mhl");
        return false;
    }
}

// The tree's first objects as morph render objects of a figure under root,
// bound to the tree's tracks, played and drawn.
void PlayFigure(TBaseRenderUnit* root, const TCMTreeRef& tree, uint32_t seed)
{
    auto* fig = static_cast<TMorphedAnimatedObjClass*>(TMorphedAnimatedObjClass::Class().Init(root));
    root->AddChild(fig);
    fig->SetCMTree(tree);
    std::string base;
    const bool made = Survives([&] {
        for (size_t i = 0; i < tree->Objects.size() && i < 3; ++i)
            if (TRenderObject* ro = tree->CreateMorphRO(tree->Objects[i]->Name, 0, CMRO_MORPH_FIXED)) {
                fig->AddRO(ro);
                if (base.empty()) base = tree->Objects[i]->Name;
            }
    });
    if (!made || base.empty()) return;
    bool bound = false;
    if (!Survives([&] { bound = fig->BindAnimation(tree, base); }) || !bound) return;
    const size_t keys = tree->SceneTracks.empty() ? 0 : tree->SceneTracks.front()->AnimationKeys.size();
    fig->SetVisible(true);
    fig->SetLoop(seed & 1);
    fig->Play(0);
    for (float dt : {0.0f, 16.0f, 333.0f, 1000.0f, 1e9f, -5.0f}) {
        int32_t steps = 0;
        if (dt >= 0 && dt < 2000)
            IUpdaterTicks->Tick(steps, dt);
        else
            fig->Tick(dt);
        const int32_t f = fig->GetCurFrame();
        Check(f == 0 || (f > 0 && size_t(f) < keys));
        Check(fig->GetPhase() >= 0 && fig->GetPhase() <= 1);
        if (!Survives([&] { fig->RenderSelf(); })) return;
    }
}

std::vector<std::string> Names(const CMTreeClass& t)
{
    std::vector<std::string> out;
    for (const auto& o : t.Objects) out.push_back(o->Name);
    for (const auto& h : t.Helpers) out.push_back(h->Name);
    for (const auto& l : t.Lights) out.push_back(l->Name);
    for (const auto& c : t.CameraList) out.push_back(c->Name);
    for (const auto& s : t.SceneTracks) out.push_back(s->Name);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MarkMainThread();
    SetReportRecorder(&Reports);
    auto driver = gfx::CreateRecordDriver(gfx::TRecordOptions{}, Log);
    gfx::TPresentParams p;
    p.Windowed = 1;
    p.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x44, p, d3dd);
    Check(d3dd != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reports.clear();
    Log->Clear();  // the recording device logs every call
    auto tree = std::make_shared<CMTreeClass>();
    try {
        tree->LoadFromMemory("fuzz.cma", std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EShutdownRequested&) {
        Check(Reports.size() == 1 && Reports[0].Flags == "mhl");
        return 0;
    }
    Check(Reports.empty());

    TBaseRenderUnit* root = TFuzzUnit::Class().Init(nullptr);
    const std::vector<std::string> names = Names(*tree);
    std::vector<TBaseRenderUnit*> units;
    uint32_t flags = 0;
    for (const std::string& name : names) {
        TBaseRenderUnit* u = TFuzzUnit::Class().Init(root);
        root->AddChild(u);
        units.push_back(u);
        if (u->AttachKeyAnimation(tree, name)) {
            auto* a = dynamic_cast<SimpleKeyAnimationClass*>(u->GetKeyAnimation());
            Check(a != nullptr && a->GetTrack() != nullptr);
            a->SetFlags(flags++ % 6);
        }
    }
    PlayFigure(root, tree, uint32_t(size));
    tree.reset();  // the components keep it
    for (float dt : {0.0f, 16.0f, 333.0f, 1000.0f, 1e9f}) {
        // The updater steps its general queue 20 ms at a time: a huge frame
        // goes to the components themselves.
        int32_t steps = 0;
        if (dt < 2000) IUpdaterTicks->Tick(steps, dt);
        for (TBaseRenderUnit* u : units) {
            auto* a = dynamic_cast<SimpleKeyAnimationClass*>(u->GetKeyAnimation());
            if (!a) continue;
            if (dt >= 2000) a->Tick(dt);
            const int32_t k = a->GetCurrentKey();
            Check(k == 0 || (k > 0 && size_t(k) < a->GetTrack()->AnimationKeys.size()));
            Check(std::isfinite(a->GetPhase()) && a->GetPhase() >= 0 && a->GetPhase() <= 1);
            TD3DXMatrix m = IdentityMatrix;
            a->GetMatrix(m);
        }
    }
    Check(Reports.size() <= 1);
    if (root->DiscardBRU()) root->Free();
    EODestroyManager().Process();
    // Every component left the queue with its carrier (its hole goes with
    // the next pass).
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 0);
    Check(IUpdaterTicks->GetKeyAnimationQueue()->EntryCount() == 0);
    Check(IUpdaterTicks->GetFigureQueue()->EntryCount() == 0);
    return 0;
}
