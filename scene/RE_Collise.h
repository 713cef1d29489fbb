#pragma once
// Collision detection and collision information.
//
// - CollDetectorClass: the per-tick question of a moving unit: does the
//   segment it travels this tick cross another unit? Picks candidates from
//   the root's ship list, descends their sphere trees to the deepest sphere
//   met and, for large units, tests the sphere's triangles; remembers the
//   standing units along a longer segment (CheckCollisions);
// - CollDataClass: one collision: where, which unit (tracked by a dynamic
//   position, so a freed unit reads as none), the normal into that unit, how
//   far;
// - CollisionInformatorClass: a record as IBRUCollisionInfo, carried by the
//   unit asked;
// - ColliseDetectorTriangles: a segment against a triangle list, over the
//   mesh's own arrays.
#include <cstdint>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"
#include "render/RE_Math.h"

class IBoundingSphere2;
class IDynamicTargetPosition;

inline constexpr TGUID IID_IColliseDetect = {
    0xA496A019, 0x06C8, 0x41E6, {0xB1, 0xE6, 0xC4, 0xAD, 0x89, 0x5A, 0x82, 0xF7}};
inline constexpr TGUID IID_IBRUCollisionInfo = {
    0x8DC748E3, 0x11E4, 0x4DB3, {0x90, 0x5A, 0x4B, 0x9F, 0xB2, 0xB9, 0x47, 0xF4}};

class CollDataClass;

class IColliseDetect {
public:
    // This tick's test; on a hit the record (the caller's from now on).
    virtual bool CheckCollision(CollDataClass*& record) = 0;
    // Remembers the standing units of list on the segment from the owner to
    // owner + direction * scale. 0.
    virtual int32_t CheckCollisions(int32_t reserved, const TD3DXVector3& direction, float scale,
                                    const std::vector<TBaseRenderUnit*>& list) = 0;
    // unit must belong to a ship; forgets the remembered units. 0.
    virtual int32_t CheckCollisionWithStaticObject(TBaseRenderUnit* unit, const TD3DXVector3& direction, float scale,
                                                   const std::vector<TBaseRenderUnit*>& list) = 0;
    // Standing units become candidates of the per-tick test too.
    virtual void IncludeStaticUnits() = 0;
    // Every solid unit of the subtree is never tested.
    virtual void IgnoreUnitTree(TBaseRenderUnit* unit) = 0;
    // The first unit of list on the segment from the owner to owner +
    // direction * scale, at once (a beam's one test); the record is the
    // caller's. False without a hit.
    virtual bool GetStepCollision(const TD3DXVector3&, float, const std::vector<TBaseRenderUnit*>&,
                                  CollDataClass*& record)
    {
        record = nullptr;
        return false;
    }

protected:
    virtual ~IColliseDetect() = default;
};

class IBRUCollisionInfo {
public:
    virtual void GetPoint(TD3DXVector3& point) = 0;
    // nullptr once the unit is gone.
    virtual TBaseRenderUnit* GetOtherBRU() = 0;
    virtual void GetNormal(TD3DXVector3& normal) = 0;

protected:
    virtual ~IBRUCollisionInfo() = default;
};

class CollDataClass : public TEngineObject {
public:
    const char* ClassName() const override { return "CollDataClass"; }
    // normal: outward from the hit sphere or the face's normal; kept as the
    // unit vector from the mover into the hit unit ((1, 0, 0) when zero).
    void Init(TBaseRenderUnit* hitUnit, const TD3DXVector3* point, const TD3DXVector3& normal,
              const TD3DXVector3& start, const TD3DXVector3& end);
    void GetHitPosition(IDynamicTargetPosition*& position) { position = HitPosition; }
    // The unit hit, or nullptr once it is gone.
    TBaseRenderUnit* GetHitUnit();
    // A new informator carried by carrier; nullptr when the hit unit is gone.
    IBRUCollisionInfo* CreateCollisionInfo(TBaseRenderUnit* carrier);
    // The point in the hit unit's unscaled local frame.
    void UpdateLocalPoint();

    TD3DXVector3 Start, End;
    TD3DXVector3 Vector;  // start - end; the motion (end - start) after an update in place
    IDynamicTargetPosition* HitPosition = nullptr;
    TD3DXVector3 Point;
    TD3DXVector3 LocalPoint;
    TD3DXVector3 Normal;
    float Distance = 0;

protected:
    ~CollDataClass() override = default;
};

class CollisionInformatorClass : public ClamClass, public IBRUCollisionInfo {
public:
    // otherUnit is required.
    CollisionInformatorClass(TBaseRenderUnit* carrier, TBaseRenderUnit* otherUnit);
    const char* ClassName() const override { return "CollisionInformatorClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void OnCarrierLost() override;

    void GetPoint(TD3DXVector3& point) override { point = Point; }
    TBaseRenderUnit* GetOtherBRU() override;
    void GetNormal(TD3DXVector3& normal) override { normal = Normal; }

    TD3DXVector3 Point, Normal;

protected:
    ~CollisionInformatorClass() override = default;

private:
    void DropOther();
    IDynamicTargetPosition* Other_ = nullptr;
};

class ColliseDetectorTriangles {
public:
    // Over the mesh's arrays (not copied); hits with t0 <= t <= t1.
    ColliseDetectorTriangles(const TD3DXVector3* positions, const TD3DXVector3* normals, const uint32_t* indices,
                             int32_t indexCount, float t0, float t1);
    // The nearest front-face hit of origin + direction * t.
    bool IntersectSegment(const TD3DXVector3& origin, const TD3DXVector3& direction, TD3DXVector3& point,
                          TD3DXVector3& normal) const;
    // Carried with the positions; the test does not read them.
    const TD3DXVector3* GetNormals() const { return Normals_; }

private:
    const TD3DXVector3* Positions_;
    const TD3DXVector3* Normals_;
    const uint32_t* Indices_;
    int32_t IndexCount_;
    float T0_, T1_;
};

class CollDetectorClass : public TEngineObject, public IColliseDetect {
public:
    // Ignores the owner, its parent ship and, for an effect with a source
    // unit, that unit's solid parts.
    explicit CollDetectorClass(TBaseRenderUnit* owner);
    const char* ClassName() const override { return "CollDetectorClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    bool CheckCollision(CollDataClass*& record) override;
    int32_t CheckCollisions(int32_t reserved, const TD3DXVector3& direction, float scale,
                            const std::vector<TBaseRenderUnit*>& list) override;
    int32_t CheckCollisionWithStaticObject(TBaseRenderUnit* unit, const TD3DXVector3& direction, float scale,
                                           const std::vector<TBaseRenderUnit*>& list) override;
    void IncludeStaticUnits() override { IncludeStatic_ = true; }
    void IgnoreUnitTree(TBaseRenderUnit* unit) override;
    bool GetStepCollision(const TD3DXVector3& direction, float scale, const std::vector<TBaseRenderUnit*>& list,
                          CollDataClass*& record) override;

    // A candidate: a unit with a flight unit of a movement type other than
    // 128; mode 1 standing, 2 moving (all with the static switch), 3 all; the
    // ignored left out.
    bool IsCandidate(TBaseRenderUnit* unit, int32_t mode) const;
    // The deepest sphere of the tree the segment meets, the point and the
    // outward normal there.
    bool IsRayIntersectObject(IBoundingSphere2* node, const TD3DXVector3& a, const TD3DXVector3& b,
                              IBoundingSphere2*& hitSphere, TD3DXVector3& normal, TD3DXVector3& point);
    // The owner's segment this tick: A, B and the motion m = B - A.
    void GetMotionSegment(TD3DXVector3& a, TD3DXVector3& b, TD3DXVector3& m);
    bool IsIgnored(const TBaseRenderUnit* unit) const;
    const std::vector<CollDataClass*>& Remembered() const { return Remembered_; }

protected:
    ~CollDetectorClass() override = default;

private:
    static bool SegmentHitsSphere(const TD3DXVector3& a, const TD3DXVector3& b, IBoundingSphere2* sphere,
                                  TD3DXVector3& hit);
    // The sphere's triangles against origin + m * t, t in [t0, 1].
    static bool HitMesh(IBoundingSphere2* sphere, const TD3DXVector3& origin, const TD3DXVector3& m, float t0,
                        TD3DXVector3& point, TD3DXVector3& normal);
    void FreeRemembered();
    void AddIgnored(TBaseRenderUnit* unit);
    TBaseRenderUnit* GetOwner() const;

    uint32_t OwnerId_ = 0;
    // Handles: a freed unit's address may be taken by the next one, which
    // an ignore list of addresses would then ignore too.
    std::vector<uint32_t> Ignored_;
    std::vector<CollDataClass*> Remembered_;
    bool IncludeStatic_ = false;
};

// The broad phase of the collision test: the units of one ship list that
// have a sphere tree, by the boxes of their root spheres (sorted on the low
// x), built again whenever the list's units or CollisionGeometryEpoch()
// changed.
class TShipSweep {
public:
    // The indices into list, ascending, of every unit whose root sphere the
    // segment a-b may meet: the rest cannot pass the root sphere test.
    // stamp: the list's IShipsOps::CachedShipsListStamp, or 0; a list with
    // the stamp the sweep was built for is not compared again.
    const std::vector<uint32_t>& Near(const std::vector<TBaseRenderUnit*>& list, const TD3DXVector3& a,
                                      const TD3DXVector3& b, uint64_t stamp = 0);

private:
    struct TBox {
        float Lo[3], Hi[3];
        uint32_t Index;
    };
    void Build(const std::vector<TBaseRenderUnit*>& list);

    std::vector<TBaseRenderUnit*> Units_;  // the list it was built for
    uint64_t Stamp_ = 0;                   // and that list's stamp (0: none)
    uint64_t Epoch_ = 0;
    bool Built_ = false;
    std::vector<TBox> Narrow_;      // sorted on Lo[0]
    float Width_ = 0;               // the widest of Narrow_ along x
    std::vector<TBox> Wide_;        // far wider than most, tested one by one
    std::vector<uint32_t> Always_;  // a place or size that is not finite
    std::vector<uint32_t> Out_;
};
// The one the detectors share.
TShipSweep& CollisionSweep();

// The ship list the detector takes its candidates from: the root's ship-list
// operations' cached list of ships (empty without them).
// stamp (when given) gets the list's CachedShipsListStamp.
const std::vector<TBaseRenderUnit*>& CollisionShipsList(TBaseRenderUnit* owner, uint64_t* stamp = nullptr);
