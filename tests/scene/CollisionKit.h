#pragma once
// Collision in tests: models written with the CM writer (objects, a
// "lowpoly" mesh, sphere records), flight units with a set velocity, and a
// root whose game operations hand out a ship list the test fills.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "render/BRUTestKit.h"
#include "render/CM_Writer.h"
#include "render/RE_CMTree.h"
#include "render/RE_Components.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Ship.h"
#include "support/TestSupport.h"

namespace collkit {

struct TObject {
    std::string Name;
    std::vector<TD3DXVector3> Vertices;
    std::vector<uint32_t> Indices;
};
struct TSphere {
    std::string Name;
    TD3DXVector3 Centre;
    float Radius;
};

// A model file of the objects and sphere records; normals (0, 0, 1).
inline void WriteModel(const std::string& path, const std::vector<TObject>& objects,
                       const std::vector<TSphere>& spheres)
{
    CMSceneClass scene;
    for (const TObject& o : objects) {
        auto* obj = new CMGeomObjClass(scene.GetStrings());
        obj->SetNames(o.Name, "");
        TD3DXVector3 mn{1e9f, 1e9f, 1e9f}, mx{-1e9f, -1e9f, -1e9f};
        obj->SetVertices(uint32_t(o.Vertices.size()));
        for (size_t i = 0; i < o.Vertices.size(); ++i) {
            const TD3DXVector3& v = o.Vertices[i];
            obj->SetVertex(uint32_t(i), v, {0, 0, 1}, 0, 0);
            mn = {std::min(mn.x, v.x), std::min(mn.y, v.y), std::min(mn.z, v.z)};
            mx = {std::max(mx.x, v.x), std::max(mx.y, v.y), std::max(mx.z, v.z)};
        }
        obj->Vectors[1] = mn;
        obj->Vectors[2] = mx;
        obj->SetIndices(uint32_t(o.Indices.size()));
        for (size_t i = 0; i < o.Indices.size(); ++i) obj->SetIndex(uint32_t(i), o.Indices[i]);
        scene.AddGeomObj(obj);
    }
    for (const TSphere& s : spheres) scene.Spheres.push_back({s.Name, s.Centre, s.Radius});
    ASSERT_TRUE(scene.SaveToFile(path));
}

inline TCMTreeRef LoadTree(const std::string& path)
{
    auto tree = std::make_shared<CMTreeClass>();
    tree->LoadFromFile(path);
    return tree;
}

// A triangle in the plane z = c.z around c whose face normal is +z: a
// segment coming down meets its front.
inline std::vector<TD3DXVector3> TriangleAt(const TD3DXVector3& c, float size = 1)
{
    return {{c.x - size, c.y - size, c.z}, {c.x + size, c.y - size, c.z}, {c.x, c.y + size, c.z}};
}

// A flight unit with a set velocity (units per second) and movement type.
class TFlight : public TEngineObject, public IBRUFlightUnit {
public:
    const char* ClassName() const override { return "TFlight"; }
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = Velocity;
        return true;
    }
    float GetSpeed() override { return std::sqrt(bsvec::Len2(Velocity)); }
    int32_t GetUnitMovementType() override { return MovementType; }
    TD3DXVector3 Velocity;
    int32_t MovementType = 0;
};

inline TFlight* GiveFlight(TBaseRenderUnit* unit, const TD3DXVector3& velocity, int32_t type = 0)
{
    auto* f = new TFlight();
    f->Velocity = velocity;
    f->MovementType = type;
    unit->SetBPU(f);
    return f;
}

// The ship list of the root.
class TShipsOps : public TEngineObject, public IShipsOps {
public:
    const char* ClassName() const override { return "TShipsOps"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IShipsOps) {
            *out = static_cast<IShipsOps*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    TBaseRenderUnit* CreateShipBRU(const std::string&, const std::string&) override { return nullptr; }
    void GetShipsList(std::vector<TBaseRenderUnit*>& list, uint64_t) override { list = Ships; }
    const std::vector<TBaseRenderUnit*>& GetCachedShipsList(uint64_t) override { return Ships; }
    uint64_t CachedShipsListStamp(uint64_t) override { return Stamp; }
    const std::vector<TBaseRenderUnit*>& GetCreatedShips() override { return Ships; }
    bool FindBRUByName(const std::string&, TBaseRenderUnit*& unit) override
    {
        unit = nullptr;
        return false;
    }
    bool FindShipBRU(TBaseRenderUnit*& unit) override { return unit != nullptr; }
    bool FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit) override
    {
        unit = FindObjectByHandleAs<TBaseRenderUnit>(id);
        return unit != nullptr;
    }
    bool FindBRUByPartOfName(const std::string&, TBaseRenderUnit*& unit) override
    {
        unit = nullptr;
        return false;
    }
    void ClearShipsCache() override {}
    std::vector<TBaseRenderUnit*> Ships;
    // 0: the list is compared whole; a test moves it with every edit.
    uint64_t Stamp = 0;
};

// The root's game operations: only the ship list.
class TRootGameOps : public ClamClass, public IGameInterface {
public:
    explicit TRootGameOps(TBaseRenderUnit* root, TShipsOps* ops) : ClamClass(root), Ops(ops) {}
    const char* ClassName() const override { return "TRootGameOps"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IGameInterface) {
            *out = static_cast<IGameInterface*>(this);
            return true;
        }
        return ClamClass::QueryInterface(iid, out);
    }
    TEngineObject* CreateCopy(TBaseRenderUnit*) override { return nullptr; }
    bool GetParentShip(TBaseRenderUnit*& ship) override
    {
        ship = nullptr;
        return false;
    }
    bool AttachSlot(const std::string&, const std::string&, TBaseRenderUnit*&) override { return false; }
    bool AttachSlot2(const std::shared_ptr<CMTreeClass>&, const std::string&, TBaseRenderUnit*&) override
    {
        return false;
    }
    bool CheckHitInterval() override { return false; }
    void GetFileName(std::string& path) override { path.clear(); }
    void GetShipsOps(TEngineObject*& ops) override { ops = Ops; }
    void GetEllipsoidShield(TEngineObject*& shield) override { shield = nullptr; }
    void GetCollisionDetector(TEngineObject*& detector) override { detector = nullptr; }
    bool HasCollisionDetector() override { return false; }
    void GetTargetOps(TEngineObject*& target) override { target = nullptr; }
    TShipsOps* Ops;

protected:
    ~TRootGameOps() override = default;
};

// The game-operations maker: the root gets TRootGameOps, every other unit
// the scene's own.
inline TShipsOps*& RootShips()
{
    static TShipsOps* ops = nullptr;
    return ops;
}
inline IGameInterface* (*&SceneGameOpsMaker())(TBaseRenderUnit*)
{
    static IGameInterface* (*maker)(TBaseRenderUnit*) = nullptr;
    return maker;
}
inline IGameInterface* MakeGameOps(TBaseRenderUnit* unit)
{
    if (unit->_Is(BRU_ROOT)) return new TRootGameOps(unit, RootShips());
    return SceneGameOpsMaker() ? SceneGameOpsMaker()(unit) : nullptr;
}

// A root with a ship list the test fills.
class TCollisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RE_InstallSceneUnits();
        SceneGameOpsMaker() = BRUComponentMakers().GameOps;
        if (!RealShipLists) BRUComponentMakers().GameOps = &MakeGameOps;
        Ships = new TShipsOps();
        RootShips() = Ships;
        Root = brutest::Make(nullptr, "root");
        Root->_Set(BRU_ROOT);
        SetCoreDeltaTimeSource([this] { return FrameMs; });
    }
    void TearDown() override
    {
        brutest::FreeTree(Root);
        Ships->Free();
        RootShips() = nullptr;
        BRUComponentMakers().GameOps = SceneGameOpsMaker();
        SetCoreDeltaTimeSource(nullptr);
        EODestroyManager().Process();
    }
    // The world transform of the whole tree, as a frame does it.
    void Transform() { Root->SmartTransform(nullptr); }

    TBaseRenderUnit* Root = nullptr;
    TShipsOps* Ships = nullptr;
    float FrameMs = 10;
    // The root's own game operations and their ship lists instead of the
    // list the test fills.
    bool RealShipLists = false;
};

}  // namespace collkit
