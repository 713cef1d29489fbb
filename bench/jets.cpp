// N ribbon jets (200, 1,000, 2,000) on moving ships, a frame each: ticked
// (ageing and emission of trail points from the record pools) and their
// strips built and written as quads (the vertex fill), against a plain loop
// doing the same arithmetic over plain arrays, in one run; and the ticks
// alone. Items are jet-frames (jet-ticks). The counters give the jet pool's
// memory per jet.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/eClasses.h"
#include "fx/FX_Base.h"
#include "fx/FX_Jets.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Buffers.h"
#include "render/RE_MeshTable.h"
#include "tests/support/SettingsTable.h"

namespace {

constexpr int MaxJets = 2000;
constexpr float FrameMs = 16;

// A flight unit flying along +X at 1000 units a second.
class TFlight : public TEngineObject, public IBRUFlightUnit {
public:
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = {1000, 0, 0};
        return true;
    }
    void GetUnitAxes(TD3DXVector3*, TD3DXVector3*, TD3DXVector3*) override {}
};


// A view matrix looking along +Y from far away, so neighbouring points stay
// more than 10 view units apart.
TD3DXMatrix View()
{
    TD3DXMatrix m = IdentityMatrix;
    m._11 = 1, m._12 = 0, m._13 = 0;
    m._21 = 0, m._22 = 0, m._23 = 1;
    m._31 = 0, m._32 = 1, m._33 = 0;
    m._43 = 5000;
    return m;
}

struct TWorld {
    TWorld()
    {
        SavedTable = GameMeshTable;
        Settings.Values["nozzlesEnable"] = std::string("1");  // the literal set off GCC 12's false overlap warning
        GameMeshTable = &Settings;
        Man = new BRUManClass();
        Template = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
        Template->SetLifeTime(0.8f);  // 50 frames of 16 ms: the trail fills up
        Template->SetColor(0xFFFFFFFF);
        for (int i = 0; i < MaxJets; ++i) {
            TBaseRenderUnit* ship = TBaseRenderUnit::Class().Init(nullptr);
            ship->SetBPU(new TFlight());
            ship->SetWorldPosition({0, float(i) * 50, 0});
            Ships.push_back(ship);
            FXDescrStruct desc;
            desc.JetBRU = ship;
            auto* jet = static_cast<FXJetClass*>(Template->CreateCopy(Template->GetClass(), nullptr));
            jet->SetFromDescStruct(&desc);
            jet->_Set(BRU_NOZZLEON);
            Jets.push_back(jet);
        }
    }
    ~TWorld()
    {
        for (FXJetClass* j : Jets) j->DiscardBRU();
        for (TBaseRenderUnit* s : Ships)
            if (s->DiscardBRU()) s->Free();
        if (Template->DiscardBRU()) Template->Free();
        EODestroyManager().Process();
        delete Man;
        EODestroyManager().Process();
        GameMeshTable = SavedTable;
    }
    yorv_test::TSettingsTable Settings;
    IGameMeshTable* SavedTable = nullptr;
    BRUManClass* Man;
    FXJetClass* Template;
    std::vector<TBaseRenderUnit*> Ships;
    std::vector<FXJetClass*> Jets;
};

TWorld& World()
{
    static TWorld w;
    return w;
}

void BM_JetsFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    TWorld& w = World();
    const TD3DXMatrix m = View();
    std::vector<TVertexDiffuseTex1> staging(4 * FXJetClass::QuadCapacity);
    float x = 0;
    uint64_t quads = 0;
    for (auto _ : state) {
        x += 1000 * FrameMs * 0.001f;
        for (int i = 0; i < n; ++i) {
            FXJetClass* jet = w.Jets[size_t(i)];
            w.Ships[size_t(i)]->SetWorldPosition({x, float(i) * 50, 0});
            jet->Tick(FrameMs);
            jet->BuildStrip(m);
            quads += FXJetClass::FillStrip(jet->GetStrip(), staging.data(), FXJetClass::QuadCapacity);
            jet->ReleaseStrip();
        }
        benchmark::DoNotOptimize(staging.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["quads/jet"] = double(quads) / double(state.iterations() * n);
    // The pooled jet itself (its trail's slots inside) and its reserved strip list; the four
    // ribbon objects are one set for all jets (4 x 300 quads of 4 vertices).
    state.counters["bytes/jet"] = double(sizeof(FXJetClass) + FXJetClass::MaxPoints * sizeof(void*));
    state.counters["trail bytes/jet"] = double(FXJetClass::MaxPoints * 84 + FXJetClass::MaxPoints * 76);
    state.counters["ribbons bytes"] = double(4 * FXJetClass::QuadCapacity * (4 * sizeof(TVertexDiffuseTex1) + 6 * 2));
}

// Ticks alone, as in ticks between drawn frames or of jets out of view:
// ageing and emission without the strip.
void BM_JetsTick(benchmark::State& state)
{
    const int n = int(state.range(0));
    TWorld& w = World();
    float x = 0;
    for (auto _ : state) {
        x += 1000 * FrameMs * 0.001f;
        for (int i = 0; i < n; ++i) {
            w.Ships[size_t(i)]->SetWorldPosition({x, float(i) * 50, 0});
            w.Jets[size_t(i)]->Tick(FrameMs);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same arithmetic on plain arrays: points aged and dropped, one laid a
// frame, transformed, paired, given sides and written as quads.
struct TPlainJet {
    struct TPoint {
        float X, Y, Z, Life, Remaining;
        uint32_t Color;
    };
    TPoint Points[FXJetClass::MaxPoints];
    int Count = 0;
};

void BM_PlainFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<TPlainJet> jets(static_cast<size_t>(MaxJets));
    const TD3DXMatrix m = View();
    std::vector<TVertexDiffuseTex1> staging(4 * FXJetClass::QuadCapacity);
    struct TS {
        float X, Y, Z, DX, DY, SX, SY;
        uint32_t Color;
    };
    std::vector<TS> strip(FXJetClass::MaxPoints);
    float x = 0;
    for (auto _ : state) {
        x += 1000 * FrameMs * 0.001f;
        for (int i = 0; i < n; ++i) {
            TPlainJet& j = jets[size_t(i)];
            int k = 0;
            for (int p = 0; p < j.Count; ++p) {
                TPlainJet::TPoint& q = j.Points[p];
                const float f = q.Remaining / q.Life;
                const uint32_t c = uint32_t(255 * f);
                q.Color = 0xFF000000u | c << 16 | c << 8 | c;
                q.Remaining -= FrameMs * 0.001f;
                if (q.Remaining > 0) j.Points[k++] = q;
            }
            j.Count = k;
            if (size_t(j.Count) < FXJetClass::MaxPoints) j.Points[j.Count++] = {x, float(i) * 50, 0, 0.8f, 0.8f, 0xFFFFFFFF};
            int s = 0;
            for (int p = j.Count - 1; p >= 0; --p) {
                const TPlainJet::TPoint& q = j.Points[p];
                strip[size_t(s++)] = {q.X * m._11 + q.Y * m._21 + q.Z * m._31 + m._41,
                                      q.X * m._12 + q.Y * m._22 + q.Z * m._32 + m._42,
                                      q.X * m._13 + q.Y * m._23 + q.Z * m._33 + m._43, 0, 0, 0, 0, q.Color};
            }
            for (int p = 0; p + 1 < s; ++p) {
                TS& a = strip[size_t(p)];
                const TS& b = strip[size_t(p + 1)];
                a.DX = b.X - a.X;
                a.DY = b.Y - a.Y;
                const float len = std::sqrt(a.DX * a.DX + a.DY * a.DY);
                a.SX = a.DY / len * 10;
                a.SY = -a.DX / len * 10;
            }
            for (int p = 0; p + 1 < s; ++p) {
                const TS& a = strip[size_t(p)];
                const TS& b = strip[size_t(p + 1)];
                TVertexDiffuseTex1* v = &staging[size_t(p) * 4];
                v[0] = {a.X - a.SX, a.Y - a.SY, a.Z, a.Color, 0, 0};
                v[1] = {b.X - a.SX, b.Y - a.SY, b.Z, b.Color, 1, 0};
                v[2] = {b.X + a.SX, b.Y + a.SY, b.Z, b.Color, 1, 1};
                v[3] = {a.X + a.SX, a.Y + a.SY, a.Z, a.Color, 0, 1};
            }
        }
        benchmark::DoNotOptimize(staging.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_JetsFrame)->Arg(200)->Arg(1000)->Arg(2000);
BENCHMARK(BM_PlainFrame)->Arg(200)->Arg(1000)->Arg(2000);
BENCHMARK(BM_JetsTick)->Arg(200)->Arg(1000)->Arg(2000);
