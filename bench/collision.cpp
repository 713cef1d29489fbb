// The per-tick collision test of one moving unit among N ships (each with a
// sphere tree of four spheres over a 32-triangle collision mesh, radius
// above 100 so the triangles are tested) against a brute force over every
// sphere and every triangle of every ship. Items are segment tests. The two
// hit shares differ: the detector takes the first candidate hit and accepts
// triangles up to one step behind the mover; the brute force only the
// nearest triangle on the segment.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/CM_Writer.h"
#include "render/RE_CMTree.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Ship.h"
#include "tests/physics/PhysicsKit.h"

namespace {

// Builds a cubic grid of ships and times two ways of testing a short segment against it. TField
// does the untimed set-up: it writes a small model, makes one template sphere tree from it, copies
// that to each ship, adds the moving unit with its detector and draws 4,096 start points from a
// fixed seed. BM_CheckCollision moves the unit to a start and asks the detector, while
// BM_BruteForce hands the start straight to BruteForce. Both take the starts in the same order, so
// for one ship count they meet the same segments.
constexpr float Spacing = 300;
constexpr float SphereOffset = 30;
constexpr float SphereRadius = 35;
constexpr float OctaRadius = 30;

// Four octahedra, one around each sphere centre, in the ship's frame.
std::string WriteLowPoly()
{
    // The process id keeps two runs at the same time from writing over each other's model.
    const std::string path = "/tmp/yorv_bench_collision_" + rtl::IntToStr(int64_t(getpid())) + ".cm";
    CMSceneClass scene;
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames("lowpoly", "");
    const float cs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const float d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const uint32_t faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                  {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    obj->SetVertices(24);
    obj->SetIndices(96);
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t v = 0; v < 6; ++v) {
            // Octahedron 0, vertex 0 lands at (30 + 30, 30 + 0, 0) = (60, 30, 0). The model thus
            // reaches 60 in x and y and 30 in z, inside the box given to the ships.
            const TD3DXVector3 p{cs[s][0] * SphereOffset + d[v][0] * OctaRadius,
                                 cs[s][1] * SphereOffset + d[v][1] * OctaRadius, d[v][2] * OctaRadius};
            obj->SetVertex(s * 6 + v, p, {d[v][0], d[v][1], d[v][2]}, 0, 0);
        }
        // An octahedron takes 6 vertices and 24 indices: s = 1, f = 2, k = 0 fills slot 24 + 6 =
        // 30 with vertex 6 + faces[2][0] = 7.
        for (uint32_t f = 0; f < 8; ++f)
            for (uint32_t k = 0; k < 3; ++k) obj->SetIndex(s * 24 + f * 3 + k, s * 6 + faces[f][k]);
    }
    scene.AddGeomObj(obj);
    scene.SaveToFile(path);
    return path;
}

// Box and Config are shared by all the ships. The ships and Mover hang under Root as children, so
// the destructor makes no separate call for them.
struct TField {
    TBaseRenderUnit* Root = nullptr;
    TBaseRenderUnit* Mover = nullptr;
    IColliseDetect* Detector = nullptr;
    TRenderObject* Box = nullptr;
    PhConfigObjClass* Config = nullptr;
    std::vector<BaseAIUnitClass*> Flights;
    // The count is a power of two because both benchmarks wrap their counter with & 4095; change
    // the count and the mask together.
    std::vector<TD3DXVector3> Starts;
    float Side = 0;

    explicit TField(int n)
    {
        RE_InstallSceneUnits();
        // A constant delta keeps the mover's step the same in each iteration, whatever the real
        // frame time. The destructor takes the source away again.
        SetCoreDeltaTimeSource([] { return 30.0f; });
        Config = new PhConfigObjClass();
        Config->Data = phystest::DefaultParams();
        Root = TBaseRenderUnit::Class().Init(nullptr);
        Root->_Set(BRU_ROOT);
        Box = new TRenderObject();
        // The half diagonal is 60 * sqrt(3), about 103.9, just over the 100 that the triangle
        // tests need. A box of half side 57 would fall below it.
        Box->BoxMin = {-60, -60, -60};
        Box->BoxMax = {60, 60, 60};

        // The prepared tree of the model, copied for every ship.
        const std::string path = WriteLowPoly();
        TCMTreeRef tree = std::make_shared<CMTreeClass>();
        tree->LoadFromFile(path);
        auto* holder = TBaseRenderUnit::Class().Init(nullptr);
        auto* templ = static_cast<BSpheresContainerClass*>(BSpheresContainerClass::Class().Init(holder));
        holder->SetBSphereOps(templ);
        const float cs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        // The centres are those of WriteLowPoly, so each sphere of radius 35 encloses one
        // octahedron of radius 30.
        for (const auto& c : cs) templ->AddSphere({c[0] * SphereOffset, c[1] * SphereOffset, 0}, SphereRadius, false);
        auto* lowpoly = new MeshGeometryClass(holder, "lowpoly");
        lowpoly->LoadFromCM("lowpoly", tree.get());
        auto* builder = new BSMeshBuilderClass();
        builder->SetFileName(path + "2");
        builder->BuildMeshes(templ, lowpoly);
        builder->Free();
        lowpoly->Free();
        // Both files can go here because the ships below copy the template in memory and load
        // nothing.
        std::remove(path.c_str());
        std::remove((path + "2").c_str());

        // The smallest cube that holds n ships: n = 100 gives a side of 5 and Side = 1500. Ship 37
        // then sits in column 2, row 2, layer 1, at (600, 600, 300).
        const int side = std::max(1, int(std::ceil(std::cbrt(double(n)))));
        Side = float(side) * Spacing;
        for (int i = 0; i < n; ++i) {
            auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(Root));
            Root->AddChild(ship);
            ship->AddRO(Box);
            ship->SetBSphereOps(templ->CreateCopy(templ->GetClass(), ship));
            TD3DXMatrix m = IdentityMatrix;
            m._41 = float(i % side) * Spacing;
            m._42 = float((i / side) % side) * Spacing;
            m._43 = float(i / (side * side)) * Spacing;
            ship->SetBaseMatrix(m);
            auto* f = new BaseAIUnitClass();
            f->Init(ship, Config);
            f->SetVelocityVector({0, 1, 0});
            Flights.push_back(f);
        }
        // The template sphere tree is attached to holder, so holder has to last until the final
        // ship has made its copy.
        if (holder->DiscardBRU()) holder->Free();
        Mover = TBaseRenderUnit::Class().Init(Root);
        Root->AddChild(Mover);
        auto* f = new BaseAIUnitClass();
        f->Init(Mover, Config);
        f->SetVelocityVector({1000, 0, 0});
        Flights.push_back(f);
        auto* detector = new CollDetectorClass(Mover);
        Detector = detector;
        // Twice: a container takes its radius from its ship's box, which
        // the ship refreshes after its children's transform.
        Root->SmartTransform(nullptr);
        Root->SmartTransform(nullptr);
        // Segments through the field: along the ship rows now and then.
        uint32_t seed = 12345;
        // A linear congruential generator that relies on 32-bit wrap-around. The top 24 bits over
        // 2^24 fit a float exactly and stay below 1, so the row and layer picked from it stay
        // inside the grid.
        auto next = [&seed] {
            seed = seed * 134775813u + 1;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < 4096; ++i) {
            const bool row = (i % 4) == 0;
            // With a side of 5, a draw of 0.5 picks row 2 and y = 2 * 300 + 30 = 630, the height
            // of two sphere centres in each ship of that row. The other three starts in four are
            // spread over the whole field.
            const float y = row ? float(int(next() * float(side))) * Spacing + SphereOffset : next() * Side;
            const float z = row ? float(int(next() * float(side))) * Spacing : next() * Side;
            Starts.push_back({next() * Side - 100, y, z});
        }
    }
    ~TField()
    {
        // The detector goes first, as it was made on Mover, then the flights, then the units they
        // were set up with. Detector is held as an interface, hence the cast to reach Free. The
        // destroy manager runs last, once everything has been released.
        dynamic_cast<TEngineObject*>(Detector)->Free();
        for (BaseAIUnitClass* f : Flights) f->Free();
        if (Root->DiscardBRU()) Root->Free();
        Box->Free();
        Config->Free();
        SetCoreDeltaTimeSource(nullptr);
        EODestroyManager().Process();
    }
};

void BM_CheckCollision(benchmark::State& state)
{
    TField field(int(state.range(0)));
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        field.Mover->SetWorldPosition(field.Starts[i++ & 4095]);
        CollDataClass* record = nullptr;
        // A hit counts only with a record, which is freed at once so that records don't pile up
        // over the run. That release is part of the measured time.
        if (field.Detector->CheckCollision(record) && record) {
            ++hits;
            record->Free();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_CheckCollision)->Arg(100)->Arg(1000)->Arg(10000);

// Every sphere of every ship against the segment, and every triangle of
// every mesh; the nearest triangle hit.
bool BruteForce(const std::vector<TBaseRenderUnit*>& ships, const TBaseRenderUnit* mover, const TD3DXVector3& a,
                const TD3DXVector3& m, TD3DXVector3& best)
{
    const TD3DXVector3 b{a.x + m.x, a.y + m.y, a.z + m.z};
    // Despite its name this is the squared distance from a, not a fraction of the segment. A
    // segment of length 60 gives at most about 3600, far below the starting value.
    float bestT = 1e10f;
    bool found = false;
    TD3DXVector3 hit, point, normal;
    for (TBaseRenderUnit* ship : ships) {
        if (ship == mover) continue;
        auto* c = dynamic_cast<BSphereClass*>(ship->GetBSphereOps());
        if (!c) continue;
        std::vector<IBoundingSphere2*> spheres{c};
        int32_t index = 0;
        IBoundingSphere2* child = nullptr;
        while (c->NextChild(index, child)) spheres.push_back(child);
        for (IBoundingSphere2* s : spheres) {
            TD3DXVector3 centre;
            s->GetWorldCenter(centre);
            // The answer is not used to skip the mesh: the triangles are tested either way, so a
            // ship costs the same near or far. An early exit here would change what is measured.
            SegmentSphereHit(a, b, centre, s->GetWorldRadius(), true, hit);
            IMeshGeometry* mesh = nullptr;
            s->GetMeshGeometry(mesh);
            if (!mesh) continue;
            const TD3DXVector3* positions = nullptr;
            const TD3DXVector3* normals = nullptr;
            const uint32_t* indices = nullptr;
            int32_t count = 0;
            mesh->GetWorldGeometry(positions, normals, indices, count);
            const ColliseDetectorTriangles triangles(positions, normals, indices, count, 0, 1);
            if (triangles.IntersectSegment(a, m, point, normal)) {
                const float d = bsvec::Len2(bsvec::Sub(point, a));
                // On a tie the earlier triangle stays. Without a hit, best is left untouched, so
                // callers may read it only when the result is true.
                if (d < bestT) {
                    bestT = d;
                    best = point;
                    found = true;
                }
            }
        }
    }
    return found;
}

void BM_BruteForce(benchmark::State& state)
{
    TField field(int(state.range(0)));
    const std::vector<TBaseRenderUnit*> ships = CollisionShipsList(field.Mover);
    // The step is 1000 * 30 * 0.002 = 60 along x, with 1000 the mover's speed and 30 the fixed
    // delta of TField.
    const TD3DXVector3 m{1000 * 30 * 0.002f, 0, 0};
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        TD3DXVector3 point;
        if (BruteForce(ships, field.Mover, field.Starts[i++ & 4095], m, point)) ++hits;
        benchmark::DoNotOptimize(point);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_BruteForce)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
