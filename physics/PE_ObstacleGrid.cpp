#include "physics/PE_ObstacleGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Cells per axis either side of the origin a key holds.
constexpr double CellRange = double(1 << 20) - 4;

bool Finite(const TD3DXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint64_t Key(int64_t x, int64_t y, int64_t z)
{
    constexpr int64_t bias = int64_t(1) << 20;
    return uint64_t(x + bias) | (uint64_t(y + bias) << 21) | (uint64_t(z + bias) << 42);
}

// The one watcher: the grid and the sphere copies, each by its own slot.
struct TObstacleWatch final : ISphereWatch {
    TObstacleGrid Grid;
    TFlightSpheres Copies;
    void SphereMoved(TBaseRenderUnit* unit, const BoundingSphereStruct& sphere) override
    {
        Grid.SphereMoved(unit, sphere);
        Copies.SphereMoved(unit, sphere);
    }
    void SpheresReset(TBaseRenderUnit* unit) override
    {
        Grid.SpheresReset(unit);
        Copies.SpheresReset(unit);
    }
    void UnitGone(TBaseRenderUnit* unit) override
    {
        Grid.UnitGone(unit);
        Copies.UnitGone(unit);
    }
};

TObstacleWatch& Watch()
{
    // Never destroyed: units freed at exit still tell it.
    static TObstacleWatch* watch = [] {
        auto* w = new TObstacleWatch();
        SphereWatch() = w;
        return w;
    }();
    return *watch;
}

}  // namespace

TObstacleGrid& ObstacleGrid() { return Watch().Grid; }
TFlightSpheres& FlightSpheres() { return Watch().Copies; }

uint64_t TObstacleGrid::CellOf(const BoundingSphereStruct& s) const
{
    const TD3DXVector3& c = s.WorldCentre;
    if (!Finite(c) || !std::isfinite(s.WorldRadius) || std::abs(s.WorldRadius) > CellSize_) return AnyCell;
    const double x = std::floor(double(c.x) / CellSize_), y = std::floor(double(c.y) / CellSize_),
                 z = std::floor(double(c.z) / CellSize_);
    if (std::abs(x) > CellRange || std::abs(y) > CellRange || std::abs(z) > CellRange) return AnyCell;
    return Key(int64_t(x), int64_t(y), int64_t(z));
}

void TObstacleGrid::Unplace(uint32_t index)
{
    TEntry& e = Entries_[index];
    if (!e.Listed) return;
    e.Listed = false;
    auto it = Cells_.find(e.Cell);
    std::vector<uint32_t>& cell = it->second;
    const uint32_t last = cell.back();
    cell[e.At] = last;
    Entries_[last].At = e.At;
    cell.pop_back();
    if (cell.empty()) Cells_.erase(it);
}

void TObstacleGrid::Place(uint32_t index)
{
    TEntry& e = Entries_[index];
    // Most writes leave the values as they were (compared as bits).
    float now[4] = {};
    if (e.Sphere) {
        now[0] = e.Sphere->WorldCentre.x;
        now[1] = e.Sphere->WorldCentre.y;
        now[2] = e.Sphere->WorldCentre.z;
        now[3] = e.Sphere->WorldRadius;
        if (e.Listed && !e.Fixed && e.Cell != AnyCell && std::memcmp(now, e.Placed, sizeof now) == 0) return;
    }
    std::memcpy(e.Placed, now, sizeof now);
    const uint64_t cell = e.Sphere && !e.Fixed ? CellOf(*e.Sphere) : AnyCell;
    if (cell != AnyCell) Widest_ = std::max(Widest_, std::abs(e.Sphere->WorldRadius));
    if (e.Listed && cell == e.Cell) return;
    Unplace(index);
    std::vector<uint32_t>& list = Cells_[cell];
    e.Cell = cell;
    e.At = uint32_t(list.size());
    e.Listed = true;
    list.push_back(index);
}

void TObstacleGrid::Build(const std::vector<TBaseRenderUnit*>& list, float reach)
{
    for (const TEntry& e : Entries_)
        if (e.Unit) e.Unit->SetSphereWatchSlot(0);
    Units_ = list;
    Entries_.assign(list.size(), TEntry{});
    Cells_.clear();
    Widest_ = 0;
    Stale_ = false;
    Twice_ = false;
    // About one reach a cell: a look-up meets three or four cells an axis.
    CellSize_ = std::isfinite(reach) && std::abs(reach) > 64 ? std::abs(reach) : 64;
    for (uint32_t i = 0; i < list.size(); ++i) {
        TBaseRenderUnit* u = list[i];
        if (!u) continue;
        if (u->GetSphereWatchSlot() != 0) {
            Twice_ = true;
            continue;
        }
        u->SetSphereWatchSlot(i + 1);
        Entries_[i].Unit = u;
        Place(i);
    }
}

const std::vector<uint32_t>& TObstacleGrid::Near(const std::vector<TBaseRenderUnit*>& list,
                                                 const TD3DXVector3& centre, float reach)
{
    // Compared whole: the list may change under its owner's hands.
    if (Stale_ || list != Units_) Build(list, reach);
    Out_.clear();
    // The walk squares its reach: a negative one reaches as far.
    const double half = double(Widest_) + std::abs(double(reach));
    // Room for the rounding of the walk's float test.
    const double slack = 1e-3 + 1e-5 * (std::abs(centre.x) + std::abs(centre.y) + std::abs(centre.z) + half);
    double lo[3], hi[3];
    const float c[3] = {centre.x, centre.y, centre.z};
    double cells = 1;
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::floor((c[k] - half - slack) / CellSize_);
        hi[k] = std::floor((c[k] + half + slack) / CellSize_);
        cells *= hi[k] - lo[k] + 1;
    }
    // A query the cells cannot answer (not finite, reaching far out, or
    // meeting more cells than there are units) asks every unit.
    if (Twice_ || !Finite(centre) || !std::isfinite(reach) || !(cells <= double(Entries_.size()) + 27) ||
        std::max({std::abs(lo[0]), std::abs(lo[1]), std::abs(lo[2]), std::abs(hi[0]), std::abs(hi[1]),
                  std::abs(hi[2])}) > CellRange) {
        for (uint32_t i = 0; i < list.size(); ++i)
            if (list[i]) Out_.push_back(i);
        return Out_;
    }
    auto take = [&](uint64_t key) {
        auto it = Cells_.find(key);
        if (it != Cells_.end()) Out_.insert(Out_.end(), it->second.begin(), it->second.end());
    };
    take(AnyCell);
    for (auto x = int64_t(lo[0]); x <= int64_t(hi[0]); ++x)
        for (auto y = int64_t(lo[1]); y <= int64_t(hi[1]); ++y)
            for (auto z = int64_t(lo[2]); z <= int64_t(hi[2]); ++z) take(Key(x, y, z));
    std::sort(Out_.begin(), Out_.end());
    return Out_;
}

void TObstacleGrid::Seen(uint32_t index, BoundingSphereStruct* sphere)
{
    if (Twice_ || index >= Entries_.size()) return;
    TEntry& e = Entries_[index];
    if (!e.Unit || e.Sphere == sphere) return;
    // A unit that gives another record than before is asked every time.
    if (e.Sphere) e.Fixed = true;
    e.Sphere = sphere;
    Place(index);
}

void TObstacleGrid::SphereMoved(TBaseRenderUnit* unit, const BoundingSphereStruct& sphere)
{
    const uint32_t slot = unit->GetSphereWatchSlot();
    if (slot == 0 || slot > Entries_.size()) return;
    TEntry& e = Entries_[slot - 1];
    if (e.Unit == unit && e.Sphere == &sphere) Place(slot - 1);
}

void TObstacleGrid::SpheresReset(TBaseRenderUnit* unit)
{
    const uint32_t slot = unit->GetSphereWatchSlot();
    if (slot == 0 || slot > Entries_.size()) return;
    TEntry& e = Entries_[slot - 1];
    if (e.Unit != unit) return;
    // Made anew: unplaced until the walk reads it again.
    e.Sphere = nullptr;
    e.Fixed = false;
    Place(slot - 1);
}

void TObstacleGrid::UnitGone(TBaseRenderUnit* unit)
{
    const uint32_t slot = unit->GetSphereWatchSlot();
    if (slot == 0 || slot > Entries_.size()) return;
    TEntry& e = Entries_[slot - 1];
    if (e.Unit != unit) return;
    Unplace(slot - 1);
    e.Unit = nullptr;
    e.Sphere = nullptr;
    // Another unit may come at the same address.
    Stale_ = true;
}

TFlightSpheres::TCopy* TFlightSpheres::CopyOf(TBaseRenderUnit* unit)
{
    const uint32_t slot = unit->GetSphereCopySlot();
    if (slot == 0 || slot >= Copies_.size() || Copies_[slot].Unit != unit) return nullptr;
    return &Copies_[slot];
}

uint32_t TFlightSpheres::SlotOf(TBaseRenderUnit* unit)
{
    if (!unit) return 0;
    if (CopyOf(unit)) return unit->GetSphereCopySlot();
    uint32_t at;
    if (Free_.empty()) {
        at = uint32_t(Copies_.size());
        Copies_.emplace_back();
    } else {
        at = Free_.back();
        Free_.pop_back();
    }
    Copies_[at] = TCopy{};
    Copies_[at].Unit = unit;
    unit->SetSphereCopySlot(at);
    return at;
}

void TFlightSpheres::Forget()
{
    for (TCopy& c : Copies_) Empty(c);
    Row_.Valid = false;
    LinkEpoch_ = FlightLinkEpoch();
    ++Writes_;
}

const TFlightSpheres::TRow* TFlightSpheres::MakeRow(const std::vector<TBaseRenderUnit*>& list)
{
    TRow& row = Row_;
    const size_t n = list.size();
    // The numbers of the row before stand where the same unit stands (a
    // number holds while its copy names the unit).
    row.Slots.resize(n);
    for (size_t i = 0; i < n; ++i) {
        TBaseRenderUnit* unit = list[i];
        uint32_t& slot = row.Slots[i];
        if (i >= row.Units.size() || row.Units[i] != unit || slot >= Copies_.size() || Copies_[slot].Unit != unit)
            slot = SlotOf(unit);
    }
    row.Units = list;
    row.X.resize(n);
    row.Y.resize(n);
    row.Z.resize(n);
    row.Radius.resize(n);
    row.Valid = true;
    for (uint32_t slot : row.Slots) Copies_[slot].RowAt = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t slot = row.Slots[i];
        TCopy& c = Copies_[slot];
        // Number 0 (no unit) is never written.
        if (slot != 0) {
            if (c.RowAt != 0) row.Valid = false;
            c.RowAt = uint32_t(i + 1);
        }
        row.X[i] = c.Centre.x;
        row.Y[i] = c.Centre.y;
        row.Z[i] = c.Centre.z;
        row.Radius[i] = c.Radius;
    }
    return row.Valid ? &row : nullptr;
}

void TFlightSpheres::SphereMoved(TBaseRenderUnit* unit, const BoundingSphereStruct& sphere)
{
    TCopy* c = CopyOf(unit);
    if (!c || c->Sphere != &sphere) return;
    c->Centre = sphere.WorldCentre;
    c->Radius = sphere.WorldRadius;
    ToRow(unit->GetSphereCopySlot());
    ++Writes_;
}

void TFlightSpheres::SpheresReset(TBaseRenderUnit* unit)
{
    if (TCopy* c = CopyOf(unit)) {
        Empty(*c);
        ToRow(unit->GetSphereCopySlot());
        ++Writes_;
    }
}

void TFlightSpheres::UnitGone(TBaseRenderUnit* unit)
{
    TCopy* c = CopyOf(unit);
    if (!c) return;
    *c = TCopy{};
    Free_.push_back(unit->GetSphereCopySlot());
    // Another unit may come at the same address, in the same list place.
    Row_.Valid = false;
    ++Writes_;
}
