#pragma once
// The units of one list by the cells of a uniform grid over their own
// spheres' centres, kept as the spheres move (the render units tell it
// through their watch slot): the obstacle gathering asks only the units
// whose cells its reach meets, in list order.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class TObstacleGrid : public ISphereWatch {
public:
    // The indices into list, ascending, of every unit whose own sphere may
    // pass distance(centre, sphere centre) < sphere radius + reach; the
    // rest cannot. Units whose record the grid has not seen yet are among
    // them; null entries are not. The caller reads each unit's record
    // through GetBoundingSphere and passes it to Seen.
    const std::vector<uint32_t>& Near(const std::vector<TBaseRenderUnit*>& list, const TD3DXVector3& centre,
                                      float reach);
    // What GetBoundingSphere gave for list[index] of the last Near.
    void Seen(uint32_t index, BoundingSphereStruct* sphere);

    void SphereMoved(TBaseRenderUnit* unit, const BoundingSphereStruct& sphere) override;
    void SpheresReset(TBaseRenderUnit* unit) override;
    void UnitGone(TBaseRenderUnit* unit) override;

private:
    // Units not placed by their centre: records not seen yet, records that
    // are not finite, far out or wider than a cell.
    static constexpr uint64_t AnyCell = ~uint64_t(0);
    struct TEntry {
        TBaseRenderUnit* Unit = nullptr;
        const BoundingSphereStruct* Sphere = nullptr;
        uint64_t Cell = AnyCell;
        uint32_t At = 0;  // place in the cell's list
        float Placed[4] = {};  // the centre and radius it was placed by
        bool Listed = false;
        bool Fixed = false;  // gave two records: always asked
    };
    void Build(const std::vector<TBaseRenderUnit*>& list, float reach);
    void Place(uint32_t index);
    void Unplace(uint32_t index);
    uint64_t CellOf(const BoundingSphereStruct& s) const;

    std::vector<TBaseRenderUnit*> Units_;  // the list it was built for
    std::vector<TEntry> Entries_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> Cells_;
    float CellSize_ = 1;
    float Widest_ = 0;   // the widest |radius| placed by its centre since the build
    bool Stale_ = true;  // a unit went: the list must be read again
    bool Twice_ = false;  // a unit listed twice: every index
    std::vector<uint32_t> Out_;
};
// The one the physics units share.
TObstacleGrid& ObstacleGrid();
