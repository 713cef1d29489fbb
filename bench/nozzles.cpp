// N ships (100, 1,000) under a root, each with eight nozzles (a jet and a
// glow lamp at each of eight helpers): a tick of each ship, its jets and
// its nozzle controller's SetThrust, against the same ships with the eight
// helpers and no nozzles, ticked alone, and SetThrust alone, in one run.
// Items are ships; the time per item is the time per ship and tick.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "fx/FX_Base.h"
#include "fx/FX_Jets.h"
#include "fx/FX_Particles.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"
#include "render/RE_MeshTable.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Nozzles.h"

namespace {

constexpr int NozzlesPerShip = 8;
constexpr float FrameMs = 16;

// One model, "m", with eight nozzle records; values by key.
class TModelTable : public IGameMeshTable {
public:
    // One node type serves as model, list, record and value. The table's methods cast any
    // TEngineObject they get straight to TNode, so only nodes of this tree may be passed to them.
    struct TNode : TEngineObject {
        std::string Name, Text;
        std::vector<TEngineObject*> Kids;
    };
    // Builds a tree of four levels: Model, its one child List, eight records under that, and six
    // named values under each record. Model and List are members of the table itself, so the
    // pointers handed out stay good only as long as the table lives and is not moved.
    TModelTable()
    {
        Model.Kids.push_back(&List);
        List.Name = "nozzles";
        for (int i = 0; i < NozzlesPerShip; ++i) {
            auto* n = new TNode();
            // Two values must agree with names given elsewhere: record 3 names helper "n3", which
            // Build adds to each ship under the same name, and "jt" is the name TWorld gives its
            // jet template.
            for (const auto& [k, v] : std::map<std::string, std::string>{{"helper_name", "n" + std::to_string(i)},
                                                                          {"fx_name", "jt"},
                                                                          {"color", "FFFFB070"},
                                                                          {"size", "2"},
                                                                          {"percents", "10"},
                                                                          {"frequency", "3"}}) {
                auto* value = new TNode();
                value->Name = k;
                value->Text = v;
                n->Kids.push_back(value);
            }
            List.Kids.push_back(n);
        }
    }
    TEngineObject* GetMesh(const std::string&) override { return &Model; }
    // Looks at direct children only and returns the first of that name, or null when there is
    // none; values are thus reached one level at a time, from model to list to record to value.
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        for (TEngineObject* k : static_cast<TNode*>(node)->Kids)
            if (static_cast<TNode*>(k)->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override { return static_cast<TNode*>(node)->Kids; }
    std::string GetNodeName(TEngineObject* node) override { return static_cast<TNode*>(node)->Name; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TNode*>(node)->Text; }
    // std::stof throws when the text does not start with a number, so this suits values such as
    // "size" ("2" gives 2.0) but not "color", whose text starts with a letter.
    float GetFloat(TEngineObject* node) override { return std::stof(static_cast<TNode*>(node)->Text); }
    void SetText(TEngineObject*, const std::string&) override {}
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
    std::string GetSetting(const std::string& key) override
    {
        return key == "nozzlesEnable" ? "1" : key == "poorfx" ? "0" : "";
    }
    // Gives the same answers as GetSetting but compares in place, without building a string. The
    // two choices have to be changed together.
    bool SettingIs(std::string_view key, std::string_view text) override
    {
        return text == (key == "nozzlesEnable" ? "1" : key == "poorfx" ? "0" : "");
    }
    TNode Model, List;
};

// Jets is one flat list in ship order, eight to a ship when all their nozzles yield a jet: ship s
// has entries s * 8 to s * 8 + 7. In the fleet built without nozzles, Controllers and Jets stay
// empty.
struct TFleet {
    TBaseRenderUnit* Root = nullptr;
    std::vector<TBaseRenderUnit*> Ships;
    std::vector<NozzlesController*> Controllers;
    std::vector<TBaseRenderUnit*> Jets;
};

// The constructor's order matters: the mesh table, the unit manager and both templates have to be
// in place before Build creates nozzles from them.
struct TWorld {
    TWorld()
    {
        SavedTable = GameMeshTable;
        GameMeshTable = &Table;
        RE_InstallHelperMakers();
        RE_InstallLampClass();
        Man = new BRUManClass();
        LampTemplate = FXParticleClass::Class().Init(nullptr);
        LampTemplate->SetName("fx_simple_lamp");
        FXTemplateList().push_back(LampTemplate);
        auto* jet = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
        jet->SetName("jt");
        jet->SetLifeTime(0.5f);
        jet->SetThickness(2);
        JetTemplate = jet;
        FXTemplateList().push_back(jet);
        FXNozzleJetList().push_back(jet);
        // Both fleets are built at the largest size measured; a run with 100 takes the first 100
        // ships of the same 1,000.
        With = Build(1000, true);
        Without = Build(1000, false);
    }
    // Takes things down in the reverse order of their use: controllers before the ships they were
    // set up on, fleets before the templates, and templates before the manager. The destroy queue
    // is worked off between the stages, so that what one stage has queued does not wait until the
    // next has removed what it may need. The former mesh table comes back last.
    ~TWorld()
    {
        for (TFleet* f : {&With, &Without}) {
            for (NozzlesController* c : f->Controllers) c->Free();
            if (f->Root->DiscardBRU()) f->Root->Free();
        }
        EODestroyManager().Process();
        FXTemplateList().clear();
        FXNozzleJetList().clear();
        for (TBaseRenderUnit* t : {LampTemplate, JetTemplate})
            if (t->DiscardBRU()) t->Free();
        EODestroyManager().Process();
        delete Man;
        EODestroyManager().Process();
        RE_LampClass = nullptr;
        GameMeshTable = SavedTable;
    }
    // Makes n ships 50 units apart along y. The eight helpers go on every ship, with or without
    // nozzles, so the two fleets differ only in the nozzles themselves.
    TFleet Build(int n, bool nozzles)
    {
        TFleet f;
        f.Root = TBaseRenderUnit::Class().Init(nullptr);
        f.Root->_Set(BRU_ROOT);
        for (int s = 0; s < n; ++s) {
            TBaseRenderUnit* ship = TBaseRenderUnit::Class().Init(f.Root);
            ship->SetName("ship" + std::to_string(s));
            f.Root->AddChild(ship);
            ship->SetWorldPosition({0, float(s) * 50, 0});
            for (int i = 0; i < NozzlesPerShip; ++i) ship->AddHelper("n" + std::to_string(i), {-4, float(i), 0});
            f.Ships.push_back(ship);
            if (!nozzles) continue;
            auto* c = new NozzlesController();
            // The controller gets its ship, already with its helpers, before it reads the nozzle
            // records of the model.
            c->Init(ship);
            c->CreateNozzles(&Table.Model, nullptr);
            f.Controllers.push_back(c);
            // The controller hands out weak references: one that no longer locks is skipped, and
            // the list keeps plain pointers that do not hold the jets alive.
            for (const auto& w : c->GetJets())
                if (auto r = w.lock()) f.Jets.push_back(r->GetJet());
        }
        // One transform from the root, after all ships are placed, instead of one for each ship.
        f.Root->SmartTransform(nullptr);
        return f;
    }
    TModelTable Table;
    IGameMeshTable* SavedTable = nullptr;
    BRUManClass* Man = nullptr;
    TBaseRenderUnit* LampTemplate = nullptr;
    TBaseRenderUnit* JetTemplate = nullptr;
    TFleet With, Without;
};

// Built on the first call, which each benchmark makes before its timed loop, and then shared by
// all runs. Thrust and jet state therefore carry over from one run to the next.
TWorld& World()
{
    static TWorld w;
    return w;
}

void BM_ShipsWithNozzles(benchmark::State& state)
{
    const auto n = size_t(state.range(0));
    TFleet& f = World().With;
    float k = 0;
    for (auto _ : state) {
        // Thrust climbs by 0.01 a tick to just past 1.2 and then falls back to 0, about 120 ticks
        // a round. Successive calls on a ship so get different values, and SetThrust is not
        // measured on an unchanged one.
        k = k > 1.2f ? 0 : k + 0.01f;
        for (size_t s = 0; s < n; ++s) {
            f.Ships[s]->MakeTicks(FrameMs);
            // Jets are ticked by hand, right after their own ship: ship 2 takes entries 16 to 23.
            for (size_t j = s * NozzlesPerShip; j < (s + 1) * NozzlesPerShip; ++j) f.Jets[j]->Tick(FrameMs);
            f.Controllers[s]->SetThrust(k, 1.0f, 0.1f);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

// SetThrust alone: the part the flight unit adds every tick.
void BM_SetThrustOnly(benchmark::State& state)
{
    const auto n = size_t(state.range(0));
    TFleet& f = World().With;
    float k = 0;
    for (auto _ : state) {
        k = k > 1.2f ? 0 : k + 0.01f;
        for (size_t s = 0; s < n; ++s) f.Controllers[s]->SetThrust(k, 1.0f, 0.1f);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

// The base line: taking its time per ship from that of BM_ShipsWithNozzles leaves the cost of
// eight nozzles, their jets' ticks and SetThrust included.
void BM_ShipsWithoutNozzles(benchmark::State& state)
{
    const auto n = size_t(state.range(0));
    TFleet& f = World().Without;
    for (auto _ : state)
        for (size_t s = 0; s < n; ++s) f.Ships[s]->MakeTicks(FrameMs);
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

}  // namespace

BENCHMARK(BM_ShipsWithNozzles)->Arg(100)->Arg(1000);
BENCHMARK(BM_SetThrustOnly)->Arg(100)->Arg(1000);
BENCHMARK(BM_ShipsWithoutNozzles)->Arg(100)->Arg(1000);
