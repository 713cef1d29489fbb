/*
 * Finds whether a unit's motion segment crosses another unit and turns a hit into a record the
 * caller can keep. A shared sweep over bounding boxes first narrows the ship list to a few
 * indices; the survivors are filtered by speed and ignore list, then tested on nested spheres and,
 * for large units, on triangles. Units met on a longer look-ahead segment can be remembered, and
 * the per-tick test tries those before it goes to the ship list. A record handed out is first
 * taken from the remembered ones, because the rest are freed right after. Records and informators
 * follow the hit unit through a position object, so they must be asked again for the unit at each
 * use.
 */
#include "scene/RE_Collise.h"

#include <algorithm>
#include <cmath>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "render/RE_FXServices.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_DynamicPosition.h"

using namespace bsvec;

namespace {

// Starting value of the nearest-hit searches: a hit at this distance or beyond is not taken.
constexpr float FarAway = 1e10f;
constexpr float StandingSpeed = 1e-4f;  // units per second
// Compared with "less than": a radius of 99.9 stops at the sphere hit, exactly 100 goes on to the
// triangles.
constexpr float TriangleRadius = 100;   // units this large are tested on their triangles
constexpr int32_t MovementTypeNoCollision = 128;

float Length(const TD3DXVector3& v) { return std::sqrt(Len2(v)); }

TD3DXVector3 Normalized(const TD3DXVector3& v)
{
    TD3DXVector3 out;
    Vec3Normalize(v, out);
    return out;
}

// The flight unit is looked up on the unit's BPU object, not on the unit itself; nullptr when the
// unit, its BPU or the interface is absent. IsCandidate relies on that to reject units that cannot
// fly.
IBRUFlightUnit* FlightUnitOf(TBaseRenderUnit* unit)
{
    TEngineObject* bpu = nullptr;
    if (!unit || !unit->GetBPU(bpu)) return nullptr;
    return CachedCast<IBRUFlightUnit>(bpu);
}

// Hands back the same new object twice: as the interface in out, for use, and as the engine
// object. link is the object the position is bound to, and DropPosition must later be given that
// same link.
TEngineObject* NewPosition(TEngineObject* link, TBaseRenderUnit* unit, IDynamicTargetPosition*& out)
{
    auto* position = new DynamicPositionClass();
    position->Init(link, "", unit);
    out = position;
    return position;
}

// Lets go of a position bound to link: unlinked first, so link's own end
// does not reach it again.
void DropPosition(TEngineObject* link, IDynamicTargetPosition*& position)
{
    auto* object = dynamic_cast<TEngineObject*>(position);
    // Cleared before the object is let go, so the caller's field does not point at a released
    // object, and a second call finds nullptr and does nothing.
    position = nullptr;
    if (!object) return;
    link->Unlink(object);
    // An object already in the destroy list is on its way out, so it is not released here as well.
    if (!object->InDestroyList()) object->Release();
}

bool Finite(const TD3DXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Room for rounding in the sphere test: the closest point it finds may lie
// a few units in the last place off the segment.
float Slack(const TD3DXVector3& v, float r)
{
    // Grows with the size of the coordinates because float rounding does. For v = (100, 200, -300)
    // and r = 0 it is 0.001 + 0.00001 * 600 = 0.007.
    return 1e-3f + 1e-5f * (std::abs(v.x) + std::abs(v.y) + std::abs(v.z) + std::abs(r));
}

}  // namespace

// Takes a snapshot of places and sizes. It stays valid only while the units and the geometry epoch
// stay as they were, which Near checks before each use.
void TShipSweep::Build(const std::vector<TBaseRenderUnit*>& list)
{
    Units_ = list;
    Epoch_ = CollisionGeometryEpoch();
    Built_ = true;
    Narrow_.clear();
    Always_.clear();
    std::vector<TBox> boxes;
    for (size_t i = 0; i < list.size(); ++i) {
        // No tree, no hit: the full test passes over such units.
        IBoundingSphere2* tree = GetUnitSphereTree(list[i]);
        if (!tree) continue;
        TD3DXVector3 c;
        tree->GetWorldCenter(c);
        const float r = tree->GetWorldRadius();
        const auto index = static_cast<uint32_t>(i);
        // Comparisons with NaN are false, which would break the sort and the box test, so such
        // units bypass the boxes and are returned by each look-up.
        if (!Finite(c) || !std::isfinite(r)) {
            Always_.push_back(index);
            continue;
        }
        // The box must enclose the sphere with room to spare: one that is too large costs an extra
        // sphere test, one that is too small would lose a hit.
        const float e = std::abs(r) + Slack(c, r);
        boxes.push_back({{c.x - e, c.y - e, c.z - e}, {c.x + e, c.y + e, c.z + e}, index});
    }
    // A few big hulls (stations) would widen every look-up along x: they
    // are tested on their boxes, one by one.
    std::vector<float> widths;
    for (const TBox& b : boxes) widths.push_back(b.Hi[0] - b.Lo[0]);
    float wide = 0;
    if (!widths.empty()) {
        // Only the middle element has to be in place, so a full sort is not needed. Widths 2, 2, 4
        // and 50 give the median 4 and the limit 4 * 4 + 1 = 17, so the box of width 50 goes to
        // Wide_.
        std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
        wide = 4 * widths[widths.size() / 2] + 1;
    }
    Width_ = 0;
    Wide_.clear();
    for (const TBox& b : boxes) {
        if (b.Hi[0] - b.Lo[0] > wide) {
            Wide_.push_back(b);
            continue;
        }
        Narrow_.push_back(b);
        // Must cover the boxes in Narrow_ and no others: Near uses it to decide how far left of
        // the segment a box can start and still reach it.
        Width_ = std::max(Width_, b.Hi[0] - b.Lo[0]);
    }
    std::sort(Narrow_.begin(), Narrow_.end(), [](const TBox& x, const TBox& y) { return x.Lo[0] < y.Lo[0]; });
}

// Returns a reference to the sweep's own buffer, which the next call refills. A caller that needs
// the indices for longer, or that may cause another look-up, has to copy them.
const std::vector<uint32_t>& TShipSweep::Near(const std::vector<TBaseRenderUnit*>& list, const TD3DXVector3& a,
                                              const TD3DXVector3& b, uint64_t stamp)
{
    // Compared whole: any list may change under its owner's hands, except
    // one whose stamp says it holds what it held when the sweep was built.
    const bool sameList = (stamp != 0 && stamp == Stamp_) || Units_ == list;
    if (!Built_ || Epoch_ != CollisionGeometryEpoch() || !sameList) Build(list);
    // Stored on each call, not just after a build: a list found equal by the full comparison is
    // then recognised by its stamp next time. A call with stamp 0 clears it, so the following
    // stamped call compares the units once more.
    Stamp_ = stamp;
    Out_.clear();
    // A segment that is not finite passes the sphere test in ways no box
    // foresees: every unit, as the full test takes them.
    if (!Finite(a) || !Finite(b)) {
        // These indices include units without a sphere tree, so callers still have to check for
        // one.
        for (uint32_t i = 0; i < list.size(); ++i) Out_.push_back(i);
        return Out_;
    }
    const float e = std::max(Slack(a, 0), Slack(b, 0));
    const float lo[3] = {std::min(a.x, b.x) - e, std::min(a.y, b.y) - e, std::min(a.z, b.z) - e};
    const float hi[3] = {std::max(a.x, b.x) + e, std::max(a.y, b.y) + e, std::max(a.z, b.z) + e};
    auto meets = [&](const TBox& box) {
        // True unless the boxes are apart on some axis; boxes that just touch count as meeting.
        return !(box.Hi[0] < lo[0] || box.Lo[0] > hi[0] || box.Hi[1] < lo[1] || box.Lo[1] > hi[1] ||
                 box.Hi[2] < lo[2] || box.Lo[2] > hi[2]);
    };
    // A box that starts more than Width_ left of the segment also ends left of it. With Width_ =
    // 10 and a segment from x = 100, the search starts at boxes whose low x is 90.
    auto it = std::lower_bound(Narrow_.begin(), Narrow_.end(), lo[0] - Width_,
                               [](const TBox& box, float x) { return box.Lo[0] < x; });
    // Narrow_ is sorted on the low x, so the first box that starts beyond the segment's high end
    // finishes the search.
    for (; it != Narrow_.end() && it->Lo[0] <= hi[0]; ++it)
        if (meets(*it)) Out_.push_back(it->Index);
    for (const TBox& box : Wide_)
        if (meets(box)) Out_.push_back(box.Index);
    Out_.insert(Out_.end(), Always_.begin(), Always_.end());
    // The list's own order: the first unit hit in it is the one taken.
    std::sort(Out_.begin(), Out_.end());
    return Out_;
}

// One sweep holds one list at a time: callers that alternate between different lists make it build
// again at each change. Near writes to it, so calls must not overlap.
TShipSweep& CollisionSweep()
{
    static TShipSweep sweep;
    return sweep;
}

// The root comes from the owner, or is the engine when there is no owner or it has no root.
// Without ship operations the stamp stays 0, which makes the sweep compare the units instead. The
// result is a reference to the cached list, not a copy.
const std::vector<TBaseRenderUnit*>& CollisionShipsList(TBaseRenderUnit* owner, uint64_t* stamp)
{
    static const std::vector<TBaseRenderUnit*> none;
    if (stamp) *stamp = 0;
    TBaseRenderUnit* root = owner ? owner->GetRoot() : nullptr;
    if (!root) root = TEngine;
    IGameInterface* game = root ? root->GetGameOps() : nullptr;
    TEngineObject* ops = nullptr;
    if (game) game->GetShipsOps(ops);
    void* p = nullptr;
    if (!ops || !ops->QueryInterface(IID_IShipsOps, &p) || !p) return none;
    auto* ships = static_cast<IShipsOps*>(p);
    const std::vector<TBaseRenderUnit*>& list = ships->GetCachedShipsList(BRU_SHIP);
    if (stamp) *stamp = ships->CachedShipsListStamp(BRU_SHIP);
    return list;
}

// --- CollDataClass ---------------------------------------------------------------------------------

void CollDataClass::Init(TBaseRenderUnit* hitUnit, const TD3DXVector3* point, const TD3DXVector3& normal,
                         const TD3DXVector3& start, const TD3DXVector3& end)
{
    // Bound before the point is checked, so a record that failed for want of a point still knows
    // its unit.
    NewPosition(this, hitUnit, HitPosition);
    if (!point) {
        ReportError("CollDataClass.Init: _pvColl = nil", "mhl");
        return;
    }
    Point = *point;
    const float len = Length(normal);
    // Flipped as well as scaled: an outward normal (0, 2, 0) has length 2 and is kept as (0, -1,
    // 0). The length limit also prevents a division by zero.
    Normal = len <= 1e-5f ? TD3DXVector3{1, 0, 0} : Mul(normal, -1.0f / len);
    Start = start;
    End = end;
    Distance = Length(Sub(Point, Start));
    Vector = Sub(Start, End);
}

TBaseRenderUnit* CollDataClass::GetHitUnit()
{
    TBaseRenderUnit* unit = nullptr;
    if (HitPosition && HitPosition->GetHelperBRU(unit)) return unit;
    return nullptr;
}

IBRUCollisionInfo* CollDataClass::CreateCollisionInfo(TBaseRenderUnit* carrier)
{
    TBaseRenderUnit* other = GetHitUnit();
    // The unit hit is gone: there is nothing to tell about, and an
    // informator without it would be a fatal report.
    if (!other) return nullptr;
    auto* info = new CollisionInformatorClass(carrier, other);
    info->Point = Point;
    info->Normal = Normal;
    return info;
}

// Reads Point and the hit unit's current matrix, so it has to run after Point is final. Without a
// position the matrix stays the identity and the local point equals the world point.
void CollDataClass::UpdateLocalPoint()
{
    TD3DXMatrix m = IdentityMatrix;
    if (HitPosition) HitPosition->GetMatrix(m);
    // Unscaled: each axis (row) to unit length.
    for (float* row : {&m._11, &m._21, &m._31}) {
        const TD3DXVector3 axis = Normalized({row[0], row[1], row[2]});
        row[0] = axis.x;
        row[1] = axis.y;
        row[2] = axis.z;
    }
    TD3DXMatrix inverse;
    // A matrix that has no inverse, such as one with a zero axis, falls back to the identity,
    // which leaves the point in world coordinates.
    if (!D3DXMatrixInverse(inverse, nullptr, m)) inverse = IdentityMatrix;
    D3DXVec3TransformCoord(LocalPoint, Point, inverse);
}

// --- CollisionInformatorClass ---------------------------------------------------------------------------

CollisionInformatorClass::CollisionInformatorClass(TBaseRenderUnit* carrier, TBaseRenderUnit* otherUnit)
    : ClamClass(carrier)
{
    if (!otherUnit) {
        ReportError("CollisionInformatorClass.Init: bru2 = nil", "mhl");
        return;
    }
    NewPosition(this, otherUnit, Other_);
}

bool CollisionInformatorClass::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters: with two base classes the interface part lies at its own address, and a
    // void pointer to the whole object would be read wrongly.
    if (iid == IID_IBRUCollisionInfo) {
        *out = static_cast<IBRUCollisionInfo*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void CollisionInformatorClass::DropOther() { DropPosition(this, Other_); }

// Free and OnCarrierLost both drop the position before the base class does its part; whichever
// comes second finds it already gone.
void CollisionInformatorClass::Free()
{
    DropOther();
    ClamClass::Free();
}

void CollisionInformatorClass::OnCarrierLost()
{
    DropOther();
    ClamClass::OnCarrierLost();
}

TBaseRenderUnit* CollisionInformatorClass::GetOtherBRU()
{
    TBaseRenderUnit* unit = nullptr;
    if (Other_ && Other_->GetHelperBRU(unit)) return unit;
    return nullptr;
}

// --- ColliseDetectorTriangles ------------------------------------------------------------------------------

ColliseDetectorTriangles::ColliseDetectorTriangles(const TD3DXVector3* positions, const TD3DXVector3* normals,
                                                   const uint32_t* indices, int32_t indexCount, float t0, float t1)
    : Positions_(positions), Normals_(normals), Indices_(indices), IndexCount_(indexCount), T0_(t0), T1_(t1)
{
}

// Intersects the line with each triangle's plane, then checks that the point lies inside the three
// edges. point and normal are written only when a hit is found. The order of the vertices decides
// which side is the front.
bool ColliseDetectorTriangles::IntersectSegment(const TD3DXVector3& origin, const TD3DXVector3& direction,
                                                TD3DXVector3& point, TD3DXVector3& normal) const
{
    if (!Positions_ || !Indices_) return false;
    float best = FarAway;
    bool found = false;
    for (int32_t i = 0; i + 2 < IndexCount_; i += 3) {
        const TD3DXVector3 v[3] = {Positions_[Indices_[i]], Positions_[Indices_[i + 1]], Positions_[Indices_[i + 2]]};
        const TD3DXVector3 e[3] = {Sub(v[1], v[0]), Sub(v[2], v[1]), Sub(v[0], v[2])};
        // The length of this product is twice the triangle's area, so the test below drops
        // degenerate triangles before dividing by it. Corners (0,0,0), (1,0,0), (0,1,0) give the
        // normal (0, 0, 1).
        TD3DXVector3 n = Cross(e[2], e[0]);
        const float area = Length(n);
        if (area < 1e-5f) continue;
        n = Mul(n, 1.0f / area);
        const float nd = Dot(n, direction);
        // From behind, or along the face.
        if (nd >= 0) continue;
        // t counts in lengths of direction, not in units. From z = 5 along (0, 0, -10) to a face
        // at z = 0: -(5 - 0) / -10 = 0.5, half way along the motion.
        const float t = -(Dot(n, origin) - Dot(n, v[0])) / nd;
        if (t < T0_ || t > T1_) continue;
        const TD3DXVector3 x = Add(origin, Mul(direction, t));
        // Edge k runs from corner k to the next one; this gives the corner that is not on it.
        static constexpr int Opposite[3] = {2, 0, 1};
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
            // s lies in the triangle's plane at right angles to the edge. It is turned so that the
            // opposite corner is on its negative side; a point on the positive side is then
            // outside, and one exactly on the edge is inside.
            TD3DXVector3 s = Normalized(Cross(e[k], n));
            float c = -Dot(v[k], s);
            if (Dot(s, v[Opposite[k]]) + c > 0) {
                s = Mul(s, -1);
                c = -c;
            }
            if (Dot(s, x) + c > 0) inside = false;
        }
        if (!inside) continue;
        // Nearest by distance, not by smallest t: when T0_ is negative, a face just behind the
        // origin can win over one further ahead.
        const float d = Length(Sub(x, origin));
        if (d < best) {
            best = d;
            point = x;
            normal = n;
            found = true;
        }
    }
    return found;
}

// --- CollDetectorClass ------------------------------------------------------------------------------------

CollDetectorClass::CollDetectorClass(TBaseRenderUnit* owner) : OwnerId_(owner ? owner->Handle() : 0)
{
    if (!owner) return;
    AddIgnored(owner);
    TBaseRenderUnit* ship = nullptr;
    if (IGameInterface* game = owner->GetGameOps(); game && game->GetParentShip(ship)) AddIgnored(ship);
    void* p = nullptr;
    if (owner->QueryInterface(IID_IFXSource, &p) && p)
        if (TBaseRenderUnit* source = static_cast<IFXSource*>(p)->GetSourceUnit()) IgnoreUnitTree(source);
}

bool CollDetectorClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IColliseDetect) {
        *out = static_cast<IColliseDetect*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void CollDetectorClass::Free()
{
    FreeRemembered();
    TEngineObject::Free();
}

// The owner is held by handle and looked up for each use, so the callers must expect nullptr and
// treat it as no collision.
TBaseRenderUnit* CollDetectorClass::GetOwner() const
{
    return OwnerId_ ? FindObjectByHandleAs<TBaseRenderUnit>(OwnerId_) : nullptr;
}

void CollDetectorClass::FreeRemembered()
{
    std::vector<CollDataClass*> records;
    // Emptied first, so the member holds no record that is being freed while the loop runs.
    records.swap(Remembered_);
    for (CollDataClass* r : records)
        if (r) r->Free();
}

// A null unit or one already listed changes nothing, so overlapping subtrees may be added freely.
void CollDetectorClass::AddIgnored(TBaseRenderUnit* unit)
{
    if (unit && !IsIgnored(unit)) Ignored_.push_back(unit->Handle());
}

bool CollDetectorClass::IsIgnored(const TBaseRenderUnit* unit) const
{
    return unit && std::find(Ignored_.begin(), Ignored_.end(), unit->Handle()) != Ignored_.end();
}

void CollDetectorClass::IgnoreUnitTree(TBaseRenderUnit* unit)
{
    if (!unit) return;
    for (TBaseRenderUnit* u : unit->GetUnitsByFlags(BRU_SOLID)) AddIgnored(u);
}

bool CollDetectorClass::IsCandidate(TBaseRenderUnit* unit, int32_t mode) const
{
    IBRUFlightUnit* flight = FlightUnitOf(unit);
    if (!flight || flight->GetUnitMovementType() == MovementTypeNoCollision) return false;
    const float speed = flight->GetSpeed();
    // Written as negated comparisons, so a speed that is NaN fails mode 1 as well as mode 2
    // without the static switch. A speed of exactly StandingSpeed passes both. Mode 3 has no speed
    // test.
    if (mode == 1 && !(speed <= StandingSpeed)) return false;
    if (mode == 2 && !(speed >= StandingSpeed || IncludeStatic_)) return false;
    return !IsIgnored(unit);
}

bool CollDetectorClass::SegmentHitsSphere(const TD3DXVector3& a, const TD3DXVector3& b, IBoundingSphere2* sphere,
                                          TD3DXVector3& hit)
{
    TD3DXVector3 c;
    sphere->GetWorldCenter(c);
    return SegmentSphereHit(a, b, c, sphere->GetWorldRadius(), true, hit);
}

// Descends one branch only: of the children met, the one whose hit lies nearest to a, then its
// children in turn. On false, hitSphere is nullptr and point is left as it was. A node needs mesh
// geometry to be met at all.
bool CollDetectorClass::IsRayIntersectObject(IBoundingSphere2* node, const TD3DXVector3& a, const TD3DXVector3& b,
                                             IBoundingSphere2*& hitSphere, TD3DXVector3& normal, TD3DXVector3& point)
{
    hitSphere = nullptr;
    normal = {1, 0, 0};
    if (!node) return false;
    IMeshGeometry* mesh = nullptr;
    node->GetMeshGeometry(mesh);
    TD3DXVector3 hit;
    if (!mesh || !SegmentHitsSphere(a, b, node, hit)) return false;
    TD3DXVector3 centre;
    hitSphere = node;
    point = hit;
    node->GetWorldCenter(centre);
    // A hit at the centre gives the zero vector, which the record turns
    // into (1, 0, 0).
    normal = Normalized(Sub(point, centre));

    float best = FarAway;
    IBoundingSphere2* kept = nullptr;
    TD3DXVector3 keptHit;
    int32_t index = 0;
    IBoundingSphere2* child = nullptr;
    node->FirstChild(index);
    while (node->NextChild(index, child)) {
        TD3DXVector3 h;
        if (!SegmentHitsSphere(a, b, child, h)) continue;
        const float d = Length(Sub(h, a));
        if (d < best) {
            best = d;
            kept = child;
            keptHit = h;
        }
    }
    if (kept) {
        point = keptHit;
        kept->GetWorldCenter(centre);
        normal = Normalized(Sub(point, centre));
        hitSphere = kept;
        // The deeper call gets its own variables because a failed call resets hitSphere and
        // normal. A child without a mesh fails there and stays the result itself, so callers must
        // check the found sphere for a mesh.
        IBoundingSphere2* deeper = nullptr;
        TD3DXVector3 n, p;
        if (IsRayIntersectObject(kept, a, b, deeper, n, p)) {
            hitSphere = deeper;
            normal = n;
            point = p;
        }
    }
    return true;
}

bool CollDetectorClass::HitMesh(IBoundingSphere2* sphere, const TD3DXVector3& origin, const TD3DXVector3& m, float t0,
                                TD3DXVector3& point, TD3DXVector3& normal)
{
    IMeshGeometry* mesh = nullptr;
    sphere->GetMeshGeometry(mesh);
    if (!mesh) return false;
    const TD3DXVector3* positions = nullptr;
    const TD3DXVector3* normals = nullptr;
    const uint32_t* indices = nullptr;
    int32_t indexCount = 0;
    mesh->GetWorldGeometry(positions, normals, indices, indexCount);
    // The upper limit 1 is the end of the motion; t0 = 0 starts at the origin and t0 = -1 one full
    // motion length behind it.
    const ColliseDetectorTriangles triangles(positions, normals, indices, indexCount, t0, 1);
    return triangles.IntersectSegment(origin, m, point, normal);
}

// A missing owner leaves a, b and m zero. A failed velocity query counts as standing still, which
// makes b equal to a.
void CollDetectorClass::GetMotionSegment(TD3DXVector3& a, TD3DXVector3& b, TD3DXVector3& m)
{
    a = b = m = {};
    TBaseRenderUnit* owner = GetOwner();
    if (!owner) return;
    owner->GetPosition(a);
    TD3DXVector3 v;
    if (IBRUFlightUnit* flight = FlightUnitOf(owner)) {
        if (!flight->GetVelocity(v)) v = {};
    } else {
        void* p = nullptr;
        if (owner->QueryInterface(IID_IMovingUnit, &p) && p && !static_cast<IMovingUnit*>(p)->GetVelocity(v)) v = {};
    }
    // The step is velocity * delta * 0.002: a speed of 100 with a delta of 50 gives a segment of
    // 10 units.
    m = Mul(v, CoreDeltaTime() * 0.001f * 2.0f);
    b = Add(a, m);
}

// Remembered units are tried first, in their order, and the ship list only if none of them is hit.
// The first unit hit ends the search, even if a later one is nearer. On a miss the remembered
// records are kept for the next call.
bool CollDetectorClass::CheckCollision(CollDataClass*& record)
{
    record = nullptr;
    TBaseRenderUnit* owner = GetOwner();
    if (!owner) return false;
    // Read in place: nothing in the test frees a unit, which alone would
    // change the cached list.
    uint64_t stamp = 0;
    const std::vector<TBaseRenderUnit*>& ships = CollisionShipsList(owner, &stamp);
    TD3DXVector3 a, b, m;
    GetMotionSegment(a, b, m);

    CollDataClass* result = nullptr;
    bool lostTree = false;
    IBoundingSphere2* hitSphere = nullptr;
    TD3DXVector3 normal, point, triPoint, triNormal;
    for (CollDataClass* remembered : Remembered_) {
        TBaseRenderUnit* unit = remembered ? remembered->GetHitUnit() : nullptr;
        if (!unit) continue;
        IBoundingSphere2* tree = GetUnitSphereTree(unit);
        // A remembered unit that lost its tree ends this tick's test.
        if (!tree) {
            lostTree = true;
            break;
        }
        if (!IsRayIntersectObject(tree, a, b, hitSphere, normal, point)) continue;
        IMeshGeometry* mesh = nullptr;
        hitSphere->GetMeshGeometry(mesh);
        // Small units, and spheres without a mesh, are settled by the sphere hit. For the others a
        // sphere hit is not enough: if no triangle is met, the loop goes on to the next unit.
        if (!mesh || unit->GetRadiusSingle() < TriangleRadius) {
            result = new CollDataClass();
            result->Init(unit, &point, normal, a, b);
            break;
        }
        // Only faces ahead of the mover count here, as t starts at 0; the ship-list test below
        // starts at -1.
        if (HitMesh(hitSphere, a, m, 0, triPoint, triNormal)) {
            // Updated in place: the face normal as found, the motion vector.
            remembered->Point = triPoint;
            remembered->Normal = triNormal;
            remembered->Vector = m;
            result = remembered;
            break;
        }
    }
    if (!result && !lostTree) {
        const int32_t mode = IncludeStatic_ ? 3 : 2;
        // Only the units whose root sphere's box meets the segment's: the
        // others fail the root sphere test below.
        for (uint32_t i : CollisionSweep().Near(ships, a, b, stamp)) {
            TBaseRenderUnit* unit = ships[i];
            if (!IsCandidate(unit, mode)) continue;
            IBoundingSphere2* tree = GetUnitSphereTree(unit);
            if (!tree || !IsRayIntersectObject(tree, a, b, hitSphere, normal, point)) continue;
            IMeshGeometry* mesh = nullptr;
            hitSphere->GetMeshGeometry(mesh);
            if (!mesh || unit->GetRadiusSingle() < TriangleRadius) {
                result = new CollDataClass();
                result->Init(unit, &point, normal, a, b);
                break;
            }
            // Up to one step behind the mover counts.
            if (HitMesh(hitSphere, a, m, -1, triPoint, triNormal)) {
                result = new CollDataClass();
                result->Init(unit, &triPoint, triNormal, a, b);
                break;
            }
        }
    }
    if (!result) return false;
    // When the result is a remembered record it must leave the list before the rest is freed, or
    // the caller would receive a freed object. For a new record this removes nothing.
    Remembered_.erase(std::remove(Remembered_.begin(), Remembered_.end(), result), Remembered_.end());
    FreeRemembered();
    result->UpdateLocalPoint();
    record = result;
    return true;
}

// Replaces the remembered units rather than adding to them, and forgets them even when the owner
// is gone. It stops at the sphere test, without triangles; CheckCollision does the finer test
// later. Records are kept in list order, not by distance.
int32_t CollDetectorClass::CheckCollisions(int32_t, const TD3DXVector3& direction, float scale,
                                           const std::vector<TBaseRenderUnit*>& list)
{
    FreeRemembered();
    TBaseRenderUnit* owner = GetOwner();
    if (!owner) return 0;
    TD3DXVector3 a;
    owner->GetPosition(a);
    const TD3DXVector3 b = Add(a, Mul(direction, scale));
    IBoundingSphere2* hitSphere = nullptr;
    TD3DXVector3 normal, point;
    // Only the units whose root sphere's box meets the segment's, in the
    // list's order: the others fail the root sphere test below. Taken
    // before the records are made, as the candidates were.
    std::vector<TBaseRenderUnit*> candidates;
    for (uint32_t i : CollisionSweep().Near(list, a, b))
        if (IsCandidate(list[i], 1)) candidates.push_back(list[i]);
    for (TBaseRenderUnit* unit : candidates) {
        IBoundingSphere2* tree = GetUnitSphereTree(unit);
        if (!tree || !IsRayIntersectObject(tree, a, b, hitSphere, normal, point)) continue;
        auto* r = new CollDataClass();
        r->Init(unit, &point, normal, a, b);
        Remembered_.push_back(r);
    }
    return 0;
}

bool CollDetectorClass::GetStepCollision(const TD3DXVector3& direction, float scale,
                                         const std::vector<TBaseRenderUnit*>& list, CollDataClass*& record)
{
    CheckCollisions(0, direction, scale, list);
    record = nullptr;
    if (Remembered_.empty()) return false;
    record = Remembered_.front();
    // Taken out before FreeRemembered, which would otherwise free the record just handed over.
    // Units remembered by an earlier CheckCollisions are lost as well, since the call above
    // replaced them.
    Remembered_.erase(Remembered_.begin());
    FreeRemembered();
    return true;
}

int32_t CollDetectorClass::CheckCollisionWithStaticObject(TBaseRenderUnit* unit, const TD3DXVector3&, float,
                                                          const std::vector<TBaseRenderUnit*>&)
{
    TBaseRenderUnit* ship = nullptr;
    IGameInterface* game = unit ? unit->GetGameOps() : nullptr;
    if (!game || !game->GetParentShip(ship)) {
        // Returns before the remembered units are forgotten, so a unit without a parent ship
        // leaves them as they were.
        ReportError("CheckCollisionWithStaticObject: not fgo.GetParentShip(ship)", "mhl");
        return 0;
    }
    // Its segment tests keep nothing; forgetting the remembered units is
    // all that lasts.
    FreeRemembered();
    return 0;
}
