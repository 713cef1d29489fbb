// Animation trees (".cma") from any bytes: loaded, every name they hold bound
// to a unit, and the key animations ticked. Exactly one fatal report (the
// load) or none; keys stay inside their tracks; nothing outlives the input.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_Updater.h"

namespace {

std::vector<TReportRecord> Reports;

void Check(bool ok)
{
    if (!ok) std::abort();
}

class TFuzzUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TFuzzUnit)
};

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reports.clear();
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
    Check(Reports.empty());
    if (root->DiscardBRU()) root->Free();
    EODestroyManager().Process();
    // Every component left the queue with its carrier (its hole goes with
    // the next pass).
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 0);
    Check(IUpdaterTicks->GetKeyAnimationQueue()->EntryCount() == 0);
    return 0;
}
