// 10,000 effects spawned and discarded a frame: copies of a pooled particle
// template and of a non-pooled effect template through SpawnEffect (the
// pools hand out and take back units), against constructing and freeing the
// same classes directly. Items are spawns.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "fx/FX_Base.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Library.h"
#include "fx/FX_Particles.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

constexpr int PerFrame = 10000;

struct TWorld {
    TWorld()
    {
        Machine.Init();
        LuaMachine = &Machine;
        Man = new BRUManClass();
        Parent = TBaseRenderUnit::Class().Init(nullptr);
        Particle = BRUMan->CreateUnit(FXParticleClass::Class(), nullptr);
        // A burst copy looks its particle template up by name: without one
        // registered the first copy ends the program.
        Particle->SetName("spark");
        FXTemplateList().push_back(Particle);
        Machine.RunCommand("function length(t) return type(t) == 'table' and #t or 0 end "
                           "fx = {burst = {id = 'burst', type = 'burst', numParticles = '0', vmin = '0', "
                           "vmax = '0', MinSize = '1', MaxSize = '1', MinLifeTime = '1', MaxLifeTime = '1', "
                           "particleID = 'spark', color = 'FFFFFFFF', friction = '0'}}");
        Burst = FXBurstClass::Class().Init(nullptr);
        static_cast<FXBurstClass*>(Burst)->CreateFromLua("burst");
    }
    ~TWorld()
    {
        FXTemplateList().clear();
        for (TBaseRenderUnit* u : {Parent, Particle, Burst})
            if (u->DiscardBRU()) u->Free();
        EODestroyManager().Process();
        delete Man;
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    TLuaMachine Machine;
    BRUManClass* Man;
    TBaseRenderUnit* Parent;
    TBaseRenderUnit* Particle;
    TBaseRenderUnit* Burst;
};

// One frame: spawn, then the parent's clean-up discards the dead copies and
// the end of the frame frees what was released.
void SpawnFrame(TWorld& w, TBaseRenderUnit* templ)
{
    for (int i = 0; i < PerFrame; ++i) w.Parent->SpawnEffect(templ, nullptr);
    for (TBaseRenderUnit* c : w.Parent->ChildsBRU) c->ReleaseSelf();
    w.Parent->CleanAndRemoveZeroElementsFromChildsBRUList();
    w.Parent->PackChilds();
    EODestroyManager().Process();
}

void BM_SpawnPooledParticle(benchmark::State& state)
{
    TWorld w;
    for (auto _ : state) SpawnFrame(w, w.Particle);
    state.SetItemsProcessed(state.iterations() * PerFrame);
}
BENCHMARK(BM_SpawnPooledParticle)->Unit(benchmark::kMillisecond);

void BM_SpawnNonPooledEffect(benchmark::State& state)
{
    TWorld w;
    for (auto _ : state) SpawnFrame(w, w.Burst);
    state.SetItemsProcessed(state.iterations() * PerFrame);
}
BENCHMARK(BM_SpawnNonPooledEffect)->Unit(benchmark::kMillisecond);

// Made with the class's constructor and freed at once.
void DirectFrame(const TBRUClass& cls)
{
    std::vector<TBaseRenderUnit*> made;
    made.reserve(PerFrame);
    for (int i = 0; i < PerFrame; ++i) made.push_back(cls.Init(nullptr));
    for (TBaseRenderUnit* u : made)
        if (u->DiscardBRU()) u->Free();
}

void BM_DirectParticle(benchmark::State& state)
{
    for (auto _ : state) DirectFrame(FXParticleClass::Class());
    state.SetItemsProcessed(state.iterations() * PerFrame);
}
BENCHMARK(BM_DirectParticle)->Unit(benchmark::kMillisecond);

void BM_DirectNonPooledEffect(benchmark::State& state)
{
    for (auto _ : state) DirectFrame(FXBurstClass::Class());
    state.SetItemsProcessed(state.iterations() * PerFrame);
}
BENCHMARK(BM_DirectNonPooledEffect)->Unit(benchmark::kMillisecond);

}  // namespace
