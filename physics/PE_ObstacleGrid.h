#pragma once
// The units of one list by the cells of a uniform grid over their own
// spheres' centres, kept as the spheres move (the render units tell it
// through their watch slot): the obstacle gathering asks only the units
// whose cells its reach meets, in list order.
#include <cstdint>
#include <cstring>
#include <limits>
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

class IOwnerPhObj;

// The world spheres of the units the avoidance meets as dynamic obstacles,
// copied side by side as their units write them: every ship reads the same
// few in place of the chain unit, flight unit, its unit, sphere. A copy
// holds only while the chain is the plain one (the unit's class reads its
// fields as the base does, the flight unit is exactly BaseAIUnitClass and
// names the unit back); the reader checks that when it fills a copy.
class TFlightSpheres : public ISphereWatch {
public:
    struct TCopy {
        // NaN while there is no copy: no distance test passes it over.
        TD3DXVector3 Centre{NoCopy, NoCopy, NoCopy};
        float Radius = 0;
        // The unit the number is given to.
        TBaseRenderUnit* Unit = nullptr;
        IOwnerPhObj* Flight = nullptr;
        // The sphere copied; nullptr: no copy, read the chain.
        const BoundingSphereStruct* Sphere = nullptr;
        // Its place in the row + 1 (0: none), so that a write reaches it.
        uint32_t RowAt = 0;
    };
    // One obstacle list's copy numbers and copied spheres side by side in
    // the list's order, for a tight first walk; kept as the copies are
    // written.
    struct TRow {
        std::vector<TBaseRenderUnit*> Units;
        std::vector<uint32_t> Slots;
        std::vector<float> X, Y, Z, Radius;
        bool Valid = false;
    };
    static constexpr float NoCopy = std::numeric_limits<float>::quiet_NaN();

    // Number 0 is an empty copy for no unit.
    TFlightSpheres() : Copies_(1) {}
    // The unit's copy number (given on first ask; 0 for no unit), which
    // the unit keeps (GetSphereCopySlot). Numbers stay while the unit
    // lives; one given back may go to another unit, even at the same
    // address, so a number holds only while its copy names the unit.
    uint32_t SlotOf(TBaseRenderUnit* unit);
    // The row of list, made again only when list is not the last one made
    // (the ships' lists are mostly alike); nullptr when list holds a unit
    // twice (a write would reach only one place). Its places from .. to are
    // list's (the rest are for their own asks). Valid until the next call,
    // a unit going or Follow.
    const TRow* RowFor(const std::vector<TBaseRenderUnit*>& list, size_t from, size_t to)
    {
        if (Row_.Valid && Row_.Units.size() == list.size() &&
            (from == to ||
             std::memcmp(Row_.Units.data() + from, list.data() + from, (to - from) * sizeof list[0]) == 0))
            return &Row_;
        return MakeRow(list);
    }
    // The row last made (for tests: it holds what its copies hold).
    const TRow& LastRow() const { return Row_; }
    // Fills the copy numbered slot from the chain's answers.
    void Fill(uint32_t slot, const BoundingSphereStruct* sphere, const TD3DXVector3& centre, float radius,
              IOwnerPhObj* flight)
    {
        TCopy& c = Copies_[slot];
        c.Sphere = sphere;
        c.Centre = centre;
        c.Radius = radius;
        c.Flight = flight;
        ToRow(slot);
    }
    // Off: the avoidance reads every sphere through the chain and leaves
    // the copies and numbers as they are (tests compare the two).
    void SetKept(bool on) { Kept_ = on; }
    bool Kept() const { return Kept_; }
    // Before reading: every copy is emptied when a flight link has changed.
    void Follow()
    {
        if (LinkEpoch_ != FlightLinkEpoch()) Forget();
    }
    TCopy& operator[](uint32_t slot) { return Copies_[slot]; }
    // Moves on every change of a copy.
    uint64_t Writes() const { return Writes_; }

    void SphereMoved(TBaseRenderUnit* unit, const BoundingSphereStruct& sphere) override;
    void SpheresReset(TBaseRenderUnit* unit) override;
    void UnitGone(TBaseRenderUnit* unit) override;

private:
    // The unit's copy, or nullptr.
    TCopy* CopyOf(TBaseRenderUnit* unit);
    static void Empty(TCopy& c)
    {
        c.Sphere = nullptr;
        c.Centre = {NoCopy, NoCopy, NoCopy};
    }
    void Forget();
    const TRow* MakeRow(const std::vector<TBaseRenderUnit*>& list);
    // The copy's centre and radius into its place in the row.
    void ToRow(uint32_t slot)
    {
        const TCopy& c = Copies_[slot];
        const uint32_t at = c.RowAt - 1;
        if (!Row_.Valid || at >= Row_.Slots.size() || Row_.Slots[at] != slot) return;
        Row_.X[at] = c.Centre.x;
        Row_.Y[at] = c.Centre.y;
        Row_.Z[at] = c.Centre.z;
        Row_.Radius[at] = c.Radius;
    }
    std::vector<TCopy> Copies_;  // by number
    std::vector<uint32_t> Free_;
    TRow Row_;
    uint64_t LinkEpoch_ = 0;
    uint64_t Writes_ = 0;
    bool Kept_ = true;
};
TFlightSpheres& FlightSpheres();
