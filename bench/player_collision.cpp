// One collision step of the player's ship among N ships (each with two extra
// spheres and a 12-triangle hull), the player touching the hull of one of
// them, against a plain loop doing only the sphere-box test of the player's
// box over the same ship list. Per step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "platform/rtl.h"
#include "render/CM_Writer.h"
#include "render/RE_CMTree.h"
#include "render/RE_ROBuilders.h"
#include "scene/RE_PhysicOps.h"
#include "tests/physics/NPCKit.h"
#include "tests/support/SettingsTable.h"

namespace {

constexpr float Spacing = 300;

// The hull: the box of half size 2 x 1 x 1, twelve triangles.
TCMTreeRef HullTree()
{
    const std::string path = "/tmp/yorv_bench_player_" + rtl::IntToStr(int64_t(getpid())) + ".cm";
    CMSceneClass scene;
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames("lowpoly", "");
    TD3DXVector3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = {i & 4 ? 2.0f : -2.0f, i & 2 ? 1.0f : -1.0f, i & 1 ? 1.0f : -1.0f};
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    obj->SetVertices(8);
    for (uint32_t i = 0; i < 8; ++i) obj->SetVertex(i, c[i], {0, 0, 1}, 0, 0);
    obj->Vectors[1] = c[0];
    obj->Vectors[2] = c[7];
    obj->SetIndices(36);
    uint32_t k = 0;
    for (const auto& q : quads)
        for (int v : {q[0], q[1], q[2], q[0], q[2], q[3]}) obj->SetIndex(k++, uint32_t(v));
    scene.AddGeomObj(obj);
    scene.SaveToFile(path);
    auto tree = std::make_shared<CMTreeClass>();
    tree->LoadFromFile(path);
    std::remove(path.c_str());
    return tree;
}

struct TField {
    explicit TField(int n)
    {
        SavedTable = GameMeshTable;
        Settings.Values["useCollision"] = "1";
        GameMeshTable = &Settings;
        const TCMTreeRef tree = HullTree();
        const int side = std::max(1, int(std::ceil(std::cbrt(double(n)))));
        for (int i = 0; i < n; ++i) {
            const TD3DXVector3 p{float(i % side) * Spacing, float((i / side) % side) * Spacing,
                                 float(i / (side * side)) * Spacing};
            TBaseRenderUnit* u = World.Ship("s" + std::to_string(i), p)->GetOwnerBRU();
            u->AddBoundingSphere({1, 0, 0}, 0, 1);
            u->AddBoundingSphere({-1, 0, 0}, 0, 1);
            u->TransformSpheres(u->GetWorldMatrix());
            void* ops = nullptr;
            u->QueryInterface(IID_IPhysicOps, &ops);
            IMeshGeometry* mesh = nullptr;
            static_cast<IPhysicOps*>(ops)->GetMeshGeometry(mesh);
            mesh->LoadFromCM("lowpoly", tree.get());
        }
        // On the top face of the first ship's hull, over its front sphere,
        // flying up and away: a contact every step, and nothing changes.
        const float k = World.Units.front()->GetWorldMatrix()._11;
        Player = World.Ship("player", {k, 0, k}, npckit::Params(), 20, false);
        Player->SetPShipPhType();
        Player->SetVelocityVector({0, 0, 100});
        Player->PlayerComponent->Velocity->SetVelocity({0, 0, 100});
    }
    ~TField() { GameMeshTable = SavedTable; }
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    IGameMeshTable* SavedTable;
    yorv_test::TSettingsTable Settings;
    npckit::TNPCWorld World;
    BaseAIUnitClass* Player = nullptr;
};

void BM_PlayerCollisionStep(benchmark::State& state)
{
    TField field(int(state.range(0)));
    TPlayerCollisionPhysicComponent* player = field.Player->PlayerComponent;
    int64_t contacts = 0;
    for (auto _ : state) {
        player->CollisionStep();
        TD3DXVector3 p;
        if (player->GetContactPoint(p)) ++contacts;
        benchmark::DoNotOptimize(p);
    }
    state.counters["contact_share"] = double(contacts) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_PlayerCollisionStep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Only the sphere-box test of each ship's own sphere against the same box.
void BM_SphereBoxLoop(benchmark::State& state)
{
    TField field(int(state.range(0)));
    TCollisionComponet& c = *field.Player->PlayerComponent->Collision;
    c.Box.Update();
    const std::vector<TBaseRenderUnit*>& ships = field.World.Ships->GetCreatedShips();
    for (auto _ : state) {
        int touching = 0;
        for (TBaseRenderUnit* u : ships) {
            void* ops = nullptr;
            u->QueryInterface(IID_IPhysicOps, &ops);
            ICollisionBRU* coll = nullptr;
            static_cast<IPhysicOps*>(ops)->GetCollisionBRU(coll);
            TD3DXVector3 centre;
            float r = 0;
            coll->GetSphere(centre, r);
            if (c.Box.SphereTest(centre, r)) ++touching;
        }
        benchmark::DoNotOptimize(touching);
    }
}
BENCHMARK(BM_SphereBoxLoop)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
