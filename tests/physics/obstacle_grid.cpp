// The obstacle grid against the plain walk over the whole list: after random
// moves, jumps, records made anew, units freed and replaced, repeats and
// odd values, every unit the walk's test passes is among the grid's, in
// ascending order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/eClasses.h"
#include "physics/PE_ObstacleGrid.h"
#include "render/RE_BaseRenderUnit.h"
#include "tests/physics/RandomKit.h"

namespace {

using phystest::TRandom;

TBaseRenderUnit* MakeUnit()
{
    auto* u = new TBaseRenderUnit();
    u->InitBRU(nullptr);
    return u;
}

void FreeUnit(TBaseRenderUnit* u)
{
    if (u->DiscardBRU()) u->Free();
}

// Its own sphere (made on this first read) moved to p with scale s.
void Move(TBaseRenderUnit* u, const TD3DXVector3& p, float s)
{
    BoundingSphereStruct* sphere = nullptr;
    u->GetBoundingSphere(sphere);
    TD3DXMatrix m = IdentityMatrix;
    m._11 = m._22 = m._33 = s;
    m._41 = p.x;
    m._42 = p.y;
    m._43 = p.z;
    u->TransformBoundingSphere(*sphere, m);
}

// The walk's own test, as the gathering makes it.
bool Passes(TBaseRenderUnit* u, const TD3DXVector3& centre, float r, float extra)
{
    BoundingSphereStruct* sphere = nullptr;
    u->GetBoundingSphere(sphere);
    if (!sphere) return false;
    const float reach = sphere->WorldRadius + r + extra;
    const TD3DXVector3 d{centre.x - sphere->WorldCentre.x, centre.y - sphere->WorldCentre.y,
                         centre.z - sphere->WorldCentre.z};
    return d.x * d.x + d.y * d.y + d.z * d.z < reach * reach;
}

TEST(ObstacleGrid, FindsEveryUnitThePlainWalkFinds)
{
    TObstacleGrid& grid = ObstacleGrid();
    TRandom rnd{777};
    std::vector<TBaseRenderUnit*> list;
    for (int i = 0; i < 300; ++i) list.push_back(i % 37 == 5 ? nullptr : MakeUnit());
    // Most start placed; some keep no record until the walk reads them.
    for (TBaseRenderUnit* u : list)
        if (u && rnd.Next(5) != 0) Move(u, {rnd.Coord(8000), rnd.Coord(8000), rnd.Coord(400)}, 10);
    int passed = 0, asked = 0;
    for (int step = 0; step < 6000; ++step) {
        const uint32_t i = rnd.Next(uint32_t(list.size()));
        TBaseRenderUnit* u = list[i];
        switch (rnd.Next(12)) {
            case 0:
            case 1:
            case 2:
            case 3:
                // A small move, as a tick makes.
                if (u) {
                    BoundingSphereStruct* s = nullptr;
                    u->GetBoundingSphere(s);
                    Move(u, {s->WorldCentre.x + rnd.Coord(60), s->WorldCentre.y + rnd.Coord(60), s->WorldCentre.z},
                         10);
                }
                break;
            case 4:
                // A jump, a station-sized record, or values no cell holds.
                if (u) {
                    const uint32_t k = rnd.Next(8);
                    const float nan = std::numeric_limits<float>::quiet_NaN();
                    const float inf = std::numeric_limits<float>::infinity();
                    if (k == 0) Move(u, {nan, 0, 0}, 10);
                    else if (k == 1) Move(u, {0, 0, 0}, inf);
                    else if (k == 2) Move(u, {3e12f, 0, 0}, 10);
                    else if (k == 3) Move(u, {rnd.Coord(8000), rnd.Coord(8000), 0}, 400);
                    else Move(u, {rnd.Coord(8000), rnd.Coord(8000), rnd.Coord(400)}, 10);
                }
                break;
            case 5:
                // Made anew: the record goes and comes back on the next read.
                if (u) u->Init(nullptr);
                break;
            case 6:
                // Freed; another unit (maybe at the same address) takes its place.
                if (u) {
                    FreeUnit(u);
                    TBaseRenderUnit* next = rnd.Next(4) == 0 ? nullptr : MakeUnit();
                    for (TBaseRenderUnit*& x : list)
                        if (x == u) {
                            x = next;
                            next = nullptr;
                        }
                }
                break;
            case 7:
                // A unit listed twice for a while.
                if (rnd.Next(10) == 0 && u) {
                    list.push_back(u);
                } else if (list.size() > 300) {
                    list.pop_back();
                }
                break;
            default: {
                const TD3DXVector3 centre{rnd.Coord(9000), rnd.Coord(9000), rnd.Coord(500)};
                const uint32_t k = rnd.Next(20);
                const float r = k == 0 ? -900.0f : 20.0f;
                const float extra = k == 1 ? 5000.0f : k == 2 ? 0.0f : 400.0f;
                TBaseRenderUnit* own = list[rnd.Next(uint32_t(list.size()))];
                // Asked first, then read as the gathering reads them.
                const std::vector<uint32_t> near = grid.Near(list, centre, r + extra);
                for (uint32_t j : near) {
                    ASSERT_LT(j, list.size());
                    ASSERT_NE(list[j], nullptr);
                    if (list[j] == own) continue;
                    BoundingSphereStruct* s = nullptr;
                    list[j]->GetBoundingSphere(s);
                    grid.Seen(j, s);
                }
                for (size_t j = 1; j < near.size(); ++j) ASSERT_LT(near[j - 1], near[j]) << "ascending";
                size_t at = 0;
                for (uint32_t j = 0; j < list.size(); ++j) {
                    while (at < near.size() && near[at] < j) ++at;
                    if (!list[j] || list[j] == own) continue;
                    const bool in = at < near.size() && near[at] == j;
                    if (Passes(list[j], centre, r, extra)) {
                        ++passed;
                        ASSERT_TRUE(in) << "step " << step << ", unit " << j;
                    }
                }
                asked += int(near.size());
                break;
            }
        }
    }
    EXPECT_GT(passed, 1000) << "the test meets units in reach";
    EXPECT_LT(asked, 300 * 3000) << "and asks fewer than the whole list";
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (TBaseRenderUnit* u : list)
        if (u) FreeUnit(u);
    EODestroyManager().Process();
}

}  // namespace
