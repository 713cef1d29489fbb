#pragma once
// Flight units on plain render units under a root whose ship operations are
// a small fake: the created ships and the cached list are what the test made,
// finds go by name and by membership. For the NPC flight's tests and bench.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_PhysicOps.h"
#include "tests/physics/PhysicsKit.h"

namespace npckit {

class TFakeShipsOps : public TEngineObject, public IShipsOps {
public:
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
    const std::vector<TBaseRenderUnit*>& GetCachedShipsList(uint64_t) override
    {
        ++CachedCalls;
        return Ships;
    }
    const std::vector<TBaseRenderUnit*>& GetCreatedShips() override { return Ships; }
    bool FindBRUByName(const std::string& name, TBaseRenderUnit*& unit) override
    {
        unit = nullptr;
        for (TBaseRenderUnit* u : Ships)
            if (u->GetName() == name) unit = u;
        return unit != nullptr;
    }
    bool FindShipBRU(TBaseRenderUnit*& unit) override
    {
        if (std::find(Ships.begin(), Ships.end(), unit) != Ships.end()) return true;
        unit = nullptr;
        return false;
    }
    bool FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit) override
    {
        unit = nullptr;
        for (TBaseRenderUnit* u : Ships)
            if (u->Handle() == id) unit = u;
        return unit != nullptr;
    }
    bool FindBRUByPartOfName(const std::string&, TBaseRenderUnit*& unit) override
    {
        unit = nullptr;
        return false;
    }
    void ClearShipsCache() override {}
    void Forget(TBaseRenderUnit* unit) { std::erase(Ships, unit); }

    std::vector<TBaseRenderUnit*> Ships;
    int CachedCalls = 0;

protected:
    ~TFakeShipsOps() override = default;
};

inline TFakeShipsOps*& CurrentShipsOps()
{
    static TFakeShipsOps* ops = nullptr;
    return ops;
}

// The root's game operations: only the ship operations are asked for.
class TFakeGameOps : public ClamClass, public IGameInterface {
public:
    using ClamClass::ClamClass;
    TEngineObject* CreateCopy(TBaseRenderUnit*) override { return nullptr; }
    bool GetParentShip(TBaseRenderUnit*& ship) override
    {
        ship = nullptr;
        return false;
    }
    bool AttachSlot(const std::string&, const std::string&, TBaseRenderUnit*& slot) override
    {
        slot = nullptr;
        return false;
    }
    bool AttachSlot2(const std::shared_ptr<CMTreeClass>&, const std::string&, TBaseRenderUnit*& slot) override
    {
        slot = nullptr;
        return false;
    }
    bool CheckHitInterval() override { return false; }
    void GetFileName(std::string& path) override { path.clear(); }
    void GetShipsOps(TEngineObject*& ops) override { ops = CurrentShipsOps(); }
    void GetEllipsoidShield(TEngineObject*& shield) override { shield = nullptr; }
    void GetCollisionDetector(TEngineObject*& detector) override { detector = nullptr; }
    bool HasCollisionDetector() override { return false; }
    void GetTargetOps(TEngineObject*& target) override { target = nullptr; }

protected:
    ~TFakeGameOps() override = default;
};

inline IGameInterface* MakeFakeGameOps(TBaseRenderUnit* carrier) { return new TFakeGameOps(carrier); }

inline TShipPhysicParams Params(int32_t type = MT_SMALL, bool useInFindWay = false)
{
    TShipPhysicParams p = phystest::DefaultParams();
    p.MovementType = type;
    p.UseInFindWay = useInFindWay;
    return p;
}

// The root with the fake ship operations (or, with real, the scene's own,
// the ships then made as children of the root), installed as TEngine; every
// unit made through it is freed at the end.
class TNPCWorld {
public:
    explicit TNPCWorld(bool real = false) : Real(real)
    {
        Saved_ = BRUComponentMakers();
        RE_InstallPhysicOpsMakers();
        if (Real)
            RE_InstallGameOpsMaker();
        else
            BRUComponentMakers().GameOps = &MakeFakeGameOps;
        Ships = new TFakeShipsOps();
        CurrentShipsOps() = Ships;
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        SavedRoot_ = TEngine;
        TEngine = Root;
    }
    ~TNPCWorld()
    {
        for (BaseAIUnitClass* f : Flights) f->Free();
        // The root's children go with the root.
        if (!Real)
            for (TBaseRenderUnit* u : Units)
                if (u->DiscardBRU()) u->Free();
        for (TEngineObject* o : Objects) o->Free();
        if (Root->DiscardBRU()) Root->Free();
        EODestroyManager().Process();
        TEngine = SavedRoot_;
        CurrentShipsOps() = nullptr;
        Ships->Free();
        BRUComponentMakers() = Saved_;
    }
    TNPCWorld(const TNPCWorld&) = delete;
    TNPCWorld& operator=(const TNPCWorld&) = delete;

    // A ship of bounding radius r at p, facing +X, listed as created unless
    // listed is false; on the given unit (made, not yet placed) if any.
    BaseAIUnitClass* Ship(const std::string& name, const TD3DXVector3& p, const TShipPhysicParams& params = Params(),
                          float r = 20, bool listed = true, uint64_t flags = BRU_SHIP, TBaseRenderUnit* unit = nullptr)
    {
        TBaseRenderUnit* u = unit;
        if (!u && Real) {
            u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(Root));
            Root->AddChild(u);
        } else if (!u) {
            u = new TBaseRenderUnit();
            u->InitBRU(nullptr);
        }
        u->SetName(name);
        u->_Set(flags);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = m._22 = m._33 = r / std::sqrt(3.0f);
        u->SetBaseMatrix(m);
        Units.push_back(u);
        if (listed) Ships->Ships.push_back(u);
        auto* config = new PhConfigObjClass();
        config->Data = params;
        Objects.push_back(config);
        auto* f = new BaseAIUnitClass();
        Flights.push_back(f);
        f->Init(u, config);
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        f->SetMatrix(m);
        Sync(f);
        return f;
    }
    // The render unit and its sphere where the flight unit is.
    static void Sync(BaseAIUnitClass* f)
    {
        TBaseRenderUnit* u = f->GetOwnerBRU();
        f->UpdateBRUMatrix();
        u->SmartTransform(nullptr);
        BoundingSphereStruct* s = nullptr;
        u->GetBoundingSphere(s);
        u->TransformBoundingSphere(*s, u->GetWorldMatrix());
    }
    static void Place(BaseAIUnitClass* f, const TD3DXVector3& p)
    {
        f->SetPosition(p);
        Sync(f);
    }
    // Frees the flight unit (its NPC component with it), then its render unit.
    void FreeShip(BaseAIUnitClass* f)
    {
        TBaseRenderUnit* u = f->GetOwnerBRU();
        std::erase(Flights, f);
        f->Free();
        Ships->Forget(u);
        std::erase(Units, u);
        if (u->DiscardBRU()) u->Free();
    }

    bool Real;
    TEngineClass* Root = nullptr;
    TFakeShipsOps* Ships = nullptr;
    std::vector<TBaseRenderUnit*> Units;
    std::vector<BaseAIUnitClass*> Flights;
    std::vector<TEngineObject*> Objects;

private:
    TBRUComponentMakers Saved_;
    TEngineClass* SavedRoot_ = nullptr;
};

// A done callback as the AI tasks are: an engine object.
class TCountingTask : public TEngineObject, public IOrderDoneCallback {
public:
    void OrderDone() override { ++Count; }
    int Count = 0;

protected:
    ~TCountingTask() override = default;
};

}  // namespace npckit
