#include "scene/RE_GameOps.h"

#include <algorithm>
#include <utility>

#include "core/Errors.h"
#include "platform/fs.h"
#include "platform/sys.h"
#include "render/RE_CMTree.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Turret.h"

namespace {

constexpr int32_t E_NOINTERFACE_CODE = static_cast<int32_t>(0x80004002u);
constexpr double HitInterval = 0.25;  // seconds between two shown hits

// The objects of the ship list, target, shield and collision Parts as far as
// the game operations need them: made for their unit and freed with it.
class TUnitOpsObject : public TEngineObject {
public:
    TUnitOpsObject(const char* className, TBaseRenderUnit* unit)
        : ClassName_(className), UnitId_(unit ? unit->Handle() : 0)
    {
    }
    const char* ClassName() const override { return ClassName_; }
    TBaseRenderUnit* GetUnit() const { return FindObjectByHandleAs<TBaseRenderUnit>(UnitId_); }

protected:
    ~TUnitOpsObject() override = default;

private:
    const char* ClassName_;
    uint32_t UnitId_;
};

TEngineObject* MakeOpsObject(const char* className, TBaseRenderUnit* unit)
{
    return new TUnitOpsObject(className, unit);
}

// The ray groups; a component of the game operations that goes when they go.
class RayOpsClass : public TEngineObject, public IGameRaysInit, public IGameRaysController {
public:
    explicit RayOpsClass(TEngineObject* owner) : Owner_(owner) { Link(owner); }
    const char* ClassName() const override { return "RayOpsClass"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == Owner_) {
            Owner_ = nullptr;
            if (!InDestroyList()) Release();
        }
        TEngineObject::Message(sender, msg, param);
    }
    void AddGroup(const std::string& group) override
    {
        if (!Find(group)) Groups_.push_back({group, {}});
    }
    void AddRay(const std::string& group, TBaseRenderUnit* cannon) override
    {
        if (!cannon) return;
        AddGroup(group);
        Find(group)->second.push_back(cannon->Handle());
    }
    std::vector<TBaseRenderUnit*> GetRays(const std::string& group) override
    {
        std::vector<TBaseRenderUnit*> out;
        if (auto* g = Find(group))
            for (uint32_t id : g->second)
                if (auto* u = FindObjectByHandleAs<TBaseRenderUnit>(id)) out.push_back(u);
        return out;
    }

protected:
    ~RayOpsClass() override = default;

private:
    using TGroup = std::pair<std::string, std::vector<uint32_t>>;
    TGroup* Find(const std::string& group)
    {
        for (TGroup& g : Groups_)
            if (g.first == group) return &g;
        return nullptr;
    }
    TEngineObject* Owner_;
    std::vector<TGroup> Groups_;
};

void FreeObject(TEngineObject*& object)
{
    if (!object) return;
    TEngineObject* o = object;
    object = nullptr;
    if (!o->InDestroyList()) o->Free();
}

IGameInterface* MakeGameOps(TBaseRenderUnit* carrier)
{
    return new GameOpsClass(carrier);
}

const bool kMakerInstalled = [] {
    RE_InstallGameOpsMaker();
    return true;
}();

}  // namespace

TGameOpsClock& GameOpsClock()
{
    static TGameOpsClock clock{&sys::PerformanceCounter, &sys::PerformanceFrequency};
    return clock;
}

void RE_InstallGameOpsMaker()
{
    BRUComponentMakers().GameOps = &MakeGameOps;
}

GameOpsClass::GameOpsClass(TBaseRenderUnit* unit) : ClamClass(unit) {}

bool GameOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IDefectTemplate) {
        if (!GetDefectTemplate()) {
            *out = nullptr;
            return false;
        }
        *out = static_cast<IDefectTemplate*>(this);
        return true;
    }
    if (iid == IID_IGameRaysInit) {
        *out = static_cast<IGameRaysInit*>(static_cast<RayOpsClass*>(MakeRayOps()));
        return true;
    }
    if (iid == IID_IGameRaysController) {
        *out = RayOps_ ? static_cast<IGameRaysController*>(static_cast<RayOpsClass*>(RayOps_)) : nullptr;
        return *out != nullptr;
    }
    if (iid == IID_IGameInterface) {
        *out = static_cast<IGameInterface*>(this);
        return true;
    }
    if (iid == IID_ICreateCopy) {
        *out = static_cast<ICreateCopy*>(this);
        return true;
    }
    if (iid == IID_ICMTreeInfo) {
        *out = static_cast<ICMTreeInfo*>(this);
        return true;
    }
    if (iid == IID_IDefectSetup) {
        *out = static_cast<IDefectSetup*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void GameOpsClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        // Objects freed elsewhere must not be freed again with us.
        if (sender == ShipsOps_) ShipsOps_ = nullptr;
        if (sender == CollDetector_) CollDetector_ = nullptr;
        if (sender == TargetOps_) TargetOps_ = nullptr;
        if (sender == Shield_) Shield_ = nullptr;
        if (sender == RayOps_) RayOps_ = nullptr;
    }
    ClamClass::Message(sender, msg, param);
}

void GameOpsClass::OnCarrierLost()
{
    CMTree_.reset();
}

void GameOpsClass::Free()
{
    FreeObject(ShipsOps_);
    FreeObject(CollDetector_);
    // Left to the unit, the target operations would outlive it for good.
    FreeObject(TargetOps_);
    FreeObject(Shield_);
    DefectTemplate_ = 0;
    // The ray operations hear of this and release themselves.
    RayOps_ = nullptr;
    CMTree_.reset();
    ClamClass::Free();
}

TEngineObject* GameOpsClass::MakeRayOps()
{
    if (!RayOps_) RayOps_ = new RayOpsClass(this);
    return RayOps_;
}

bool GameOpsClass::GetParentShip(TBaseRenderUnit*& ship)
{
    ship = nullptr;
    TBaseRenderUnit* unit = GetUnit();
    if (!unit) return false;
    if (unit->_Is(BRU_SHIP)) ship = unit;
    size_t guard = 0;
    for (TBaseRenderUnit* p = unit->GetParent(); p; p = p->GetParent()) {
        // A parent chain that loops would otherwise climb for ever.
        if (++guard > 100000) {
            ReportError("GameOpsClass.GetParentShip AV: " + unit->GetObjStrInfo(), "mhl");
            return false;
        }
        if (p->_Is(BRU_SHIP)) {
            ship = p;
            break;
        }
    }
    return ship != nullptr;
}

namespace {

bool MakeSlot(TBaseRenderUnit* unit, const TCMTreeRef& tree, const std::string& name, TBaseRenderUnit*& slot,
              const char* method)
{
    slot = nullptr;
    GeomObjStruct* geom = nullptr;
    if (!unit || !tree || !tree->FindGeomObj(name, geom)) {
        ReportError(std::string("GameOpsClass.") + method + ": pgeomobj=nil; there is not  slot \"" + name +
                        "\" in [" + (unit ? unit->ClassName() : "nil") + "]\"" + (unit ? unit->GetName() : "") +
                        "\"",
                    "mhl");
        return false;
    }
    auto* s = static_cast<TurretSlotClass*>(TurretSlotClass::Class().Init(unit));
    unit->AddChild(s);
    s->SetBaseMatrix(geom->Matrix);
    s->SetName(name + "slot_" + s->GetHex());
    s->SetStrID(name);
    slot = s;
    return true;
}

}  // namespace

bool GameOpsClass::AttachSlot(const std::string& path, const std::string& name, TBaseRenderUnit*& slot)
{
    slot = nullptr;
    if (path.empty() || !fs::FileExists(path)) {
        ReportError("GameOpsClass.AttachSlot: (_CMPath=')or(not FileExists(_CMPath)): " + path, "mhl");
        return false;
    }
    return MakeSlot(GetUnit(), CMTreeManager().GetCMTree(path), name, slot, "AttachSlot");
}

bool GameOpsClass::AttachSlot2(const TCMTreeRef& tree, const std::string& name, TBaseRenderUnit*& slot)
{
    return MakeSlot(GetUnit(), tree, name, slot, "AttachSlot2");
}

bool GameOpsClass::CheckHitInterval()
{
    const TGameOpsClock& clock = GameOpsClock();
    const int64_t now = clock.Counter ? clock.Counter() : 0;
    const int64_t frequency = clock.Frequency ? clock.Frequency() : 0;
    // A stamp of 0 is a real time on a counter that starts at 0: the first
    // hit is shown whatever the clock reads.
    if (!Hit_) {
        Hit_ = true;
        LastHit_ = now;
        return true;
    }
    if (frequency <= 0) return false;
    if (static_cast<double>(now - LastHit_) / static_cast<double>(frequency) > HitInterval) {
        LastHit_ = now;
        return true;
    }
    return false;
}

void GameOpsClass::GetFileName(std::string& path)
{
    path.clear();
    TBaseRenderUnit* unit = GetUnit();
    void* p = nullptr;
    if (!unit || !unit->QueryInterface(IID_ICMTreeInfo, &p) || !p) {
        ReportHResult(E_NOINTERFACE_CODE, "GameOpsClass.GetFileName: ", "mhl");
        return;
    }
    TCMTreeRef tree = static_cast<ICMTreeInfo*>(p)->GetCMTree();
    if (!tree) {
        ReportError("GameOpsClass.GetFileName: fCMTreeInfo.GetCMTree", "mhl");
        return;
    }
    path = tree->GetFileName();
}

TEngineObject* GameOpsClass::MakeOnce(TEngineObject*& object, const char* className)
{
    if (!object) {
        object = MakeOpsObject(className, GetUnit());
        Link(object);
    }
    return object;
}

void GameOpsClass::GetShipsOps(TEngineObject*& ops)
{
    ops = MakeOnce(ShipsOps_, "ShipsOpsClass");
}

void GameOpsClass::GetEllipsoidShield(TEngineObject*& shield)
{
    shield = MakeOnce(Shield_, "EllipsoidShieldClass");
}

void GameOpsClass::GetCollisionDetector(TEngineObject*& detector)
{
    if (!CollDetector_) {
        CollDetector_ = new CollDetectorClass(GetUnit());
        Link(CollDetector_);
    }
    detector = CollDetector_;
}

void GameOpsClass::GetTargetOps(TEngineObject*& target)
{
    target = MakeOnce(TargetOps_, "TargetOpsClass");
}

TBaseRenderUnit* GameOpsClass::GetDefectTemplate()
{
    return DefectTemplate_ ? FindObjectByHandleAs<TBaseRenderUnit>(DefectTemplate_) : nullptr;
}

GameOpsClass* GameOpsClass::CreateCopyFor(TBaseRenderUnit* unit)
{
    auto* copy = new GameOpsClass(unit);
    // The shield's own copy comes with the shield; until then a new one.
    if (Shield_) copy->MakeOnce(copy->Shield_, "EllipsoidShieldClass");
    copy->CMTree_ = CMTree_;
    return copy;
}
